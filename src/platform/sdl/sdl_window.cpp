// The SDL window: creation, scale, fullscreen and the scaled picture on its surface.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../../../resources/icon.h"
#include "platform/backend.h"
#include "platform/sdl/x_resources.h"

namespace kirune {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace

SdlWindow::SdlWindow(int width, int height, const std::string& utf8Caption, std::optional<int> scale)
    : window_(SDL_CreateWindow(utf8Caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_HIDDEN)),
      width_(width),
      height_(height)
{
    if (!window_) throw WindowUnavailable(std::string("cannot create the window: ") + SDL_GetError());
    // A fixed frame: no resizing and no maximizing.
    SDL_SetWindowMinimumSize(window_.get(), width, height);
    SDL_SetWindowMaximumSize(window_.get(), width, height);
    SetIcon();
    const int start = std::min(StartingScale(scale), LargestWindowScale());
    if (start != 1) SetWindowScale(start, nullptr);
}

void SdlWindow::Show()
{
    SDL_ShowWindow(window_.get());
}

bool SdlWindow::Shown() const
{
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_SHOWN) != 0;
}

void SdlWindow::SetCaption(const std::string& utf8Caption)
{
    SDL_SetWindowTitle(window_.get(), utf8Caption.c_str());
}

void SdlWindow::SetIcon()
{
    std::array<std::uint32_t, kIconSize * kIconSize> pixels = IconPixels();
    SurfacePtr icon(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888));
    if (icon) SDL_SetWindowIcon(window_.get(), icon.get());
}

// The scale to open at: as asked, else from the display's dots per inch as the desktop sets them
// (Xft.dpi), else as SDL reports them.
int SdlWindow::StartingScale(std::optional<int> scale) const
{
    if (scale) return *scale;
    if (const std::optional<double> dpi = XftDpiOf(window_.get())) return ScaleForDpi(*dpi);
    float dpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_.get()), &dpi, nullptr, nullptr) == 0 && dpi > 0) return ScaleForDpi(dpi);
    return 1;
}

// The largest scale at which the window, frame included, fits the screen's usable area.
int SdlWindow::LargestWindowScale() const
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window_.get()), 0), &usable) != 0) return kMaxScale;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) != 0) {
        // Not known before the window is shown: room for a usual title bar and borders.
        top = 32;
        left = right = bottom = 4;
    }
    return LargestScaleFitting(width_, height_, usable.w - left - right, usable.h - top - bottom);
}

void SdlWindow::StepScale(int step, const TBitmap& picture)
{
    if (fullscreen_) return;
    const int scale = std::clamp(windowScale_ + step, 1, std::max(LargestWindowScale(), windowScale_));
    if (scale != windowScale_) SetWindowScale(scale, &picture);
}

// The window's client area becomes the picture at `scale`, still fixed in size, and is centred on
// its display again; the picture is drawn anew when there is one.
void SdlWindow::SetWindowScale(int scale, const TBitmap* picture)
{
    const int width = width_ * scale;
    const int height = height_ * scale;
    // The minimum may never exceed the maximum, on the way up or down.
    if (scale > windowScale_) {
        SDL_SetWindowMaximumSize(window_.get(), width, height);
        SDL_SetWindowMinimumSize(window_.get(), width, height);
    } else {
        SDL_SetWindowMinimumSize(window_.get(), width, height);
        SDL_SetWindowMaximumSize(window_.get(), width, height);
    }
    windowScale_ = scale;
    SDL_SetWindowSize(window_.get(), width, height);
    const int display = std::max(SDL_GetWindowDisplayIndex(window_.get()), 0);
    SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    if (picture != nullptr) Relayout(*picture);
}

void SdlWindow::ToggleFullscreen(const TBitmap& picture)
{
    fullscreen_ = !fullscreen_;
    if (SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) fullscreen_ = !fullscreen_;
    Relayout(picture);
}

// The picture is placed for the window's present size: at the chosen scale in a window, at the
// largest that fits in fullscreen, centred; the rest is black.
void SdlWindow::Relayout(const TBitmap& picture)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) return;
    const int scale = fullscreen_ ? LargestScaleFitting(width_, height_, surface->w, surface->h) : windowScale_;
    placement_ = CentredIn(width_, height_, surface->w, surface->h, scale);
    const TRect shown = placement_.ToWindow(Bounds());
    if (shown.Left > 0 || shown.Top > 0 || shown.Right < surface->w || shown.Bottom < surface->h)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    ShowArea(picture, Bounds(), false);
    SDL_UpdateWindowSurface(window_.get());
}

void SdlWindow::ShowArea(const TBitmap& picture, TRect area, bool update)
{
    // After a size change the old surface is invalid; this call makes the new one.
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) return;
    const TRect target = Intersection(placement_.ToWindow(Intersection(area, Bounds())), {0, 0, surface->w, surface->h});
    if (target.IsEmpty()) return;
    if (surface->format->BytesPerPixel == 4) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        WritePixels(picture, surface, target, target.Left, target.Top);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        // Any other layout: through a surface of a known one, converted by SDL's blit.
        SurfacePtr staging(SDL_CreateRGBSurfaceWithFormat(0, target.Width(), target.Height(), 32, SDL_PIXELFORMAT_XRGB8888));
        if (!staging) return;
        WritePixels(picture, staging.get(), target, 0, 0);
        SDL_Rect destination{target.Left, target.Top, target.Width(), target.Height()};
        SDL_BlitSurface(staging.get(), nullptr, surface, &destination);
    }
    if (!update) return;
    const SDL_Rect rect{target.Left, target.Top, target.Width(), target.Height()};
    SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
}

// The window pixels `target` of the scaled picture into a 32-bit surface, starting at (x0, y0) of
// it. A row of window pixels is made once per picture row and copied for the other rows of its
// blocks.
void SdlWindow::WritePixels(const TBitmap& picture, SDL_Surface* surface, const TRect& target, int x0, int y0) const
{
    const Uint32 white = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF);
    const Uint32 black = SDL_MapRGB(surface->format, 0x00, 0x00, 0x00);
    const int scale = placement_.Scale;
    const std::size_t rowBytes = static_cast<std::size_t>(target.Width()) * sizeof(Uint32);
    const Uint32* made = nullptr;
    int madeFor = -1;
    for (int y = target.Top; y < target.Bottom; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y - target.Top + y0) * surface->pitch) + x0;
        const int pictureY = (y - placement_.OffsetY) / scale;
        if (pictureY == madeFor && made != nullptr) {
            std::memcpy(row, made, rowBytes);
            continue;
        }
        for (int x = target.Left; x < target.Right; ++x) row[x - target.Left] = picture.Pixel((x - placement_.OffsetX) / scale, pictureY) == clWhite ? white : black;
        made = row;
        madeFor = pictureY;
    }
}

}  // namespace kirune
