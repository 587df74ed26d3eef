// What a window shows when the platform draws the input field: the client picture with the open
// field over it. Written once for every backend that draws the field itself; each shows the
// areas this hands back in its own way.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/graphics.h"

namespace kirune {

class TEdit;

class FieldOverlay {
public:
    enum class Caret { Hidden, WhenFocused };

    explicit FieldOverlay(Caret caret) : caret_(caret) {}

    // The window's picture starts black, at the client's size.
    void Open(int width, int height);
    // The client picture changed inside `changed`. Returns the area of Picture() made again.
    TRect Present(const TBitmap& client, const TRect& changed);
    // The field moved, opened, closed or was edited. Returns the area of Picture() made again.
    TRect FieldChanged(const TEdit& field);
    // The whole picture made again, as after the window was uncovered.
    TRect Refresh() { return Compose(Bounds()); }

    const TBitmap& Picture() const { return composite_; }
    TRect Bounds() const { return {0, 0, composite_.Width(), composite_.Height()}; }

private:
    TRect Compose(TRect area);

    Caret caret_;
    const TBitmap* client_ = nullptr;  // the client picture last presented
    const TEdit* field_ = nullptr;
    TRect fieldRect_;                  // where the field is drawn; empty while hidden
    TBitmap composite_;
};

// The picture with the field drawn over it while it is shown (no caret).
TBitmap WithField(const TBitmap& picture, const TEdit* field);

}  // namespace kirune
