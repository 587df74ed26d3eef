// Build-time generator of the code page 932 conversion tables:
//   make_cp932_table OUTPUT.cpp
// Asks the build host's iconv (glibc's "CP932") for every single byte and every lead and trail pair
// towards Unicode, and for every Unicode scalar value towards the code page, and writes what it
// answers as tables. The program then converts with the tables alone, the same on every platform.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp932_table.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace table = kirune::cp932_table;

[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error(message);
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// One iconv conversion, opened for the generator's lifetime.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from))
    {
        if (handle_ == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
            Fail(std::string("iconv cannot convert from ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole input converted as one piece, or nullopt when iconv refuses any part of it.
    std::optional<std::vector<unsigned char>> Convert(std::vector<unsigned char> input)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        unsigned char buffer[16];
        char* out = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof buffer;
        if (iconv(handle_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
        if (iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        return std::vector<unsigned char>(buffer, buffer + (sizeof buffer - outLeft));
    }

private:
    iconv_t handle_;
};

// The one character a code decodes to, checked to fit the table's 16 bits.
std::optional<char16_t> Decode(Converter& toUnicode, std::vector<unsigned char> bytes, unsigned code)
{
    const auto out = toUnicode.Convert(std::move(bytes));
    if (!out) return std::nullopt;
    if (out->size() != 4) Fail("code " + Hex(code, 4) + " decodes to more than one character");
    const char32_t character = (*out)[0] | (*out)[1] << 8 | (*out)[2] << 16 | static_cast<char32_t>((*out)[3]) << 24;
    if (character >= table::kNoCharacter || (character >= 0xD800 && character <= 0xDFFF)) {
        Fail("code " + Hex(code, 4) + " decodes to U+" + Hex(character, 4) + ", which the table cannot hold");
    }
    return static_cast<char16_t>(character);
}

template <typename T>
void WriteArray(std::ostream& out, const std::string& declaration, const std::vector<T>& values)
{
    out << declaration << " = {\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i % 12 == 0 ? "    " : " ") << "0x" << Hex(values[i], 4) << ',';
        if (i % 12 == 11 || i + 1 == values.size()) out << '\n';
    }
    out << "};\n\n";
}

int Run(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_cp932_table OUTPUT.cpp\n";
        return 2;
    }
    const std::string outputPath = argv[1];
    Converter toUnicode("UTF-32LE", "CP932");
    Converter fromUnicode("CP932", "UTF-32LE");

    std::vector<char16_t> single(256, table::kNoCharacter);
    std::vector<char16_t> pairs(table::kLeadCount * table::kTrailCount, table::kNoCharacter);
    int singles = 0;
    int doubles = 0;
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        if (const auto character = Decode(toUnicode, {static_cast<unsigned char>(byte)}, byte)) {
            if (table::LeadSlot(byte) >= 0) Fail("byte " + Hex(byte, 2) + " is both a character and a lead byte");
            single[byte] = *character;
            ++singles;
        }
    }
    // Any pair whose first byte is no character alone: a pair outside the known lead and trail
    // ranges would be lost, so it stops the build.
    for (unsigned lead = 0; lead <= 0xFF; ++lead) {
        if (single[lead] != table::kNoCharacter) continue;
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const unsigned code = lead << 8 | trail;
            const auto character = Decode(toUnicode, {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)}, code);
            if (!character) continue;
            const int leadSlot = table::LeadSlot(lead);
            const int trailSlot = table::TrailSlot(trail);
            if (leadSlot < 0 || trailSlot < 0) Fail("code " + Hex(code, 4) + " lies outside the table's lead and trail ranges");
            pairs[static_cast<std::size_t>(leadSlot * table::kTrailCount + trailSlot)] = *character;
            ++doubles;
        }
    }

    std::vector<char16_t> encodeFrom;
    std::vector<std::uint16_t> encodeTo;
    int oneWay = 0;
    char32_t droppedFirst = 1;
    char32_t droppedLast = 0;
    for (char32_t character = 0; character <= 0x10FFFF; ++character) {
        if (character >= 0xD800 && character <= 0xDFFF) continue;
        const auto out = fromUnicode.Convert({static_cast<unsigned char>(character), static_cast<unsigned char>(character >> 8),
                                              static_cast<unsigned char>(character >> 16), static_cast<unsigned char>(character >> 24)});
        if (!out) continue;
        if (out->empty()) {
            if (droppedFirst > droppedLast) droppedFirst = character;
            else if (character != droppedLast + 1) Fail("U+" + Hex(character, 4) + " converts to nothing, apart from the others that do");
            droppedLast = character;
            continue;
        }
        if (character > 0xFFFF) Fail("U+" + Hex(character, 4) + " has a code page form but lies beyond 16 bits");
        unsigned code = 0;
        if (out->size() == 1) {
            code = (*out)[0];
            if (single[code] != character) ++oneWay;
        } else if (out->size() == 2) {
            code = static_cast<unsigned>((*out)[0] << 8 | (*out)[1]);
            const int leadSlot = table::LeadSlot((*out)[0]);
            const int trailSlot = table::TrailSlot((*out)[1]);
            if (leadSlot < 0 || trailSlot < 0) Fail("U+" + Hex(character, 4) + " encodes to " + Hex(code, 4) + ", which does not decode");
            if (pairs[static_cast<std::size_t>(leadSlot * table::kTrailCount + trailSlot)] != character) ++oneWay;
        } else {
            Fail("U+" + Hex(character, 4) + " encodes to " + std::to_string(out->size()) + " bytes");
        }
        encodeFrom.push_back(static_cast<char16_t>(character));
        encodeTo.push_back(static_cast<std::uint16_t>(code));
    }

    const std::size_t bytes = (single.size() + pairs.size() + encodeFrom.size() + encodeTo.size()) * 2;
    std::ostringstream summary;
    summary << "cp932 table: " << singles << " single-byte and " << doubles << " double-byte codes towards Unicode; "
            << encodeFrom.size() << " characters towards the code page (" << oneWay << " of them one way); "
            << (droppedLast + 1 - droppedFirst) << " characters dropped; " << bytes << " bytes";

    const std::string temporaryPath = outputPath + ".tmp";
    {
        std::ofstream out(temporaryPath, std::ios::binary);
        if (!out) Fail("cannot write " + temporaryPath);
        out << "// Generated by make_cp932_table from the build host's iconv; do not edit.\n// " << summary.str() << "\n\n"
            << "#include \"cp932_table.h\"\n\nnamespace kirune::cp932_table {\n\n";
        WriteArray(out, "const char16_t kDecodeSingle[256]", single);
        WriteArray(out, "const char16_t kDecodeDouble[kLeadCount * kTrailCount]", pairs);
        out << "const std::size_t kEncodeCount = " << encodeFrom.size() << ";\n\n";
        WriteArray(out, "const char16_t kEncodeFrom[" + std::to_string(encodeFrom.size()) + "]", encodeFrom);
        WriteArray(out, "const std::uint16_t kEncodeTo[" + std::to_string(encodeTo.size()) + "]", encodeTo);
        out << "const char32_t kDroppedFirst = 0x" << Hex(droppedFirst, 4) << ";\nconst char32_t kDroppedLast = 0x" << Hex(droppedLast, 4)
            << ";\n\n}  // namespace kirune::cp932_table\n";
        if (!out.flush()) Fail("cannot write " + temporaryPath);
    }
    std::filesystem::rename(temporaryPath, outputPath);
    std::cout << summary.str() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "make_cp932_table: " << error.what() << '\n';
        return 1;
    }
}
