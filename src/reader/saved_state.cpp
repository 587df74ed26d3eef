// The file form of a saved playthrough: packing, a small LZ77 compression, and a reader that
// refuses anything but a whole save of its own version.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/saved_state.h"

#include <cstring>

#include "shell/script_lines.h"

namespace kirune {

namespace {

// The header line that opens every save. DecodeSavedState compares the file's first bytes with it,
// and any difference, a shorter file included, is reported as "not a save of this version".
constexpr std::string_view kMagic = "KIRUNE SAVE 1\n";
// Nothing the player saves comes near this; a header that claims more is not ours.
constexpr std::size_t kMaxPacked = 64u << 20;

// Appends fields to one growing string in little-endian order. Nothing here is bounded; Reader
// mirrors each method and must read the same fields in the same order.
class Writer {
public:
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // The low byte comes first, so 0x01020304 is written as 04 03 02 01.
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // The low half comes first, matching Reader::U64.
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    // A 32-bit length comes first, then the bytes themselves. Reader::Bytes relies on this length
    // to know where the field ends.
    void Bytes(std::string_view s)
    {
        U32(static_cast<std::uint32_t>(s.size()));
        out_.append(s);
    }
    // One head byte holds the length in its low seven bits and ClearedAfter in its top bit, then
    // Length cells follow. Reader::Row refuses any length above kGridColumns.
    void Row(const TextRow& row)
    {
        U8(static_cast<std::uint8_t>(row.Length | (row.ClearedAfter ? 0x80 : 0)));
        out_.append(row.Cells.data(), row.Length);
    }
    std::string& Out() { return out_; }

private:
    std::string out_;
};

// Once a read runs past the input, ok_ turns false and stays false, and every later read yields
// zero or empty. A caller can therefore read a whole record and check Ok() once at the end.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool Ok() const { return ok_; }
    // Lets the decoder refuse bytes left over after the last field.
    bool AtEnd() const { return pos_ == in_.size(); }
    std::uint8_t U8()
    {
        if (pos_ >= in_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(U8()) << (8 * i);
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint64_t U64()
    {
        const std::uint64_t low = U32();
        return low | static_cast<std::uint64_t>(U32()) << 32;
    }
    std::string Bytes()
    {
        const std::uint32_t size = U32();
        // Compares the length with what remains rather than adding it to pos_, so a huge size
        // cannot wrap around.
        if (!ok_ || size > in_.size() - pos_) {
            ok_ = false;
            return {};
        }
        std::string s(in_.substr(pos_, size));
        pos_ += size;
        return s;
    }
    TextRow Row()
    {
        TextRow row;
        const std::uint8_t head = U8();
        row.ClearedAfter = (head & 0x80) != 0;
        // Length comes from the low seven bits and is checked against both the grid width and the
        // remaining input before memcpy into Cells.
        const std::uint8_t length = head & 0x7F;
        if (length > kGridColumns || length > in_.size() - pos_) {
            ok_ = false;
            return {};
        }
        std::memcpy(row.Cells.data(), in_.data() + pos_, length);
        row.Length = length;
        pos_ += length;
        return row;
    }
    // A count of items each at least `minSize` bytes long, checked against what is left.
    std::uint32_t Count(std::size_t minSize)
    {
        const std::uint32_t count = U32();
        // Multiplies in 64 bits so a huge count cannot wrap. This bounds the caller's loop before
        // any item is read: variables need at least 8 bytes each (two length prefixes) and rows at
        // least 1 (the head byte).
        if (!ok_ || static_cast<std::uint64_t>(count) * minSize > in_.size() - pos_) {
            ok_ = false;
            return 0;
        }
        return count;
    }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Writes the part of a length beyond a nibble's 15. It emits 255 bytes, then a last byte below
// 255: 300 becomes 255, 45, and 255 becomes 255, 0. That last byte is what tells Decompress's
// readLength to stop.
void PutLength(std::string& out, std::size_t length)
{
    while (length >= 255) {
        out.push_back(static_cast<char>(255));
        length -= 255;
    }
    out.push_back(static_cast<char>(length));
}

}  // namespace

std::uint64_t Fnv64(std::string_view bytes, std::uint64_t hash)
{
    // FNV-1a: each byte is XORed in, then multiplied by the 64-bit FNV prime.
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return hash;
}

std::uint64_t ScriptHash(const ScriptLineList& lines)
{
    std::uint64_t hash = Fnv64({});
    // Feeds a newline after each line, so ["ab","c"] and ["a","bc"] hash differently.
    for (const std::string_view line : lines) hash = Fnv64("\n", Fnv64(line, hash));
    return hash;
}

// Sequences of a token (literal count, match length less 4, a nibble each, 15 meaning more
// follows in bytes of 255 and a last one), the literals, and a two-byte distance back. The last
// sequence has literals only.
std::string Compress(std::string_view data)
{
    constexpr int kHashBits = 14;
    // For each hash slot, holds the last position whose four bytes hashed there; 0xFFFFFFFF marks
    // an empty slot.
    std::vector<std::uint32_t> table(std::size_t{1} << kHashBits, 0xFFFFFFFFu);
    std::string out;
    out.reserve(data.size() / 2 + 16);
    const std::size_t n = data.size();
    std::size_t anchor = 0;
    std::size_t i = 0;
    auto read4 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    while (i + 4 <= n) {
        const std::uint32_t key = read4(i);
        // Multiplicative hash in 32-bit arithmetic; shifting right by 18 keeps the top 14 bits as
        // the slot.
        const std::size_t slot = (key * 2654435761u) >> (32 - kHashBits);
        const std::uint32_t candidate = table[slot];
        table[slot] = static_cast<std::uint32_t>(i);
        // Skips the candidate if the slot is empty, if it lies more than 65535 back (beyond the
        // two-byte distance), or if its four bytes only collided.
        if (candidate == 0xFFFFFFFFu || i - candidate > 0xFFFF || read4(candidate) != key) {
            ++i;
            continue;
        }
        std::size_t length = 4;
        while (i + length < n && data[candidate + length] == data[i + length]) ++length;
        const std::size_t literals = i - anchor;
        const std::size_t extra = length - 4;
        // Builds the token. For example, 20 literals and a 7-byte match give a high nibble of 15
        // (with 5 following via PutLength) and a low nibble of 3.
        out.push_back(static_cast<char>((std::min<std::size_t>(literals, 15) << 4) | std::min<std::size_t>(extra, 15)));
        if (literals >= 15) PutLength(out, literals - 15);
        out.append(data.substr(anchor, literals));
        const std::size_t distance = i - candidate;
        // The distance is written low byte first, and Decompress reads it the same way.
        out.push_back(static_cast<char>(distance & 0xFF));
        out.push_back(static_cast<char>(distance >> 8));
        if (extra >= 15) PutLength(out, extra - 15);
        i += length;
        anchor = i;
    }
    // The literal-only last sequence is always written, even with zero literals. Empty input
    // therefore compresses to the single byte 0x00, and inputs under four bytes become all
    // literals.
    const std::size_t literals = n - anchor;
    out.push_back(static_cast<char>(std::min<std::size_t>(literals, 15) << 4));
    if (literals >= 15) PutLength(out, literals - 15);
    out.append(data.substr(anchor));
    return out;
}

// `size` is the expected output length. Every length read is bounded by it and by the remaining
// input, and the result is refused unless it comes out exactly that long.
std::optional<std::string> Decompress(std::string_view data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    std::size_t i = 0;
    // A nibble below 15 is final. A nibble of 15 adds bytes until one is below 255, and a sum past
    // `size` is refused, which also keeps the sum from overflowing.
    auto readLength = [&](std::size_t length) -> std::optional<std::size_t> {
        if (length < 15) return length;
        while (true) {
            if (i >= data.size()) return std::nullopt;
            const auto b = static_cast<unsigned char>(data[i++]);
            length += b;
            if (length > size) return std::nullopt;
            if (b != 255) return length;
        }
    };
    while (i < data.size()) {
        const auto token = static_cast<unsigned char>(data[i++]);
        const std::optional<std::size_t> literals = readLength(token >> 4);
        if (!literals || *literals > data.size() - i || *literals > size - out.size()) return std::nullopt;
        out.append(data.substr(i, *literals));
        i += *literals;
        // Input that ends right after the literals marks the last sequence, since every other
        // sequence carries a distance.
        if (i == data.size()) break;  // the last sequence: literals only
        if (data.size() - i < 2) return std::nullopt;
        const std::size_t distance = static_cast<unsigned char>(data[i]) | static_cast<std::size_t>(static_cast<unsigned char>(data[i + 1])) << 8;
        i += 2;
        const std::optional<std::size_t> extra = readLength(token & 15);
        if (!extra) return std::nullopt;
        const std::size_t length = *extra + 4;
        // A distance of zero, or one reaching before the start of the output, is refused.
        if (distance == 0 || distance > out.size() || length > size - out.size()) return std::nullopt;
        // Byte by byte: a match may overlap what it produces.
        for (std::size_t k = 0, from = out.size() - distance; k < length; ++k) out.push_back(out[from + k]);
    }
    if (out.size() != size) return std::nullopt;
    return out;
}

// The field order here must match DecodeSavedState's exactly. VarValues shorter than VarNames are
// padded with empty strings, and extra values are dropped. ScreenRows has the fixed length
// kGridRows, so only BacklogRows gets a count.
std::string EncodeSavedState(const SavedState& state)
{
    Writer w;
    w.U64(state.ScriptHash);
    w.I32(state.LineIndex);
    w.U8(state.AtPrompt ? 1 : 0);
    w.Bytes(state.InputVarName);
    w.Bytes(state.FieldText);
    w.I32(state.FieldLeft);
    w.I32(state.FieldTop);
    w.I32(state.FieldWidth);
    w.I32(state.FieldHeight);
    w.U32(static_cast<std::uint32_t>(state.VarNames.size()));
    for (std::size_t i = 0; i < state.VarNames.size(); ++i) {
        w.Bytes(state.VarNames[i]);
        w.Bytes(i < state.VarValues.size() ? state.VarValues[i] : std::string());
    }
    w.Bytes(state.Caption);
    w.Bytes(state.Title);
    w.I32(state.CursorCol);
    w.I32(state.CursorRow);
    w.Bytes(std::string_view(reinterpret_cast<const char*>(state.Picture.data()), state.Picture.size()));
    w.U32(static_cast<std::uint32_t>(state.BacklogRows.size()));
    for (const TextRow& row : state.BacklogRows) w.Row(row);
    for (const TextRow& row : state.ScreenRows) w.Row(row);
    w.I32(state.ScreenRow);
    w.I32(state.ScreenColumn);

    // File layout: magic, packed size, compressed size, compressed bytes, then the FNV-1a of the
    // uncompressed packed bytes. Damage that still decompresses is caught by this checksum.
    const std::string& packed = w.Out();
    const std::string compressed = Compress(packed);
    Writer file;
    file.Out().append(kMagic);
    file.U32(static_cast<std::uint32_t>(packed.size()));
    file.U32(static_cast<std::uint32_t>(compressed.size()));
    file.Out().append(compressed);
    file.U64(Fnv64(packed));
    return std::move(file.Out());
}

std::optional<SavedState> DecodeSavedState(std::string_view bytes, std::string& problem)
{
    if (bytes.substr(0, kMagic.size()) != kMagic) {
        problem = bytes.empty() ? "the save is empty" : "the file is not a save of this version";
        return std::nullopt;
    }
    Reader head(bytes.substr(kMagic.size()));
    const std::uint32_t packedSize = head.U32();
    const std::uint32_t compressedSize = head.U32();
    // The file must be exactly magic plus 8 header bytes plus the compressed bytes plus an 8-byte
    // checksum. The kMaxPacked cap bounds Decompress's reserve.
    if (!head.Ok() || packedSize > kMaxPacked || bytes.size() != kMagic.size() + 8 + std::size_t{compressedSize} + 8) {
        problem = "the save is truncated or damaged";
        return std::nullopt;
    }
    const std::optional<std::string> packed = Decompress(bytes.substr(kMagic.size() + 8, compressedSize), packedSize);
    Reader tail(bytes.substr(kMagic.size() + 8 + compressedSize));
    // The size check guarantees that tail holds exactly the 8 checksum bytes.
    if (!packed || tail.U64() != Fnv64(*packed)) {
        problem = "the save is damaged";
        return std::nullopt;
    }

    // Reads the fields back in EncodeSavedState's order.
    Reader r(*packed);
    SavedState state;
    state.ScriptHash = r.U64();
    state.LineIndex = r.I32();
    state.AtPrompt = r.U8() != 0;
    state.InputVarName = r.Bytes();
    state.FieldText = r.Bytes();
    state.FieldLeft = r.I32();
    state.FieldTop = r.I32();
    state.FieldWidth = r.I32();
    state.FieldHeight = r.I32();
    const std::uint32_t variables = r.Count(8);
    for (std::uint32_t i = 0; i < variables && r.Ok(); ++i) {
        state.VarNames.push_back(r.Bytes());
        state.VarValues.push_back(r.Bytes());
    }
    state.Caption = r.Bytes();
    state.Title = r.Bytes();
    state.CursorCol = r.I32();
    state.CursorRow = r.I32();
    const std::string picture = r.Bytes();
    state.Picture.assign(picture.begin(), picture.end());
    const std::uint32_t rows = r.Count(1);
    for (std::uint32_t i = 0; i < rows && r.Ok(); ++i) state.BacklogRows.push_back(r.Row());
    // Reads the fixed kGridRows screen rows, with no count.
    for (TextRow& row : state.ScreenRows) row = r.Row();
    state.ScreenRow = r.I32();
    state.ScreenColumn = r.I32();
    // A checksum that matches over nonsense is ours all the same: the values must make sense.
    const bool inGrid = state.CursorCol >= 0 && state.CursorCol < kGridColumns && state.CursorRow >= 0 && state.CursorRow < kGridRows &&
                        state.ScreenRow >= 0 && state.ScreenRow < kGridRows && state.ScreenColumn >= 0 && state.ScreenColumn <= kGridColumns;
    // The picture must hold one bit per client pixel. The check also requires the save to end
    // exactly after the last field, a non-negative line index and positions inside the grid, where
    // ScreenColumn may equal kGridColumns.
    if (!r.Ok() || !r.AtEnd() || !inGrid || state.LineIndex < 0 || state.Picture.size() != std::size_t{kClientWidth} * kClientHeight / 8) {
        problem = "the save is damaged";
        return std::nullopt;
    }
    return state;
}

}  // namespace kirune
