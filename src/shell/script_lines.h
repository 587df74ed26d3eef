// The loaded script: its bytes in one buffer, as read, and where each line starts in it. A script
// of millions of lines takes little more memory than its file, and a line is read in place. A
// script loaded from a file keeps the file's bytes as the system holds them (platform/held_file.h).
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_file.h"

namespace kirune {

class ScriptLineList {
public:
    ScriptLineList() = default;
    ScriptLineList(ScriptLineList&& other) noexcept;
    ScriptLineList& operator=(ScriptLineList&& other) noexcept;
    // A copy keeps a copy of the text of its own.
    ScriptLineList(const ScriptLineList& other);
    ScriptLineList& operator=(const ScriptLineList& other);
    ~ScriptLineList();

    std::size_t size() const { return lineCount_; }
    bool empty() const { return lineCount_ == 0; }
    // The line at index, without its line break; valid as long as the list lives unchanged.
    std::string_view operator[](std::size_t index) const;

    // Appends a line; it must hold no CR, no LF and no NUL.
    void push_back(std::string_view line);

    // Takes the bytes of a whole file and finds its lines: CR, LF and CR LF each end a line; a
    // NUL byte ends the text; a line break at the very end adds no empty line.
    static ScriptLineList Split(std::string bytes);
    static ScriptLineList Split(HeldFile file);

    // The ways of finding the line breaks, all giving the same lines: eight bytes at a time in
    // plain code, or 64 at a time with the vector instructions of x86-64 processors (SSE2, which
    // all have, or AVX2). Split takes the fastest the processor has; the others are for tests.
    enum class Scan { Portable, Sse2, Avx2 };
    static bool Available(Scan scan);
    static ScriptLineList Split(std::string bytes, Scan scan);

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const ScriptLineList* list, std::size_t index) : list_(list), index_(index) {}
        std::string_view operator*() const { return (*list_)[index_]; }
        std::string_view operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
        const_iterator& operator++() { ++index_; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
        const_iterator& operator--() { --index_; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --index_; return old; }
        const_iterator& operator+=(difference_type n) { index_ += static_cast<std::size_t>(n); return *this; }
        const_iterator& operator-=(difference_type n) { index_ -= static_cast<std::size_t>(n); return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const ScriptLineList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, lineCount_}; }

    friend bool operator==(const ScriptLineList& a, const ScriptLineList& b);
    // Compares line by line with a plain list of texts.
    friend bool operator==(const ScriptLineList& a, const std::vector<std::string>& b);

private:
    std::size_t Start(std::size_t index) const
    {
        return wide_ ? static_cast<const std::uint64_t*>(starts_)[index] : static_cast<const std::uint32_t*>(starts_)[index];
    }
    void AddStart(std::size_t start);
    void FindLines(std::size_t size, Scan scan);
    void TakeText() { text_ = file_.Data() != nullptr ? file_.Data() : bytes_.data(); }

    // The text as read, in bytes_ or, loaded from a file, in file_; the lines keep their line
    // breaks in it, and whatever follows a NUL stays unread behind textEnd_.
    std::string bytes_;
    HeldFile file_;
    const char* text_ = nullptr;
    std::size_t textEnd_ = 0;
    std::size_t lineCount_ = 0;
    // Where each line starts: four bytes a line, or eight (wide_) for a text past 4 GiB, in
    // memory from malloc that grows by realloc, which moves the pages of a large block rather
    // than its bytes. A line ends where the next one starts (or at textEnd_), less the CR, LF or
    // CR LF that ended it.
    void* starts_ = nullptr;
    std::size_t startCapacity_ = 0;
    bool wide_ = false;
};

}  // namespace kirune
