// The loaded script: its bytes in one buffer and where each line starts.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/script_lines.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KIRUNE_X86_64_VECTORS 1
#include <immintrin.h>
#endif

namespace kirune {

namespace {

constexpr std::uint64_t kNarrowLimit = std::numeric_limits<std::uint32_t>::max();

// The starts as they are found: the list's memory, its capacity and how many it holds.
struct StartBuffer {
    void* memory = nullptr;
    std::size_t capacity = 0;
    std::size_t count = 0;
};

// Room for `more` starts behind those held; the memory grows by doubling. A large block from
// malloc is the system's own mapping, which realloc moves rather than copies, and huge pages
// make its filling cost a page fault every 2 MiB instead of every 4 KiB.
template <class Offset>
Offset* Room(StartBuffer& buffer, std::size_t more)
{
    if (buffer.capacity - buffer.count < more) {
        const std::size_t capacity = std::max({buffer.capacity * 2, buffer.count + more, std::size_t{64}});
        void* grown = std::realloc(buffer.memory, capacity * sizeof(Offset));
        if (grown == nullptr) throw std::bad_alloc();
        buffer.memory = grown;
        buffer.capacity = capacity;
        PreferHugePages(grown, capacity * sizeof(Offset));
    }
    return static_cast<Offset*>(buffer.memory);
}

// Plain code looks at eight bytes at a time: a word is compared with CR, LF and NUL at once.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kOnes = 0x0101010101010101u;

std::uint64_t Word(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The top bit of every byte of word that equals c, and no other bit.
std::uint64_t BytesEqual(std::uint64_t word, char c)
{
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// A line ends at an LF, and at a CR that no LF follows; the next line starts behind it. The
// starts of [i, size) go into buffer; a NUL ends the text, and where it ends is returned.
// Each scan goes a block at a time while a whole block and the byte after it are there, then
// byte by byte.
template <class Offset>
std::size_t ScanBytes(const char* text, std::size_t i, std::size_t size, StartBuffer& buffer)
{
    Offset* const out = Room<Offset>(buffer, size - i);
    for (; i < size; ++i) {
        const char c = text[i];
        if (c == '\0') return i;
        if (c == '\n' || (c == '\r' && (i + 1 == size || text[i + 1] != '\n'))) out[buffer.count++] = static_cast<Offset>(i + 1);
    }
    return size;
}

template <class Offset>
std::size_t ScanPortable(const char* text, std::size_t size, StartBuffer& buffer)
{
    std::size_t i = 0;
    std::size_t count = buffer.count;
    Offset* out = Room<Offset>(buffer, 9);
    for (; i + 8 < size; i += 8) {
        if (buffer.capacity - count < 9) {
            buffer.count = count;
            out = Room<Offset>(buffer, 9);
        }
        const std::uint64_t word = Word(text + i);
        const std::uint64_t lf = BytesEqual(word, '\n');
        const std::uint64_t crLf = BytesEqual(word, '\r') & ((lf >> 8) | (std::uint64_t{text[i + 8] == '\n'} << 63));
        std::uint64_t ends = lf | (BytesEqual(word, '\r') & ~crLf);
        const std::uint64_t nul = BytesEqual(word, '\0');
        if (nul != 0) ends &= nul - 1;
        for (; ends != 0; ends &= ends - 1) out[count++] = static_cast<Offset>(i + static_cast<std::size_t>(std::countr_zero(ends)) / 8 + 1);
        if (nul != 0) {
            buffer.count = count;
            return i + static_cast<std::size_t>(std::countr_zero(nul)) / 8;
        }
    }
    buffer.count = count;
    return ScanBytes<Offset>(text, i, size, buffer);
}

#ifdef KIRUNE_X86_64_VECTORS

// Bit k stands for byte k of a block of 64.
struct BlockBreaks {
    std::uint64_t lf, cr, nul;
};

template <class Offset, class Classify>
inline std::size_t ScanBlocks(const char* text, std::size_t size, StartBuffer& buffer)
{
    std::size_t i = 0;
    std::size_t count = buffer.count;
    Offset* out = Room<Offset>(buffer, 65);
    for (; i + 64 < size; i += 64) {
        if (buffer.capacity - count < 65) {
            buffer.count = count;
            out = Room<Offset>(buffer, 65);
        }
        const BlockBreaks block = Classify::Block(text + i);
        const std::uint64_t lfNext = (block.lf >> 1) | (std::uint64_t{text[i + 64] == '\n'} << 63);
        std::uint64_t ends = block.lf | (block.cr & ~lfNext);
        if (block.nul != 0) ends &= (block.nul & (0 - block.nul)) - 1;
        for (; ends != 0; ends &= ends - 1) out[count++] = static_cast<Offset>(i + static_cast<std::size_t>(std::countr_zero(ends)) + 1);
        if (block.nul != 0) {
            buffer.count = count;
            return i + static_cast<std::size_t>(std::countr_zero(block.nul));
        }
    }
    buffer.count = count;
    return ScanBytes<Offset>(text, i, size, buffer);
}

struct Sse2Blocks {
    static BlockBreaks Block(const char* at)
    {
        BlockBreaks block{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
            auto mask = [&](char c) {
                return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))))} << (16 * k);
            };
            block.lf |= mask('\n');
            block.cr |= mask('\r');
            block.nul |= mask('\0');
        }
        return block;
    }
};

