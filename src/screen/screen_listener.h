// What reaches the grid, told to whoever listens: transcripts, readers' logs, speech, terminals.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kirune {

// Told of what reaches the grid: each printed byte, each line break, each clear; and of the
// input field opening after its prompt and closing with the answer about to be echoed.
class ScreenListener {
public:
    virtual ~ScreenListener() = default;
    virtual void BytePrinted(char) {}
    virtual void LineBroken() {}
    virtual void ScreenCleared() {}
    virtual void FieldOpened() {}
    // The answer (code page 932) is printed next, then a line break ends its row.
    virtual void FieldClosed(const std::string& /*answer*/) {}
};

// Several listeners as one, called in the order they were added. The grid calls one listener
// through one pointer, so that nothing listening costs one test per byte; this sits behind that
// pointer only when more than one listens.
class ScreenFanOut : public ScreenListener {
public:
    void Add(ScreenListener& listener) { listeners_.push_back(&listener); }
    void Remove(ScreenListener& listener);
    std::size_t Size() const { return listeners_.size(); }
    ScreenListener* Only() const { return listeners_.size() == 1 ? listeners_.front() : nullptr; }

    void BytePrinted(char c) override
    {
        for (ScreenListener* listener : listeners_) listener->BytePrinted(c);
    }
    void LineBroken() override
    {
        for (ScreenListener* listener : listeners_) listener->LineBroken();
    }
    void ScreenCleared() override
    {
        for (ScreenListener* listener : listeners_) listener->ScreenCleared();
    }
    void FieldOpened() override
    {
        for (ScreenListener* listener : listeners_) listener->FieldOpened();
    }
    void FieldClosed(const std::string& answer) override
    {
        for (ScreenListener* listener : listeners_) listener->FieldClosed(answer);
    }

private:
    std::vector<ScreenListener*> listeners_;
};

}  // namespace kirune
