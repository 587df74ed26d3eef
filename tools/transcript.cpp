// The transcript: what appears on the grid, as UTF-8 text, row by row.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript.h"

#include "platform/encoding.h"
#include "text/text.h"

namespace kirune::run {

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void TranscriptWriter::SkipEcho(std::string cp932)
{
    echo_ = std::move(cp932);
    echoed_ = 0;
    skipping_ = true;
}

void TranscriptWriter::BytePrinted(char c)
{
    if (skipping_) {
        if (echoed_ < echo_.size() && echo_[echoed_] == c) {
            ++echoed_;
            return;
        }
        skipping_ = false;
    }
    rowEmpty_ = false;
    if (live_) {
        WriteByteLive(static_cast<unsigned char>(c));
        std::fflush(out_);
    } else {
        row_ += c;
    }
}

void TranscriptWriter::WriteByteLive(unsigned char b)
{
    if (pendingLead_ >= 0) {
        const std::string pair{static_cast<char>(pendingLead_), static_cast<char>(b)};
        pendingLead_ = -1;
        const std::string text = Cp932ToUtf8(pair);
        // No character converts to U+FFFD, so a leading one means the pair is not a character:
        // the lead byte stands alone and the next byte is read on its own.
        if (text.compare(0, kReplacement.size(), kReplacement) != 0) {
            Write(text);
            return;
        }
        Write(kReplacement);
    }
    // Characters are cut as the converter reads them: as code page 932.
    if (IsLeadByte(b, CodePage::Japanese932)) {
        pendingLead_ = b;
    } else {
        Write(Cp932ToUtf8(std::string(1, static_cast<char>(b))));
    }
}

void TranscriptWriter::EndRow()
{
    if (live_) {
        if (pendingLead_ >= 0) Write(kReplacement);
        pendingLead_ = -1;
    } else {
        Write(Cp932ToUtf8(row_));
        row_.clear();
    }
    Write("\n");
    rowEmpty_ = true;
    if (live_) std::fflush(out_);
}

void TranscriptWriter::LineBroken()
{
    if (skipping_) {
        // A break inside the echo is the grid's wrap of a long answer; the one after it is the
        // Enter's, which the terminal has shown: the terminal's row has ended either way.
        if (echoed_ == echo_.size()) skipping_ = false;
        rowEmpty_ = true;
        pendingLead_ = -1;
        return;
    }
    EndRow();
}

void TranscriptWriter::ScreenCleared()
{
    skipping_ = false;
    if (!rowEmpty_) EndRow();
    Write("\f\n");
    if (live_) std::fflush(out_);
}

void TranscriptWriter::Finish()
{
    if (!rowEmpty_) EndRow();
    std::fflush(out_);
}

void TranscriptWriter::Write(const std::string& utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
}

}  // namespace kirune::run
