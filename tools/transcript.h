// The transcript: what appears on the grid, as UTF-8 text, row by row.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

#include "shell/form1.h"

namespace kirune::run {

// Each line break ends the current row ("\n"); a clear screen ends a non-empty row, then writes
// a line holding only a form feed. Bytes convert from code page 932; a byte that starts no
// character becomes U+FFFD and conversion goes on with the next byte, so a lead byte at the end
// of a row, or one with no assigned pair, gives U+FFFD.
class TranscriptWriter : public ScreenListener {
public:
    // Whole rows are converted and written at their ends; `live` writes each character as soon
    // as it is complete and flushes at once, for a run watched as it plays.
    TranscriptWriter(std::FILE* out, bool live) : out_(out), live_(live) {}

    void BytePrinted(char c) override;
    void LineBroken() override;
    void ScreenCleared() override;
    // Ends a non-empty current row at the end of the run.
    void Finish();
    // The player is about to echo `cp932`, an answer that the terminal has shown already as it
    // was typed, with the line break of its Enter: those bytes and the line break that ends the
    // echo are left out. Leaving out stops at the first byte that differs from the answer.
    void SkipEcho(std::string cp932);

private:
    void EndRow();
    void Write(const std::string& utf8);
    void WriteByteLive(unsigned char b);

    std::FILE* out_;
    bool live_;
    std::string row_;        // the current row's bytes, when not live
    bool rowEmpty_ = true;
    int pendingLead_ = -1;   // live: a lead byte waiting for its trail
    std::string echo_;       // the answer being echoed, while its echo is left out
    std::size_t echoed_ = 0; // how much of it has been printed
    bool skipping_ = false;
};

}  // namespace kirune::run
