// The loaded script: its bytes in one buffer, as read, and where each line starts in it. A script
// of millions of lines takes little more memory than its file, and a line is read in place.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kirune {

class ScriptLineList {
public:
    ScriptLineList() = default;

    std::size_t size() const { return lineCount_; }
    bool empty() const { return lineCount_ == 0; }
    // The line at index, without its line break; valid as long as the list lives unchanged.
    std::string_view operator[](std::size_t index) const;

    // Appends a line; it must hold no CR, no LF and no NUL.
    void push_back(std::string_view line);

    // Takes the bytes of a whole file and finds its lines: CR, LF and CR LF each end a line; a
    // NUL byte ends the text; a line break at the very end adds no empty line.
    static ScriptLineList Split(std::string bytes);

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
    std::size_t Start(std::size_t index) const { return wideStarts_.empty() ? starts_[index] : wideStarts_[index]; }
    void AddStart(std::size_t start);

    // The text as read; the lines keep their line breaks in it, and whatever follows a NUL stays
    // unread behind textEnd_.
    std::string bytes_;
    std::size_t textEnd_ = 0;
    std::size_t lineCount_ = 0;
    // Where each line starts: four bytes a line, or eight for a text past 4 GiB. A line ends where
    // the next one starts (or at textEnd_), less the CR, LF or CR LF that ended it.
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint64_t> wideStarts_;
};

}  // namespace kirune
