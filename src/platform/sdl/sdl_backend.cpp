// The real window through SDL2: the window surface shows the client picture with the open input
// field over it, at an integer scale (Ctrl+Plus, Ctrl+Minus; F11 for fullscreen, centred on
// black); keys, typed text and the input method's composition go to that field.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "../../../resources/icon.h"
#include "platform/controls.h"
#include "platform/encoding.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/picture_scale.h"
#include "platform/sdl/x_error_filter.h"
#include "platform/sdl/x_resources.h"

namespace kirune {

namespace {

// The monotonic clock, in nanoseconds; the tick count is its whole milliseconds.
std::uint64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

namespace {

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL's video subsystem, for as long as the backend lives.
class VideoSubsystem {
public:
    VideoSubsystem()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::string reason = SDL_GetError();
            if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
                reason = "DISPLAY=" + std::string(display) + ": " + reason;
            SDL_Quit();
            throw DisplayUnavailable("cannot open a display (" + reason + ")");
        }
    }
    ~VideoSubsystem() { SDL_Quit(); }
    VideoSubsystem(const VideoSubsystem&) = delete;
    VideoSubsystem& operator=(const VideoSubsystem&) = delete;
};

// SDL picks a driver that shows nothing when no display can be reached; running on it is only
// right when the user asked for it by name.
bool DriverShowsNothing(const char* driver)
{
    if (driver == nullptr) return true;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    return requested == nullptr || std::string(requested).find(name) == std::string::npos;
}

constexpr const char* kNoDisplay = "cannot open a display (is DISPLAY set?)";

bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsReturn(SDL_Keycode key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// The key codes the program sees: Enter is 13 for both Enter keys, letters are 'A'..'Z', digits
// '0'..'9', a fixed small number for each of the common editing and control keys, and any other
// key 0x100 plus its scancode.
std::uint16_t KeyCode(const SDL_Keysym& keysym)
{
    const SDL_Keycode key = keysym.sym;
    if (IsReturn(key)) return kKeyReturn;
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint16_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint16_t>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<std::uint16_t>(112 + (key - SDLK_F1));
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return static_cast<std::uint16_t>(0x100 + (keysym.scancode & 0x1FF));
    }
}

TShiftState ShiftOf(std::uint16_t mod)
{
    TShiftState shift = 0;
    if (mod & KMOD_SHIFT) shift |= ssShift;
    if (mod & KMOD_CTRL) shift |= ssCtrl;
    if (mod & KMOD_ALT) shift |= ssAlt;
    return shift;
}

// Keys of the window itself, never seen by the program: the picture's scale and fullscreen.
enum class ViewKey { None, Larger, Smaller, Fullscreen };

ViewKey ViewKeyOf(const SDL_Keysym& keysym)
{
    const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
    const bool alt = (keysym.mod & (KMOD_ALT | KMOD_GUI)) != 0;
    if (keysym.sym == SDLK_F11 && !ctrl && !alt) return ViewKey::Fullscreen;
    if (!ctrl || alt) return ViewKey::None;
    switch (keysym.sym) {
    // Plus is Shift+= on US keyboards and Shift+; on Japanese ones; the unshifted key counts too.
    case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: return ViewKey::Larger;
    case SDLK_SEMICOLON: return (keysym.mod & KMOD_SHIFT) != 0 ? ViewKey::Larger : ViewKey::None;
    case SDLK_MINUS: case SDLK_KP_MINUS: return ViewKey::Smaller;
    default: return ViewKey::None;
    }
}

class SdlBackend : public Backend {
public:
    explicit SdlBackend(std::optional<int> scale) : requestedScale_(scale)
    {
        if (DriverShowsNothing(SDL_GetCurrentVideoDriver())) throw DisplayUnavailable(kNoDisplay);
        // Text input is switched on only while the field is open.
        SDL_StopTextInput();
        // The mouse means nothing to the player; ignored events do not wake the loop either.
        for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
            SDL_EventState(type, SDL_IGNORE);
        // Files dropped onto the window are offered to the program.
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    }

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000); }

    std::optional<Event> PollEvent() override
    {
        if (!pending_.empty()) {
            Event event = std::move(pending_.front());
            pending_.pop_front();
            return event;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            if (std::optional<Event> translated = Translate(event)) return translated;
        }
        return std::nullopt;
    }

    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override
    {
        if (!pending_.empty()) return true;
        if (timeoutMs) {
            // The deadline is the moment the tick count reaches now + timeout, on a millisecond
            // boundary of the clock: wait whole milliseconds for events, then sleep the part of
            // a millisecond that is left, so that a pause ends as soon after it as the system
            // allows instead of up to a millisecond late.
            const std::uint64_t now = MonotonicNanoseconds();
            const std::uint64_t deadline = (now / 1000000 + *timeoutMs) * 1000000;
            const std::uint64_t wholeMs = (deadline - now) / 1000000;
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::uint64_t>(wholeMs, INT_MAX))) == 1) return true;
            const std::uint64_t after = MonotonicNanoseconds();
            if (after < deadline) {
                timespec until{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
                }
            }
        } else {
            SDL_WaitEvent(nullptr);
        }
        return true;
    }

    std::string ModuleFileName() override { return ExecutablePath(); }

    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override
    {
        width_ = clientWidth;
        height_ = clientHeight;
        window_.reset(SDL_CreateWindow(Cp932ToUtf8(caption).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       clientWidth, clientHeight, SDL_WINDOW_HIDDEN));
        if (!window_) {
            // The platform layer has no way to report this, and there is no window to show a box
            // for: say so and stop, as when there is no display.
            std::fprintf(stderr, "kirune: cannot create the window: %s\n", SDL_GetError());
            SDL_Quit();
            std::exit(1);
        }
        // A fixed frame: no resizing and no maximizing.
        SDL_SetWindowMinimumSize(window_.get(), clientWidth, clientHeight);
        SDL_SetWindowMaximumSize(window_.get(), clientWidth, clientHeight);
        SetIcon();
        composite_ = TBitmap(clientWidth, clientHeight);
        composite_.Fill({0, 0, clientWidth, clientHeight}, clBlack);
        const int scale = std::min(StartingScale(), LargestWindowScale());
        if (scale != 1) SetWindowScale(scale);
    }

    void ShowWindow() override
    {
        if (!window_) return;
        SDL_ShowWindow(window_.get());
        Relayout();
        pending_.push_back(Event{EventKind::Expose, 0, 0, {}});
    }

    void SetCaption(const std::string& caption) override
    {
        if (window_) SDL_SetWindowTitle(window_.get(), Cp932ToUtf8(caption).c_str());
    }

    void Present(const TBitmap& client, const TRect& changed) override
    {
        picture_ = &client;
        Compose(changed);
    }

    void FieldChanged(TEdit& field) override
    {
        // The field is a component of the form, which the program changes through this very
        // pointer; the backend edits it the same way on the user's keys.
        field_ = &field;
        const bool visible = field.Visible();
        if (fieldWasVisible_ && !visible) pending_.push_back(Event{EventKind::Expose, 0, 0, {}});
        fieldWasVisible_ = visible;
        UpdateTextInput();

        const TRect now = visible ? Intersection(field.BoundsRect(), Bounds()) : TRect{};
        const TRect dirty = Union(fieldRect_, now);
        fieldRect_ = now;
        Compose(dirty);
    }

    std::optional<bool> ImeOpenStatus() override { return composing_; }

    void ShowErrorBox(const std::string& caption, const std::string& message) override
    {
        const std::string utf8Caption = Cp932ToUtf8(caption);
        const std::string utf8Message = Cp932ToUtf8(message);
        SDL_Window* parent = window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_SHOWN) ? window_.get() : nullptr;
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Caption.c_str(), utf8Message.c_str(), parent) != 0)
            std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Message.c_str());
    }

    bool WatchFile(const std::string& path) override
    {
        // The watching thread wakes the loop with an event of our own; SDL_PushEvent may be
        // called from any thread.
        if (fileChangedEvent_ == 0) fileChangedEvent_ = SDL_RegisterEvents(1);
        if (fileChangedEvent_ == static_cast<Uint32>(-1)) return false;
        watchedPath_ = path;
        const Uint32 type = fileChangedEvent_;
        try {
            fileWatch_ = std::make_unique<FileWatch>(path, [type] {
                SDL_Event event{};
                event.type = type;
                SDL_PushEvent(&event);
            });
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

private:
    // The state of one Enter key between its press and its release.
    struct EnterKey {
        bool Pressed = false;
        bool Confirming = false;  // a composition was in progress at the press (or a repeat)
    };

    TRect Bounds() const { return {0, 0, width_, height_}; }

    bool FieldOpen() const { return field_ != nullptr && field_->Visible() && field_->Focused(); }

    std::optional<Event> Translate(SDL_Event& event)
    {
        if (fileChangedEvent_ != 0 && event.type == fileChangedEvent_) return Event{EventKind::FileChanged, 0, 0, watchedPath_};
        switch (event.type) {
        case SDL_QUIT:
            return Event{EventKind::CloseRequest, 0, 0, {}};
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                return Event{EventKind::CloseRequest, 0, 0, {}};
            case SDL_WINDOWEVENT_EXPOSED:
                Relayout();
                return Event{EventKind::Expose, 0, 0, {}};
            case SDL_WINDOWEVENT_FOCUS_LOST:
                KeepCompositionOnFocusLoss();
                return std::nullopt;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // The old window surface is gone; the next one gets the whole picture, placed
                // for the new size.
                Relayout();
                return std::nullopt;
            default:
                return std::nullopt;
            }
        case SDL_KEYDOWN:
            textAfterViewKey_ = false;
            if (ViewKeyDown(event.key)) {
                textAfterViewKey_ = true;
                return std::nullopt;
            }
            KeyDown(event.key);
            return std::nullopt;
        case SDL_KEYUP:
            textAfterViewKey_ = false;
            if (viewKeys_.erase(event.key.keysym.scancode) != 0) return std::nullopt;
            return KeyUp(event.key);
        case SDL_TEXTINPUT:
            // Text that a view key would type (the '=' of Ctrl+=) is not the field's.
            if (textAfterViewKey_) return std::nullopt;
            TypeText(event.text.text);
            return std::nullopt;
        case SDL_DROPFILE: {
            const std::string path = event.drop.file != nullptr ? event.drop.file : "";
            SDL_free(event.drop.file);
            if (path.empty()) return std::nullopt;
            return Event{EventKind::DropFile, 0, 0, path};
        }
        case SDL_TEXTEDITING:
            SetComposition(event.edit.text, event.edit.start, event.edit.length);
            return std::nullopt;
        case SDL_TEXTEDITING_EXT: {
            const std::string text = event.editExt.text != nullptr ? event.editExt.text : "";
            SDL_free(event.editExt.text);
            SetComposition(text, event.editExt.start, event.editExt.length);
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    // Text the input method commits, in UTF-8.
    void TypeText(const std::string& utf8)
    {
        // An input method that commits its composition itself when the focus goes sends what the
        // field already took when the focus went.
        const bool taken = !keptOnFocusLoss_.empty() && utf8 == keptOnFocusLoss_;
        keptOnFocusLoss_.clear();
        if (FieldOpen() && !taken) field_->InsertText(Utf8ToCp932(utf8));
    }

    // The input method's text being composed, in UTF-8, empty when the composition has ended;
    // `start` is its cursor in characters (negative: none given), and `length` the length of the
    // clause being converted, which starts there (0 or negative: none).
    void SetComposition(const std::string& utf8, int start, int length)
    {
        const bool open = FieldOpen();
        composing_ = open && !utf8.empty();
        if (!open) return;
        if (composing_) keptOnFocusLoss_.clear();
        const std::string text = Utf8ToCp932(utf8);
        std::size_t cursor = text.size();
        std::size_t clause = 0;
        if (start >= 0) {
            cursor = Cp932SizeOfUtf8Prefix(utf8, static_cast<std::size_t>(start));
            if (length > 0) clause = Cp932SizeOfUtf8Prefix(utf8, static_cast<std::size_t>(start) + static_cast<std::size_t>(length)) - cursor;
        }
        if (text != field_->Composition() || cursor != field_->CompositionCursor() || clause != field_->ClauseLength())
            field_->SetComposition(text, cursor, clause);
    }

    // Input methods drop their composition when the window loses the focus; what the user typed
    // goes into the field as it stands, so nothing is lost and nothing shows that the input method
    // no longer holds.
    void KeepCompositionOnFocusLoss()
    {
        if (!FieldOpen() || field_->Composition().empty()) return;
        keptOnFocusLoss_ = Cp932ToUtf8(field_->Composition());
        composing_ = false;
        field_->CommitComposition();
    }

    void KeyDown(const SDL_KeyboardEvent& key)
    {
        const SDL_Keycode sym = key.keysym.sym;
        if (IsReturn(sym)) {
            EnterKey& enter = EnterKeyOf(sym);
            if (key.repeat == 0) enter = EnterKey{true, composing_};
            else enter.Confirming = enter.Confirming || composing_;
            return;
        }
        keptOnFocusLoss_.clear();
        // Keys that reach us during a composition are the input method's business.
        if (!FieldOpen() || composing_) return;
        const std::uint16_t mod = key.keysym.mod;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        const bool alt = (mod & KMOD_ALT) != 0;
        const bool shift = (mod & KMOD_SHIFT) != 0;
        switch (sym) {
        case SDLK_BACKSPACE: field_->DeleteBackward(); break;
        case SDLK_DELETE: field_->DeleteForward(); break;
        case SDLK_LEFT: field_->MoveLeft(); break;
        case SDLK_RIGHT: field_->MoveRight(); break;
        case SDLK_HOME: field_->MoveHome(); break;
        case SDLK_END: field_->MoveEnd(); break;
        case SDLK_v:
            if (ctrl && !alt) Paste();
            break;
        case SDLK_INSERT:
            if (shift && !ctrl && !alt) Paste();
            break;
        default: break;
        }
    }

    std::optional<Event> KeyUp(const SDL_KeyboardEvent& key)
    {
        const SDL_Keycode sym = key.keysym.sym;
        if (IsReturn(sym)) {
            // The release of an Enter that confirmed a composition is ignored, so confirming never
            // completes an input. A release whose press we never saw went to the input method.
            EnterKey& enter = EnterKeyOf(sym);
            const bool confirming = !enter.Pressed || enter.Confirming;
            enter = EnterKey{};
            if (confirming) return std::nullopt;
        }
        return Event{EventKind::KeyUp, KeyCode(key.keysym), ShiftOf(key.keysym.mod), {}};
    }

    // Handles a key of the window's own; true when it was one. Its release is kept from the
    // program too.
    bool ViewKeyDown(const SDL_KeyboardEvent& key)
    {
        const ViewKey view = ViewKeyOf(key.keysym);
        if (view == ViewKey::None) return false;
        viewKeys_.insert(key.keysym.scancode);
        if (key.repeat != 0 && view == ViewKey::Fullscreen) return true;
        switch (view) {
        case ViewKey::Larger: StepScale(+1); break;
        case ViewKey::Smaller: StepScale(-1); break;
        case ViewKey::Fullscreen: ToggleFullscreen(); break;
        case ViewKey::None: break;
        }
        return true;
    }

    EnterKey& EnterKeyOf(SDL_Keycode sym) { return enterKeys_[sym == SDLK_KP_ENTER ? 1 : 0]; }

    // The clipboard's text up to its first line break, typed into the field.
    void Paste()
    {
        if (!SDL_HasClipboardText()) return;
        char* raw = SDL_GetClipboardText();
        std::string text = raw != nullptr ? raw : "";
        SDL_free(raw);
        text = text.substr(0, text.find_first_of("\r\n"));
        if (!text.empty()) field_->InsertText(Utf8ToCp932(text));
    }

    // A rectangle of the client picture in the window's coordinates, wherever the picture sits
    // and at whatever scale.
    SDL_Rect WindowRect(const TRect& picture) const
    {
        const TRect window = scale_.ToWindow(picture);
        return {window.Left, window.Top, window.Width(), window.Height()};
    }

    // Text input (and with it the input method) is on only while the field is open, and the
    // candidate window goes under the composition's start (or the caret), wherever the field's
    // editing and sideways scroll have moved it.
    void UpdateTextInput()
    {
        if (FieldOpen()) {
            SDL_Rect rect = WindowRect(field_->CompositionRect());
            if (!textInput_ || !SDL_RectEquals(&rect, &inputRect_)) SDL_SetTextInputRect(&rect);
            inputRect_ = rect;
            if (!textInput_) SDL_StartTextInput();
            textInput_ = true;
        } else if (textInput_) {
            SDL_StopTextInput();
            textInput_ = false;
            composing_ = false;
        }
    }

    void SetIcon()
    {
        std::array<std::uint32_t, kIconSize * kIconSize> pixels = IconPixels();
        SurfacePtr icon(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                           SDL_PIXELFORMAT_ARGB8888));
        if (icon) SDL_SetWindowIcon(window_.get(), icon.get());
    }

    // What the window shows in `area` is made again from the client picture and the open field.
    void Compose(TRect area)
    {
        area = Intersection(area, Bounds());
        if (area.IsEmpty() || !window_) return;
        if (picture_ != nullptr) composite_.Copy(area.Left, area.Top, *picture_, area);
        else composite_.Fill(area, clBlack);
        if (!fieldRect_.IsEmpty() && !Intersection(area, fieldRect_).IsEmpty()) {
            DrawEditField(*field_, composite_, field_->Focused());
            area = Union(area, fieldRect_);
        }
        ShowArea(area);
    }

    // The scale to open at: as asked, else KIRUNE_SCALE, else from the display's dots per inch
    // as the desktop sets them (Xft.dpi), else as SDL reports them.
    int StartingScale()
    {
        if (requestedScale_) return *requestedScale_;
        if (const char* text = std::getenv("KIRUNE_SCALE"); text != nullptr && *text != '\0') {
            if (const std::optional<int> scale = ParseScale(text)) return *scale;
            std::fprintf(stderr, "kirune: KIRUNE_SCALE=%s is not a scale from 1 to %d; ignored\n", text, kMaxScale);
        }
        if (const std::optional<double> dpi = XftDpiOf(window_.get())) return ScaleForDpi(*dpi);
        float dpi = 0;
        if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_.get()), &dpi, nullptr, nullptr) == 0 && dpi > 0) return ScaleForDpi(dpi);
        return 1;
    }

    // The largest scale at which the window, frame included, fits the screen's usable area.
    int LargestWindowScale() const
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

    // Ctrl+Plus and Ctrl+Minus: one step, within what fits the screen. In fullscreen the
    // picture is already as large as it can be.
    void StepScale(int step)
    {
        if (fullscreen_) return;
        const int scale = std::clamp(windowScale_ + step, 1, std::max(LargestWindowScale(), windowScale_));
        if (scale != windowScale_) SetWindowScale(scale);
    }

    // The window's client area becomes the picture at `scale`, still fixed in size, and is
    // centred on its display again.
    void SetWindowScale(int scale)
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
        Relayout();
    }

    void ToggleFullscreen()
    {
        fullscreen_ = !fullscreen_;
        if (SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) fullscreen_ = !fullscreen_;
        Relayout();
    }

    // The picture is placed for the window's present size: at the chosen scale in a window, at
    // the largest that fits in fullscreen, centred; the rest is black. Then drawn whole.
    void Relayout()
    {
        if (!window_) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (surface == nullptr) return;
        const int scale = fullscreen_ ? LargestScaleFitting(width_, height_, surface->w, surface->h) : windowScale_;
        scale_ = CentredIn(width_, height_, surface->w, surface->h, scale);
        const TRect picture = scale_.ToWindow(Bounds());
        if (picture.Left > 0 || picture.Top > 0 || picture.Right < surface->w || picture.Bottom < surface->h)
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        ShowArea(Bounds(), false);
        SDL_UpdateWindowSurface(window_.get());
        UpdateTextInput();
    }

    // Writes `area` of the composed picture to the window, each pixel a block of the scale's
    // size, and shows it unless told not to.
    void ShowArea(TRect area, bool update = true)
    {
        if (!window_) return;
        // After a size change the old surface is invalid; this call makes the new one.
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (surface == nullptr) return;
        const TRect target = Intersection(scale_.ToWindow(Intersection(area, Bounds())), {0, 0, surface->w, surface->h});
        if (target.IsEmpty()) return;
        if (surface->format->BytesPerPixel == 4) {
            if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
            WritePixels(surface, target, target.Left, target.Top);
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        } else {
            // Any other layout: through a surface of a known one, converted by SDL's blit.
            SurfacePtr staging(SDL_CreateRGBSurfaceWithFormat(0, target.Width(), target.Height(), 32, SDL_PIXELFORMAT_XRGB8888));
            if (!staging) return;
            WritePixels(staging.get(), target, 0, 0);
            SDL_Rect destination{target.Left, target.Top, target.Width(), target.Height()};
            SDL_BlitSurface(staging.get(), nullptr, surface, &destination);
        }
        if (!update) return;
        const SDL_Rect rect{target.Left, target.Top, target.Width(), target.Height()};
        SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
    }

    // The window pixels `target` of the scaled picture into a 32-bit surface, starting at
    // (x0, y0) of it. A row of window pixels is made once per picture row and copied for the
    // other rows of its blocks.
    void WritePixels(SDL_Surface* surface, const TRect& target, int x0, int y0) const
    {
        const Uint32 white = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF);
        const Uint32 black = SDL_MapRGB(surface->format, 0x00, 0x00, 0x00);
        const int scale = scale_.Scale;
        const std::size_t rowBytes = static_cast<std::size_t>(target.Width()) * sizeof(Uint32);
        const Uint32* made = nullptr;
        int madeFor = -1;
        for (int y = target.Top; y < target.Bottom; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y - target.Top + y0) * surface->pitch) + x0;
            const int pictureY = (y - scale_.OffsetY) / scale;
            if (pictureY == madeFor && made != nullptr) {
                std::memcpy(row, made, rowBytes);
                continue;
            }
            for (int x = target.Left; x < target.Right; ++x) row[x - target.Left] = composite_.Pixel((x - scale_.OffsetX) / scale, pictureY) == clWhite ? white : black;
            made = row;
            madeFor = pictureY;
        }
    }

    VideoSubsystem video_;  // first: it goes last
    WindowPtr window_;
    int width_ = 0;
    int height_ = 0;
    const TBitmap* picture_ = nullptr;  // the client picture last presented
    TBitmap composite_;                 // what the window shows: the picture with the open field
    TEdit* field_ = nullptr;
    TRect fieldRect_;  // where the field is drawn over the picture; empty while hidden
    bool fieldWasVisible_ = false;
    bool textInput_ = false;
    SDL_Rect inputRect_{};
    bool composing_ = false;
    std::string keptOnFocusLoss_;  // a composition the field took when the focus went, in UTF-8
    std::array<EnterKey, 2> enterKeys_{};  // Return, keypad Enter
    std::optional<int> requestedScale_;
    int windowScale_ = 1;     // the picture's scale in a window
    bool fullscreen_ = false;
    PictureScale scale_;      // where the picture sits in the window now
    std::set<SDL_Scancode> viewKeys_;  // the window's own keys being held
    bool textAfterViewKey_ = false;
    std::deque<Event> pending_;            // events the backend itself raises
    Uint32 fileChangedEvent_ = 0;
    std::string watchedPath_;
    std::unique_ptr<FileWatch> fileWatch_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(std::optional<int> scale)
{
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The window's close arrives as its own event; SDL_QUIT then only means a signal to stop.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A text player has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface is written directly, not through a texture of a hidden renderer (which
    // would load OpenGL for a picture of two colours).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!EnvironmentSet("SDL_VIDEODRIVER")) {
        // Without a display server named in the environment there is nothing to open; with only
        // an X display named, only X is tried (so no other driver's complaints reach stderr).
        if (!EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) throw DisplayUnavailable(kNoDisplay);
        if (!EnvironmentSet("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    InstallXErrorFilter();
    return std::make_unique<SdlBackend>(scale);
}

std::unique_ptr<Backend> CreateWindowBackend(std::optional<int> scale)
{
    return CreateSdlBackend(scale);
}

}  // namespace kirune
