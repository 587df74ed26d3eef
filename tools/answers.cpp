// The answers an exploration types at each input, drawn from what the script's conditions test.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "answers.h"

#include <algorithm>

#include "engine/line_grammar.h"
#include "shell/form1.h"
#include "text/text.h"

namespace kirune::run {

// Every line is parsed, and while the result is a condition its Command is parsed again, so a
// chain of conditions on one line is read to its end; a literal comparison records the literal
// under the tested name, a comparison with a variable records both directions.
AnswerDrawer::AnswerDrawer(const std::vector<std::string_view>& lines, CodePage codePage, std::uint64_t seed) : codePage_(codePage), state_(seed)
{
    for (const std::string_view line : lines) {
        LineParser parser(line, codePage);
        for (ParsedLine parsed = parser.Parse(line); parsed.Kind == LineKind::Condition; parsed = parser.Parse(parsed.Condition.Command)) {
            const ConditionParts& step = parsed.Condition;
            const std::string name(step.Name);
            if (step.Literal) {
                Add(name, Source{true, std::string(step.LiteralText)});
            } else {
                Add(name, Source{false, std::string(step.Operand)});
                // Compared the other way round, the input may stand on the right.
                if (!name.empty()) Add(std::string(step.Operand), Source{false, name});
            }
        }
    }
}

// Names are folded, so "Score" and "SCORE" share one list; the empty name goes to latestInput_
// instead. A source already listed is skipped, so a repeated condition does not add a second
// candidate.
void AnswerDrawer::Add(const std::string& name, Source source)
{
    std::vector<Source>& sources = name.empty() ? latestInput_ : byVariable_[FoldCase(name, codePage_)];
    if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(std::move(source));
}

std::uint64_t AnswerDrawer::Next()
{
    // splitmix64 steps: the output depends only on the seed and on how many numbers were taken
    // before, so one seed repeats a whole exploration.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::string AnswerDrawer::Draw(std::size_t line, const std::string& variable, TForm1& form)
{
    // One draw in eight gives 1 to 4 random small letters a to z; such answers are not counted in
    // tries_.
    if (Next() % 8 == 0) {
        std::string other;
        const std::uint64_t length = 1 + Next() % 4;
        for (std::uint64_t k = 0; k < length; ++k) other += static_cast<char>('a' + Next() % 26);
        return other;
    }
    // The empty text is always candidate 0, so least below is never empty.
    std::vector<std::string> candidates{std::string()};
    auto take = [&](const std::vector<Source>& sources) {
        for (const Source& source : sources) {
            // A variable source is read from form at the moment of drawing, so it offers the value
            // the run holds now.
            std::string value = source.Literal ? source.Text : form.GetVariable(source.Text);
            if (std::find(candidates.begin(), candidates.end(), value) == candidates.end()) candidates.push_back(std::move(value));
        }
    };
    // Sources of the variable come before those of latestInput_, and a value already present is
    // not added twice, which fixes the candidates' order for the random tie break.
    if (const auto found = byVariable_.find(FoldCase(variable, codePage_)); found != byVariable_.end()) take(found->second);
    take(latestInput_);

    const std::string site = std::to_string(line) + '\n';
    std::uint32_t fewest = UINT32_MAX;
    std::vector<std::size_t> least;
    // Tries {2, 0, 0} give fewest 0 and least {1, 2}: a lower count clears the list, an equal one
    // joins it.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const auto found = tries_.find(site + candidates[k]);
        const std::uint32_t tries = found == tries_.end() ? 0 : found->second;
        if (tries < fewest) {
            fewest = tries;
            least.clear();
        }
        if (tries == fewest) least.push_back(k);
    }
    const std::string& chosen = candidates[least[Next() % least.size()]];
    ++tries_[site + chosen];
    return chosen;
}

}  // namespace kirune::run