struct Avx2Blocks {
    __attribute__((target("avx2"))) static std::uint64_t Mask(__m256i low, __m256i high, char c)
    {
        const __m256i wanted = _mm256_set1_epi8(c);
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))} << 32;
    }
    __attribute__((target("avx2"))) static BlockBreaks Block(const char* at)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        return {Mask(low, high, '\n'), Mask(low, high, '\r'), Mask(low, high, '\0')};
    }
};

// Everything the scan calls is compiled into it for AVX2, which is why it is flattened.
template <class Offset>
__attribute__((target("avx2,bmi"), flatten)) std::size_t ScanAvx2(const char* text, std::size_t size, StartBuffer& buffer)
{
    return ScanBlocks<Offset, Avx2Blocks>(text, size, buffer);
}

#endif

template <class Offset>
std::size_t ScanWith(ScriptLineList::Scan scan, const char* text, std::size_t size, StartBuffer& buffer)
{
#ifdef KIRUNE_X86_64_VECTORS
    if (scan == ScriptLineList::Scan::Avx2) return ScanAvx2<Offset>(text, size, buffer);
    if (scan == ScriptLineList::Scan::Sse2) return ScanBlocks<Offset, Sse2Blocks>(text, size, buffer);
#endif
    (void)scan;
    return ScanPortable<Offset>(text, size, buffer);
}

ScriptLineList::Scan FastestScan()
{
    static const ScriptLineList::Scan fastest = ScriptLineList::Available(ScriptLineList::Scan::Avx2) ? ScriptLineList::Scan::Avx2
                                                : ScriptLineList::Available(ScriptLineList::Scan::Sse2) ? ScriptLineList::Scan::Sse2
                                                                                                       : ScriptLineList::Scan::Portable;
    return fastest;
}

}  // namespace

