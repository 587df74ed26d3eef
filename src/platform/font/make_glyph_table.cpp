// Build-time generator of the glyph table:
//   make_glyph_table OUTPUT.cpp ASCII.pcf KANA.pcf KANJI.pcf FALLBACK...
// Single bytes 0x20-0x7E come from the ASCII font and 0xA1-0xDF from the JIS X 0201 kana font, each
// looked up by the byte itself; double bytes come from the JIS X 0208 font, looked up by the JIS code
// worked out from the Shift-JIS code. A character that font lacks but which code page 932 also has at
// a JIS position (NEC and IBM duplicates such as 0x879B and 0x81BF) takes that position's picture, so
// both codes look alike. Anything still missing is looked up by Unicode in the fallback fonts, in order.
// The user-defined area 0xF040-0xF9FC and codes that are no character get no glyph.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "glyph_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace table = kirune::glyph_table;
using Bitmap = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error(message);
}

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// One font face, sized to its 16-pixel strike (bitmap fonts) or to 16 pixels (outline fonts).
class Font {
public:
    Font(FT_Library library, std::string path, bool unicode) : path_(std::move(path))
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path_.c_str(), 0, &face) != 0) Fail("cannot open font " + path_);
        face_.reset(face);
        if (face_->num_fixed_sizes > 0) {
            int strike = -1;
            for (int i = 0; i < face_->num_fixed_sizes; ++i) {
                if (face_->available_sizes[i].height == table::kHeight) strike = i;
            }
            if (strike < 0 || FT_Select_Size(face_.get(), strike) != 0) Fail(path_ + " has no 16-pixel strike");
        } else if (FT_Set_Pixel_Sizes(face_.get(), 0, table::kHeight) != 0) {
            Fail("cannot size " + path_ + " to 16 pixels");
        }
        if (unicode) {
            if (FT_Select_Charmap(face_.get(), FT_ENCODING_UNICODE) != 0) Fail(path_ + " has no Unicode charmap");
        } else if (face_->charmap == nullptr) {
            // The JIS-encoded bitmap fonts carry one charmap of no known encoding, indexed by the raw code.
            if (face_->num_charmaps < 1 || FT_Set_Charmap(face_.get(), face_->charmaps[0]) != 0) Fail(path_ + " has no charmap");
        }
        ascender_ = static_cast<int>(face_->size->metrics.ascender >> 6);
    }
    const std::string& Path() const { return path_; }

    // The glyph for code drawn into a cell of the given width and 16 rows, on the font's own baseline
    // (ascender rows from the top) and clipped to the cell. A glyph narrower than the cell (a half-width
    // fallback picture for a double-byte code) is centred in it.
    std::optional<Bitmap> Render(unsigned long code, int cellWidth, int& clippedGlyphs) const
    {
        const FT_UInt index = FT_Get_Char_Index(face_.get(), code);
        if (index == 0) return std::nullopt;
        if (FT_Load_Glyph(face_.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            Fail("cannot render glyph " + std::to_string(code) + " of " + path_);
        }
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& source = slot->bitmap;
        if (source.rows > 0 && source.width > 0 && (source.pixel_mode != FT_PIXEL_MODE_MONO || source.pitch < 0)) {
            Fail("glyph " + std::to_string(code) + " of " + path_ + " is not a top-down 1-bit bitmap");
        }
        const int advance = static_cast<int>(slot->advance.x >> 6);
        const int left = slot->bitmap_left + (advance < cellWidth ? (cellWidth - advance) / 2 : 0);
        const int top = ascender_ - slot->bitmap_top;
        const int rowBytes = (cellWidth + 7) / 8;
        Bitmap cell(static_cast<std::size_t>(rowBytes * table::kHeight), 0);
        bool clipped = false;
        for (unsigned row = 0; row < source.rows; ++row) {
            const unsigned char* bits = source.buffer + row * static_cast<unsigned>(source.pitch);
            for (unsigned column = 0; column < source.width; ++column) {
                if (((bits[column / 8] >> (7 - column % 8)) & 1) == 0) continue;
                const int x = left + static_cast<int>(column);
                const int y = top + static_cast<int>(row);
                if (x < 0 || x >= cellWidth || y < 0 || y >= table::kHeight) {
                    clipped = true;
                    continue;
                }
                cell[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        if (clipped) ++clippedGlyphs;
        return cell;
    }

private:
    std::string path_;
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> face_{nullptr, &FT_Done_Face};
    int ascender_ = 0;
};

// Code page 932 <-> Unicode through iconv; used only to pick pictures.
class Cp932 {
public:
    Cp932() : toUnicode_(iconv_open("UTF-32LE", "CP932")), fromUnicode_(iconv_open("CP932", "UTF-32LE"))
    {
        if (toUnicode_ == kBad || fromUnicode_ == kBad) Fail("iconv has no CP932 conversion");
    }
    Cp932(const Cp932&) = delete;
    Cp932& operator=(const Cp932&) = delete;
    ~Cp932()
    {
        iconv_close(toUnicode_);
        iconv_close(fromUnicode_);
    }

    // The one Unicode character a single-byte (code <= 0xFF) or double-byte code decodes to.
    std::optional<char32_t> ToUnicode(unsigned code) const
    {
        char in[2];
        std::size_t inLength = 0;
        if (code > 0xFF) in[inLength++] = static_cast<char>(code >> 8);
        in[inLength++] = static_cast<char>(code & 0xFF);
        unsigned char out[8];
        const std::size_t outLength = Convert(toUnicode_, in, inLength, out, sizeof out);
        if (outLength != 4) return std::nullopt;
        return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24);
    }

    std::optional<unsigned> FromUnicode(char32_t character) const
    {
        char in[4];
        for (int i = 0; i < 4; ++i) in[i] = static_cast<char>((character >> (8 * i)) & 0xFF);
        unsigned char out[4];
        const std::size_t outLength = Convert(fromUnicode_, in, sizeof in, out, sizeof out);
        if (outLength == 1) return out[0];
        if (outLength == 2) return static_cast<unsigned>(out[0] << 8 | out[1]);
        return std::nullopt;
    }

private:
    static inline const iconv_t kBad = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

    // Bytes written, or 0 unless the whole input converted.
    static std::size_t Convert(iconv_t converter, char* in, std::size_t inLength, unsigned char* out, std::size_t outSize)
    {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* outCursor = reinterpret_cast<char*>(out);
        std::size_t outLeft = outSize;
        if (iconv(converter, &in, &inLength, &outCursor, &outLeft) == static_cast<std::size_t>(-1) || inLength != 0) return 0;
        return outSize - outLeft;
    }

    iconv_t toUnicode_;
    iconv_t fromUnicode_;
};

// The JIS X 0208 code of a double-byte Shift-JIS code, for leads up to 0xEF (JIS rows 1-94).
std::optional<unsigned> ShiftJisToJis(unsigned code)
{
    unsigned lead = code >> 8;
    const unsigned trail = code & 0xFF;
    if (lead < 0x81 || (lead > 0x9F && lead < 0xE0) || lead > 0xEF || trail < 0x40 || trail > 0xFC || trail == 0x7F) {
        return std::nullopt;
    }
    if (lead >= 0xE0) lead -= 0x40;
    unsigned high = (lead - 0x81) * 2 + 0x21;
    unsigned low = 0;
    if (trail >= 0x9F) {
        ++high;
        low = trail - 0x7E;
    } else {
        low = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return high << 8 | low;
}

struct Sources {
    std::unique_ptr<Font> ascii;
    std::unique_ptr<Font> kana;
    std::unique_ptr<Font> kanji;
    std::vector<std::unique_ptr<Font>> fallbacks;
};

// The picture of code from the font that holds it at its own code position, if that font has it.
std::optional<Bitmap> RenderAtOwnPosition(const Sources& sources, unsigned code, int& clippedGlyphs)
{
    if (code >= 0x20 && code <= 0x7E) return sources.ascii->Render(code, 8, clippedGlyphs);
    if (code >= 0xA1 && code <= 0xDF) return sources.kana->Render(code, 8, clippedGlyphs);
    if (code <= 0xFF) return std::nullopt;
    const std::optional<unsigned> jis = ShiftJisToJis(code);
    if (!jis) return std::nullopt;
    return sources.kanji->Render(*jis, 16, clippedGlyphs);
}

bool IsUserDefined(unsigned code)
{
    return code >= 0xF040 && code <= 0xF9FC;
}

// Glyph pictures, each stored once however many codes share it.
class GlyphStore {
public:
    explicit GlyphStore(std::size_t glyphBytes) : glyphBytes_(glyphBytes) {}

    std::uint16_t Add(const Bitmap& bitmap)
    {
        const std::size_t next = numbers_.size();
        const auto [it, added] = numbers_.try_emplace(bitmap, static_cast<std::uint16_t>(next));
        if (added) {
            if (next >= table::kNoGlyph) Fail("too many glyphs for 16-bit glyph numbers");
            bytes_.insert(bytes_.end(), bitmap.begin(), bitmap.end());
        }
        return it->second;
    }
    const Bitmap& Bytes() const { return bytes_; }
    std::size_t Count() const { return bytes_.size() / glyphBytes_; }

private:
    std::size_t glyphBytes_;
    std::map<Bitmap, std::uint16_t> numbers_;
    Bitmap bytes_;
};

struct Coverage {
    int own = 0;       // Shinonome, at the code's own position
    int twin = 0;      // Shinonome, at the position of the same character
    std::vector<int> fallback;
    int none = 0;
    int userDefined = 0;
    int clipped = 0;
    std::vector<unsigned> missing;
};

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

void WriteIndex(std::ostream& out, const char* declaration, const std::vector<std::uint16_t>& values)
{
    out << declaration << " = {";
    for (std::size_t i = 0; i < values.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << Hex(values[i], 4) << ',';
    out << "\n};\n\n";
}

// Row bytes go out as a string literal of octal escapes, one glyph a line: the compiler takes that
// many times faster than the same bytes as an initialiser list. The array keeps the literal's
// terminating zero byte, which nothing reads.
void WriteRows(std::ostream& out, const char* declaration, const Bitmap& bytes, std::size_t glyphBytes)
{
    out << declaration << " =\n    \"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % glyphBytes == 0) out << "\"\n    \"";
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
        out << escape;
    }
    out << "\";\n\n";
}

int Run(int argc, char** argv)
{
    if (argc < 6) {
        std::cerr << "usage: make_glyph_table OUTPUT.cpp ASCII-FONT KANA-FONT KANJI-FONT FALLBACK-FONT...\n";
        return 2;
    }
    const std::string outputPath = argv[1];

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) Fail("cannot start FreeType");
    const std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryOwner(library, &FT_Done_FreeType);

    Sources sources;
    sources.ascii = std::make_unique<Font>(library, argv[2], false);
    sources.kana = std::make_unique<Font>(library, argv[3], false);
    sources.kanji = std::make_unique<Font>(library, argv[4], false);
    for (int i = 5; i < argc; ++i) sources.fallbacks.push_back(std::make_unique<Font>(library, argv[i], true));

    const Cp932 cp932;
    Coverage coverage;
    coverage.fallback.assign(sources.fallbacks.size(), 0);

    // The picture for one code page 932 character, or nullopt when no font has it.
    auto render = [&](unsigned code, int cellWidth) -> std::optional<Bitmap> {
        const std::optional<char32_t> character = cp932.ToUnicode(code);
        if (!character) Fail("code " + Hex(code, 4) + " does not decode");
        if (std::optional<Bitmap> own = RenderAtOwnPosition(sources, code, coverage.clipped)) {
            ++coverage.own;
            return own;
        }
        const std::optional<unsigned> twin = cp932.FromUnicode(*character);
        if (twin && *twin != code && (*twin > 0xFF) == (code > 0xFF)) {
            if (std::optional<Bitmap> picture = RenderAtOwnPosition(sources, *twin, coverage.clipped)) {
                ++coverage.twin;
                return picture;
            }
        }
        for (std::size_t i = 0; i < sources.fallbacks.size(); ++i) {
            if (std::optional<Bitmap> picture = sources.fallbacks[i]->Render(*character, cellWidth, coverage.clipped)) {
                ++coverage.fallback[i];
                return picture;
            }
        }
        ++coverage.none;
        coverage.missing.push_back(code);
        return std::nullopt;
    };

    GlyphStore narrow(table::kNarrowBytes);
    std::vector<std::uint16_t> singleIndex(256, table::kNoGlyph);
    for (unsigned code = 0; code <= 0xFF; ++code) {
        if (code < 0x20 || code == 0x7F || !cp932.ToUnicode(code)) continue;  // control bytes and non-characters
        if (std::optional<Bitmap> picture = render(code, 8)) singleIndex[code] = narrow.Add(*picture);
    }

    GlyphStore wide(table::kWideBytes);
    std::vector<std::uint16_t> doubleIndex(table::kLeadCount * table::kTrailCount, table::kNoGlyph);
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        const int leadSlot = table::LeadSlot(lead);
        if (leadSlot < 0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned code = lead << 8 | trail;
            if (!cp932.ToUnicode(code)) continue;
            if (IsUserDefined(code)) {
                ++coverage.userDefined;
                continue;
            }
            if (std::optional<Bitmap> picture = render(code, 16)) {
                doubleIndex[static_cast<std::size_t>(leadSlot * table::kTrailCount + table::TrailSlot(trail))] = wide.Add(*picture);
            }
        }
    }

    const int characters = std::accumulate(coverage.fallback.begin(), coverage.fallback.end(), coverage.own + coverage.twin + coverage.none);
    std::ostringstream summary;
    summary << "glyph table: " << characters << " code page 932 characters: " << coverage.own + coverage.twin
            << " from the bitmap fonts (" << coverage.twin << " of them by way of the same character at another code)";
    for (std::size_t i = 0; i < sources.fallbacks.size(); ++i) {
        summary << ", " << coverage.fallback[i] << " from " << FileName(sources.fallbacks[i]->Path());
    }
    summary << ", " << coverage.none << " with none; " << coverage.userDefined << " user-defined codes left empty; "
            << narrow.Count() << " + " << wide.Count() << " distinct pictures, "
            << narrow.Bytes().size() + wide.Bytes().size() << " bytes";
    if (coverage.clipped > 0) summary << "; " << coverage.clipped << " glyphs clipped to their cell";
    if (!coverage.missing.empty()) {
        summary << "\nglyph table: no font has";
        const std::size_t shown = std::min<std::size_t>(coverage.missing.size(), 32);
        for (std::size_t i = 0; i < shown; ++i) summary << ' ' << Hex(coverage.missing[i], coverage.missing[i] > 0xFF ? 4 : 2);
        if (shown < coverage.missing.size()) summary << " and " << coverage.missing.size() - shown << " more";
    }

    const std::string temporaryPath = outputPath + ".tmp";
    {
        std::ofstream out(temporaryPath, std::ios::binary);
        if (!out) Fail("cannot write " + temporaryPath);
        out << "// Generated by make_glyph_table; do not edit.\n// Fonts:";
        for (const Font* font : {sources.ascii.get(), sources.kana.get(), sources.kanji.get()}) out << ' ' << FileName(font->Path());
        for (const auto& font : sources.fallbacks) out << ' ' << FileName(font->Path());
        out << "\n// " << summary.str().substr(0, summary.str().find('\n')) << "\n\n"
            << "#include \"glyph_table.h\"\n\nnamespace kirune::glyph_table {\n\n";
        WriteIndex(out, "const std::uint16_t kSingleIndex[256]", singleIndex);
        WriteIndex(out, "const std::uint16_t kDoubleIndex[kLeadCount * kTrailCount]", doubleIndex);
        WriteRows(out, "const std::uint8_t kNarrowRows[]", narrow.Bytes(), table::kNarrowBytes);
        WriteRows(out, "const std::uint8_t kWideRows[]", wide.Bytes(), table::kWideBytes);
        out << "}  // namespace kirune::glyph_table\n";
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
        std::cerr << "make_glyph_table: " << error.what() << '\n';
        return 1;
    }
}
