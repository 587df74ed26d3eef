// Builds a manual page at build time from its template and the program's --help, so that the
// page's list of options is always the program's own: the template's line "@OPTIONS@" becomes
// one tagged paragraph for each option --help lists.
// Usage: make_man_page TEMPLATE HELP_TEXT OUTPUT
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Option {
    std::vector<std::string> Names;  // "-h", "--help"
    std::string Arguments;           // "MS ACTION"
    std::string Description;
};

std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

bool IsPlaceholder(const std::string& word)
{
    if (word.empty() || !std::isupper(static_cast<unsigned char>(word[0]))) return false;
    for (const char c : word) {
        if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// The options of --help: each starts on a line indented by two blanks with a dash; the lines
// indented deeper below it go on with its description.
std::vector<Option> ReadOptions(const std::string& help)
{
    std::vector<Option> options;
    std::istringstream lines(help);
    bool inOption = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  -")) {
            Option option;
            const std::vector<std::string> words = Words(line);
            std::size_t k = 0;
            // The names (with the commas between them) and the placeholders of their values;
            // the first other word begins the description.
            for (; k < words.size(); ++k) {
                std::string word = words[k];
                if (word.starts_with("-")) {
                    if (word.ends_with(",")) word.pop_back();
                    option.Names.push_back(word);
                } else if (IsPlaceholder(word) && !option.Names.empty()) {
                    option.Arguments += (option.Arguments.empty() ? "" : " ") + word;
                } else {
                    break;
                }
            }
            for (; k < words.size(); ++k) option.Description += (option.Description.empty() ? "" : " ") + words[k];
            options.push_back(option);
            inOption = true;
        } else if (inOption && line.starts_with("   ") && line.find_first_not_of(' ') != std::string::npos) {
            for (const std::string& word : Words(line)) options.back().Description += " " + word;
        } else {
            inOption = false;
        }
    }
    return options;
}

// Text as roff shows it as written: backslashes and dashes escaped, no control line.
std::string Roff(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string Entries(const std::vector<Option>& options)
{
    std::string roff;
    for (const Option& option : options) {
        roff += ".TP\n";
        for (std::size_t k = 0; k < option.Names.size(); ++k) roff += (k > 0 ? ", " : "") + std::string("\\fB") + Roff(option.Names[k]) + "\\fR";
        if (!option.Arguments.empty()) roff += " \\fI" + Roff(option.Arguments) + "\\fR";
        roff += "\n";
        std::string description = option.Description;
        if (!description.empty()) description[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
        if (!description.empty() && description.back() != '.') description += '.';
        roff += Roff(description) + "\n";
    }
    return roff;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: make_man_page TEMPLATE HELP_TEXT OUTPUT\n", stderr);
        return 2;
    }
    try {
        const std::string page = ReadFile(argv[1]);
        const std::vector<Option> options = ReadOptions(ReadFile(argv[2]));
        if (options.empty()) throw std::runtime_error(std::string("no options in ") + argv[2]);
        const std::string marker = "@OPTIONS@\n";
        const std::size_t at = page.find(marker);
        if (at == std::string::npos) throw std::runtime_error(std::string("no line @OPTIONS@ in ") + argv[1]);
        std::ofstream out(argv[3], std::ios::binary);
        out << page.substr(0, at) << Entries(options) << page.substr(at + marker.size());
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_man_page: %s\n", error.what());
        return 1;
    }
    return 0;
}