ScriptLineList::ScriptLineList(ScriptLineList&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      file_(std::move(other.file_)),
      textEnd_(std::exchange(other.textEnd_, 0)),
      lineCount_(std::exchange(other.lineCount_, 0)),
      starts_(std::exchange(other.starts_, nullptr)),
      startCapacity_(std::exchange(other.startCapacity_, 0)),
      wide_(std::exchange(other.wide_, false))
{
    TakeText();
    other.TakeText();
}

ScriptLineList::ScriptLineList(const ScriptLineList& other)
    : bytes_(other.textEnd_ > 0 ? std::string(other.text_, other.textEnd_) : std::string()), textEnd_(other.textEnd_), lineCount_(other.lineCount_), wide_(other.wide_)
{
    TakeText();
    if (lineCount_ == 0) return;
    const std::size_t bytes = lineCount_ * (wide_ ? sizeof(std::uint64_t) : sizeof(std::uint32_t));
    starts_ = std::malloc(bytes);
    if (starts_ == nullptr) throw std::bad_alloc();
    std::memcpy(starts_, other.starts_, bytes);
    startCapacity_ = lineCount_;
}

ScriptLineList& ScriptLineList::operator=(const ScriptLineList& other)
{
    if (this != &other) *this = ScriptLineList(other);
    return *this;
}

ScriptLineList& ScriptLineList::operator=(ScriptLineList&& other) noexcept
{
    if (this == &other) return *this;
    std::swap(bytes_, other.bytes_);
    std::swap(file_, other.file_);
    std::swap(textEnd_, other.textEnd_);
    std::swap(lineCount_, other.lineCount_);
    std::swap(starts_, other.starts_);
    std::swap(startCapacity_, other.startCapacity_);
    std::swap(wide_, other.wide_);
    TakeText();
    other.TakeText();
    return *this;
}

ScriptLineList::~ScriptLineList()
{
    std::free(starts_);
}

std::string_view ScriptLineList::operator[](std::size_t index) const
{
    assert(index < lineCount_ && "script line index out of range");
    const std::size_t start = Start(index);
    std::size_t stop = index + 1 < lineCount_ ? Start(index + 1) : textEnd_;
    // Take off the line break: LF, CR, or CR LF. A CR in front of an LF belongs to the same break
    // only when it is not before the line's own start, where it ended the line before.
    if (stop > start) {
        if (text_[stop - 1] == '\n') {
            --stop;
            if (stop > start && text_[stop - 1] == '\r') --stop;
        } else if (text_[stop - 1] == '\r') {
            --stop;
        }
    }
    return std::string_view(text_ + start, stop - start);
}

void ScriptLineList::AddStart(std::size_t start)
{
    StartBuffer buffer{starts_, startCapacity_, lineCount_};
    if (!wide_ && std::uint64_t{start} > kNarrowLimit) {
        // Past 4 GiB every start takes eight bytes.
        StartBuffer wide;
        std::uint64_t* to = Room<std::uint64_t>(wide, lineCount_ + 1);
        for (std::size_t i = 0; i < lineCount_; ++i) to[i] = static_cast<const std::uint32_t*>(starts_)[i];
        wide.count = lineCount_;
        std::free(starts_);
        buffer = wide;
        wide_ = true;
    }
    if (wide_) Room<std::uint64_t>(buffer, 1)[buffer.count++] = start;
    else Room<std::uint32_t>(buffer, 1)[buffer.count++] = static_cast<std::uint32_t>(start);
    starts_ = buffer.memory;
    startCapacity_ = buffer.capacity;
    lineCount_ = buffer.count;
}

void ScriptLineList::push_back(std::string_view line)
{
    assert(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos && "a line holds no line break and no NUL");
    if (file_.Data() != nullptr) {
        // Lines are added to bytes of the list's own.
        bytes_.assign(text_, textEnd_);
        file_ = HeldFile();
    }
    bytes_.resize(textEnd_);
    // The last line may have ended with the text itself; it gets a line break of its own.
    if (!bytes_.empty() && bytes_.back() != '\n' && bytes_.back() != '\r') bytes_.push_back('\n');
    const std::size_t start = bytes_.size();
    bytes_.append(line);
    bytes_.push_back('\n');
    textEnd_ = bytes_.size();
    TakeText();
    AddStart(start);
}

bool ScriptLineList::Available(Scan scan)
{
    switch (scan) {
    case Scan::Portable:
        return true;
#ifdef KIRUNE_X86_64_VECTORS
    case Scan::Sse2:
        return true;
    case Scan::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
    default:
        return false;
    }
}

void ScriptLineList::FindLines(std::size_t size, Scan scan)
{
    assert(Available(scan) && "line scan not available on this processor");
    // One pass over the bytes. The first line starts at 0; room is had for a line every eight
    // bytes at first, and pages that are never written cost nothing.
    wide_ = std::uint64_t{size} > kNarrowLimit;
    StartBuffer buffer;
    std::size_t end = 0;
    if (wide_) {
        Room<std::uint64_t>(buffer, size / 8 + 1)[buffer.count++] = 0;
        end = ScanWith<std::uint64_t>(scan, text_, size, buffer);
    } else {
        Room<std::uint32_t>(buffer, size / 8 + 1)[buffer.count++] = 0;
        end = ScanWith<std::uint32_t>(scan, text_, size, buffer);
    }
    starts_ = buffer.memory;
    startCapacity_ = buffer.capacity;
    lineCount_ = buffer.count;
    textEnd_ = end;
    // A line break at the very end adds no empty line, and an empty text has none.
    if (Start(lineCount_ - 1) == end) --lineCount_;
    // What is left over goes back.
    const std::size_t width = wide_ ? sizeof(std::uint64_t) : sizeof(std::uint32_t);
    if (startCapacity_ > lineCount_ + 64) {
        if (void* shrunk = std::realloc(starts_, (lineCount_ + 1) * width)) {
            starts_ = shrunk;
            startCapacity_ = lineCount_ + 1;
        }
    }
}

ScriptLineList ScriptLineList::Split(std::string bytes, Scan scan)
{
    ScriptLineList list;
    list.bytes_ = std::move(bytes);
    list.TakeText();
    list.FindLines(list.bytes_.size(), scan);
    return list;
}

ScriptLineList ScriptLineList::Split(std::string bytes)
{
    return Split(std::move(bytes), FastestScan());
}

ScriptLineList ScriptLineList::Split(HeldFile file)
{
    ScriptLineList list;
    list.file_ = std::move(file);
    list.TakeText();
    list.FindLines(list.file_.Size(), FastestScan());
    return list;
}

bool operator==(const ScriptLineList& a, const ScriptLineList& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool operator==(const ScriptLineList& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace kirune
