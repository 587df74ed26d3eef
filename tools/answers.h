// The answers an exploration types at each input: drawn from what the script could test the
// input's variable with, so that a branch that needs one particular answer is found unaided.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace kirune {
class TForm1;
}

namespace kirune::run {

class AnswerDrawer {
public:
    // Reads every condition of the script (chains included) for what it compares with what.
    AnswerDrawer(const std::vector<std::string_view>& lines, CodePage codePage, std::uint64_t seed);

    // An answer (code page 932) for the input opened by the line at `line` into `variable`.
    // The candidates are the empty text, the literals that conditions compare the variable
    // with, and the values that the variables compared with it hold right now in `form`; the
    // one least often given at this line so far is chosen, ties broken at random. One answer in
    // eight is instead a short text of random letters, which stands for any other answer.
    std::string Draw(std::size_t line, const std::string& variable, TForm1& form);

    // The next number of the generator (splitmix64), the same on every system for one seed.
    std::uint64_t Next();

private:
    struct Source {
        bool Literal = false;
        std::string Text;  // the literal, or the name of the variable holding the value
        bool operator==(const Source&) const = default;
    };
    void Add(const std::string& name, Source source);

    std::unordered_map<std::string, std::vector<Source>> byVariable_;  // folded name -> compared with
    std::vector<Source> latestInput_;  // compared with conditions whose name is empty
    CodePage codePage_;
    std::unordered_map<std::string, std::uint32_t> tries_;  // line number and answer -> times given
    std::uint64_t state_;
};

}  // namespace kirune::run
