// The grid's output as a reader follows it: whole rows, the question an open field asks, the
// answer's echo told apart, and clears; plus code page 932 decoded as bytes arrive.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "screen/screen_listener.h"

namespace kirune {

// A row is complete at its line break, or at a clear when it holds anything. Rows are code page
// 932 bytes; a listener converts them at its own edge.
class RowListener : public ScreenListener {
public:
    void BytePrinted(char c) override;
    void LineBroken() override;
    void ScreenCleared() override;
    void FieldOpened() override;
    void FieldClosed(const std::string& answer) override;

    // What the open field asks: the text before the prompt on the prompt's row, or else the last
    // completed row that held text since the screen was last cleared (empty when there is none).
    const std::string& Question() const { return question_; }
    // The row being printed, so far.
    const std::string& CurrentRow() const { return row_; }

protected:
    // Each byte as it is printed; `answer` is true for the bytes that echo the reader's answer.
    virtual void RowByte(char /*c*/, bool /*answer*/) {}
    // A completed row, blank ones included. `answer` is true for the rows that the answer's echo
    // ends (the prompt's row, with the answer after the prompt).
    virtual void RowCompleted(const std::string& /*row*/, bool /*answer*/) {}
    // The screen was cleared; clears with nothing printed between them are told once.
    virtual void RowsCleared() {}
    // The field opened and asks Question().
    virtual void QuestionAsked() {}

private:
    void CompleteRow();

    std::string row_;
    std::string lastTextRow_;
    std::string question_;
    std::size_t echoLeft_ = 0;  // answer bytes still to be printed
    bool echoing_ = false;      // from the field's closing to the line break after its answer
    bool clearTold_ = false;
};

// Code page 932 bytes in, UTF-8 out as soon as each character is complete. A lead byte whose
// pair is no character stands for U+FFFD, and the byte after it is read on its own.
class Cp932Stream {
public:
    std::string Feed(unsigned char b);
    // Ends a character left open (U+FFFD), as at the end of a row.
    std::string Flush();

private:
    int pendingLead_ = -1;
};

// True when the row holds something besides blanks.
bool HoldsText(const std::string& row);

}  // namespace kirune
