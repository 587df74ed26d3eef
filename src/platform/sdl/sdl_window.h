// The SDL window: its creation, the picture's scale and fullscreen, and the writing of the
// picture to the window's surface, each pixel a block of the scale's size.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics.h"
#include "platform/picture_scale.h"

namespace kirune {

class SdlWindow {
public:
    // A hidden window whose client area is width x height at the starting scale: `scale` when
    // given, else the display's dots per inch decide; never larger than fits the screen. Throws
    // WindowUnavailable when SDL cannot make it.
    SdlWindow(int width, int height, const std::string& utf8Caption, std::optional<int> scale);

    void Show();
    bool Shown() const;
    void SetCaption(const std::string& utf8Caption);
    SDL_Window* Handle() const { return window_.get(); }

    // Where the picture sits in the window now.
    const PictureScale& Placement() const { return placement_; }

    // Writes `area` of the picture to the window and shows it unless told not to.
    void ShowArea(const TBitmap& picture, TRect area, bool update = true);
    // Places the picture for the window's present size and draws it whole.
    void Relayout(const TBitmap& picture);
    // One step of scale, within what fits the screen; nothing in fullscreen, where the picture
    // is already as large as it can be.
    void StepScale(int step, const TBitmap& picture);
    void ToggleFullscreen(const TBitmap& picture);

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };

    int StartingScale(std::optional<int> scale) const;
    int LargestWindowScale() const;
    void SetWindowScale(int scale, const TBitmap* picture);
    void SetIcon();
    void WritePixels(const TBitmap& picture, SDL_Surface* surface, const TRect& target, int x0, int y0) const;
    TRect Bounds() const { return {0, 0, width_, height_}; }

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    int width_;
    int height_;
    int windowScale_ = 1;  // the picture's scale in a window
    bool fullscreen_ = false;
    PictureScale placement_;
};

}  // namespace kirune
