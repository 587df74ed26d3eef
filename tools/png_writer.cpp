// Saving a picture as a PNG file. The picture has two colours, so it is written as one bit a
// pixel, and its few kilobytes go into stored (uncompressed) deflate blocks: no library needed,
// the same on every system.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "output_files.h"

namespace kirune::run {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    // The lookup table is built once, on the first call, from the reflected CRC-32 polynomial that
    // PNG chunks use.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // Inverting on entry and on return lets a result be passed back in as crc to continue over
    // more data; the default 0 starts a fresh checksum.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(const Bytes& data)
{
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        // Both sums are kept modulo 65521, the largest prime below 65536, so each fits in 16 bits;
        // b goes into the high half of the result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutBig32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, const char (&type)[5], const Bytes& data)
{
    // The length counts only the data, while the CRC covers the four type bytes and the data,
    // which is why typeAt is remembered.
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// A zlib stream of stored blocks.
Bytes ZlibStored(const Bytes& raw)
{
    // A zlib header for deflate with a 32 KiB window and no preset dictionary; 0x7801 is 31 × 991,
    // the multiple of 31 zlib requires.
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    // A do-while loop, so that an empty input still produces one final, empty stored block.
    do {
        // A stored block holds at most 65535 bytes. For example, 70000 bytes become blocks of
        // 65535 and 4465, and only the second is marked last.
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 0xFFFF);
        const bool last = at + length == raw.size();
        // The BFINAL bit and block type 00 (stored), followed by LEN in little-endian order and
        // then NLEN, its one's complement.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // The Adler-32 of the uncompressed bytes, in big-endian order, ends the zlib stream.
    PutBig32(out, Adler32(raw));
    return out;
}

}  // namespace

Bytes EncodePng(const TBitmap& picture)
{
    const int width = picture.Width();
    const int height = picture.Height();
    // Rows are rounded up to whole bytes: a width of 10 takes 2 bytes, and the last 6 bits are
    // left 0.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    Bytes raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::size_t i = 0; i < rowBytes; ++i) {
            std::uint8_t byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = static_cast<int>(i) * 8 + bit;
                // The leftmost pixel goes into the most significant bit. In 1-bit grey, 1 is
                // white, so only clWhite pixels set a bit and every other colour stays black.
                if (x < width && picture.Pixel(x, y) == clWhite) byte |= static_cast<std::uint8_t>(0x80 >> bit);
            }
            raw.push_back(byte);
        }
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});
    return png;
}

void WritePng(const std::string& path, const TBitmap& picture)
{
    const Bytes png = EncodePng(picture);
    // WriteOutput refuses to write over an existing file that is not a PNG.
    WriteOutput(path, OutputKind::Png, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace kirune::run
