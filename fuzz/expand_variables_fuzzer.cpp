// Fuzz target: the variable store and the expansion of %name% references.
//
// The input is pieces separated by NUL bytes. A first byte 0x01 (dropped) switches to a
// single-byte code page. Every piece but the last sets a variable, "name=value" split at the first
// "=" (a piece without "=" sets that name to the empty value); the last piece is the text that is
// expanded. Set in that order, through the player's own SetVariable.
//
// The player looks names up in an index folded for letter case; a plain first-match search of its
// name list must give the same entry, and the expansion must equal the one below, which cuts the
// text from the front as the rule is written rather than walking it with offsets.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_player.h"
#include "text/text.h"

namespace {

using namespace kirune;

// The rule as written: take the text before the first "%" (not inside a double-byte character);
// "%%" gives one "%", "%name%" the value, and a "%" without a second one leaves the rest as it is.
std::string ExpandByCutting(std::string rest, const TStringList& names, const TStringList& values, CodePage codePage)
{
    std::string out;
    while (!rest.empty()) {
        const TextIndex p = TextPos("%", rest, codePage);
        if (p == 0) {
            out += rest;
            break;
        }
        const std::string after = CopyText(rest, p + 1, static_cast<TextIndex>(rest.size()));
        const TextIndex p2 = TextPos("%", after, codePage);
        if (p2 == 0) {
            out += rest;
            break;
        }
        out += CopyText(rest, 1, p - 1);
        if (p2 == 1) {
            out += '%';
        } else {
            const std::ptrdiff_t index = FindListEntry(names, CopyText(after, 1, p2 - 1), codePage);
            if (index >= 0) out += values[static_cast<std::size_t>(index)];
        }
        rest = CopyText(after, p2 + 1, static_cast<TextIndex>(after.size()));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const bool singleByte = !data.empty() && data[0] == '\x01';
    if (singleByte) data.remove_prefix(1);
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t nul = data.find('\0');
        pieces.push_back(data.substr(0, nul));
        if (nul == std::string_view::npos) break;
        data.remove_prefix(nul + 1);
    }

    const CodePage codePage = singleByte ? CodePage::SingleByte : CodePage::Japanese932;
    {
        fuzz::Player player(fuzz::kNoScript, codePage);
        TForm1& form = *player.Form1;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const std::size_t equals = pieces[i].find('=');
            const std::string name(pieces[i].substr(0, equals));
            const std::string value(equals == std::string_view::npos ? std::string_view() : pieces[i].substr(equals + 1));
            form.SetVariable(name, value);
            fuzz::Check(form.GetVariable(name) == value, "a variable does not hold the value just set");
        }
        fuzz::Check(form.VarNames->size() == form.VarValues->size(), "names and values out of step");
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const std::string name(pieces[i].substr(0, pieces[i].find('=')));
            fuzz::Check(form.FindVariable(name) == FindListEntry(*form.VarNames, name, codePage), "the index and a search of the names disagree");
        }

        std::string rest(pieces.back());
        const std::string expected = ExpandByCutting(rest, *form.VarNames, *form.VarValues, codePage);
        std::string out = "kept";
        form.ExpandVariables(rest, out);
        fuzz::Check(rest.empty(), "the text was not used up");
        fuzz::Check(out == "kept" + expected, "the expansion differs from the rule");
        fuzz::CheckNoErrorBox(player.Backend);
    }
    return 0;
}
