// The grid's output as a reader follows it: whole rows, the question, the echo, the clears.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/rows.h"

#include <algorithm>

#include "platform/encoding.h"
#include "text/text.h"

namespace kirune {

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void ScreenFanOut::Remove(ScreenListener& listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

bool HoldsText(const std::string& row)
{
    return !TrimBlanks(row).empty();
}

void RowListener::BytePrinted(char c)
{
    const bool answer = echoing_ && echoLeft_ > 0;
    if (answer) --echoLeft_;
    row_ += c;
    clearTold_ = false;
    RowByte(c, answer);
}

void RowListener::CompleteRow()
{
    const bool answer = echoing_;
    // The answer's echo ends at the first line break after its last byte; a wrap inside the
    // answer leaves it going on.
    if (echoing_ && echoLeft_ == 0) echoing_ = false;
    if (HoldsText(row_) && !answer) lastTextRow_ = row_;
    RowCompleted(row_, answer);
    row_.clear();
}

void RowListener::LineBroken()
{
    CompleteRow();
}

void RowListener::ScreenCleared()
{
    if (!row_.empty()) CompleteRow();
    lastTextRow_.clear();
    if (clearTold_) return;
    clearTold_ = true;
    RowsCleared();
}

void RowListener::FieldOpened()
{
    // The prompt is the last byte printed; whatever stands before it on its row is the question.
    std::string before = row_;
    if (!before.empty() && before.back() == '?') before.pop_back();
    question_ = HoldsText(before) ? TrimBlanks(before) : TrimBlanks(lastTextRow_);
    QuestionAsked();
}

void RowListener::FieldClosed(const std::string& answer)
{
    echoing_ = true;
    echoLeft_ = answer.size();
}

std::string Cp932Stream::Feed(unsigned char b)
{
    std::string out;
    if (pendingLead_ >= 0) {
        const std::string pair{static_cast<char>(pendingLead_), static_cast<char>(b)};
        pendingLead_ = -1;
        const std::string text = Cp932ToUtf8(pair);
        // No character converts to U+FFFD, so a leading one means the pair is not a character.
        if (text.compare(0, kReplacement.size(), kReplacement) != 0) return text;
        out = kReplacement;
    }
    if (IsLeadByte(b)) pendingLead_ = b;
    else out += Cp932ToUtf8(std::string(1, static_cast<char>(b)));
    return out;
}

std::string Cp932Stream::Flush()
{
    if (pendingLead_ < 0) return {};
    pendingLead_ = -1;
    return kReplacement;
}

}  // namespace kirune
