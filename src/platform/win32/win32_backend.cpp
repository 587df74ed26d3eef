// The real window through the Windows API: a fixed-size top-level window whose client area
// shows a one-bit picture kept in a DIB section, and the input field as the system's own EDIT
// control laid over it, so that the system's input method works in it natively. The picture is
// shown at an integer scale: from the monitor's dots per inch (the program declares itself aware
// of them per monitor, so the system never stretches it), changed by Ctrl+Plus and Ctrl+Minus,
// and the largest that fits in fullscreen (F11), centred on black.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32_backend.h"

#include <windows.h>
#include <commctrl.h>
#include <imm.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cstdlib>
#include <string>

#include "platform/controls.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/key_map.h"
#include "platform/picture_scale.h"
#include "platform/win32/field_font.h"
#include "platform/win32/wide_text.h"

namespace kirune {

namespace {

constexpr wchar_t kWindowClass[] = L"KiruneWindow";
constexpr UINT_PTR kFieldSubclass = 1;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_CLIPCHILDREN;
// The icon in the programs' resources (resources/windows/kirune.rc.in).
constexpr int kIconResource = 1;
constexpr UINT kDefaultDpi = 96;
// The step timer ticks every 10 ms and a byte's pause is 50 ms; the system's default timer
// granularity (about 15.6 ms) would stretch both.
constexpr UINT kTimerPeriodMs = 1;

// The system's millisecond clock of highest resolution: the performance counter.
class Clock {
public:
    Clock() { QueryPerformanceFrequency(&frequency_); }
    std::uint64_t Milliseconds() const
    {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
        const auto frequency = static_cast<std::uint64_t>(frequency_.QuadPart);
        return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    }

private:
    LARGE_INTEGER frequency_{};
};

// A finer timer granularity for as long as the backend lives.
class TimerResolution {
public:
    TimerResolution() : raised_(timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR) {}
    ~TimerResolution()
    {
        if (raised_) timeEndPeriod(kTimerPeriodMs);
    }
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

private:
    bool raised_;
};

// The header of a one-bit DIB with its two colours: index 0 black, index 1 white.
struct MonochromeInfo {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[2];
};

// A function of user32 or shcore that older systems lack, or null.
template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name)
{
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) handle = LoadLibraryW(module);
    if (handle == nullptr) return nullptr;
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

// The dots per inch of windows and monitors, where the system can tell them per monitor (10
// and later), else the system's.
class Dpi {
public:
    Dpi()
        : forWindow_(SystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow")),
          adjustForDpi_(SystemFunction<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>(L"user32.dll", "AdjustWindowRectExForDpi")),
          forMonitor_(SystemFunction<HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*)>(L"shcore.dll", "GetDpiForMonitor"))
    {
    }

    UINT OfMonitor(HMONITOR monitor) const
    {
        UINT x = 0, y = 0;
        if (forMonitor_ != nullptr && monitor != nullptr && SUCCEEDED(forMonitor_(monitor, 0 /* effective */, &x, &y)) && x > 0) return x;
        return OfSystem();
    }

    UINT OfWindow(HWND window) const
    {
        if (forWindow_ != nullptr) {
            if (const UINT dpi = forWindow_(window); dpi > 0) return dpi;
        }
        return OfMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    }

    // The window's outer rectangle around `client`, its frame drawn for `dpi`.
    RECT Frame(RECT client, DWORD style, UINT dpi) const
    {
        if (adjustForDpi_ == nullptr || !adjustForDpi_(&client, style, FALSE, 0, dpi)) AdjustWindowRectEx(&client, style, FALSE, 0);
        return client;
    }

private:
    static UINT OfSystem()
    {
        HDC dc = GetDC(nullptr);
        const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
        if (dc != nullptr) ReleaseDC(nullptr, dc);
        return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
    }

    UINT(WINAPI* forWindow_)(HWND);
    BOOL(WINAPI* adjustForDpi_)(LPRECT, DWORD, BOOL, DWORD, UINT);
    HRESULT(WINAPI* forMonitor_)(HMONITOR, int, UINT*, UINT*);
};

RECT WorkAreaOf(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

RECT MonitorAreaOf(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

TShiftState CurrentShift()
{
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) shift |= ssMeta;
    return shift;
}

// A key message as an event: the key by name (Enter on the keypad is an extended key), and a
// press that the input method processes marked as its own.
Event KeyEvent(EventKind kind, WPARAM wParam, LPARAM lParam)
{
    KeyCode key = KeyOfVirtualKey(static_cast<unsigned>(wParam));
    if (key == kKeyReturn && (lParam & (1L << 24)) != 0) key = kKeyKeypadEnter;
    Event event{kind, key, CurrentShift(), {}};
    event.Repeat = kind == EventKind::KeyDown && (lParam & (1L << 30)) != 0;
    event.ImeKey = wParam == VK_PROCESSKEY;
    return event;
}

class Win32Backend : public Backend {
public:
    explicit Win32Backend(std::optional<int> scale) : instance_(GetModuleHandleW(nullptr)), chosenScale_(scale) {}

    ~Win32Backend() override
    {
        if (window_ != nullptr) DestroyWindow(window_);
        if (memoryDc_ != nullptr) {
            SelectObject(memoryDc_, previousBitmap_);
            DeleteDC(memoryDc_);
        }
        if (dib_ != nullptr) DeleteObject(dib_);
        if (fieldFont_ != nullptr) DeleteObject(fieldFont_);
        if (icon_ != nullptr) DestroyIcon(icon_);
        if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
        if (classRegistered_) UnregisterClassW(kWindowClass, instance_);
    }

    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(clock_.Milliseconds()); }

    std::optional<Event> PollEvent() override
    {
        MSG message;
        while (!HasRaised() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The reader's keys are taken before translation, so that no character comes of them
            // in the field (Ctrl+Plus would type "+" there).
            if (TakeReaderKey(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return TakeRaised();
    }

    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override
    {
        if (HasRaised() || (timeoutMs && *timeoutMs == 0)) return true;
        // Wakes for any message, including those already seen but not yet taken from the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs ? *timeoutMs : INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return true;
    }

    std::string ModuleFileName() override { return ExecutablePath(); }

    void OpenWindow(int clientWidth, int clientHeight, const std::string& caption) override
    {
        width_ = clientWidth;
        height_ = clientHeight;
        CreatePicture();
        // The sizes the system asks for, each drawn for its size in the icon resource.
        icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Win32Backend::WindowProc;
        windowClass.hInstance = instance_;
        windowClass.hIcon = icon_;
        windowClass.hIconSm = smallIcon_;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kWindowClass;
        classRegistered_ = RegisterClassExW(&windowClass) != 0;

        // On the primary monitor, at the scale its dots per inch give unless one was chosen; the
        // window's own dots per inch, known once it exists, have the last word.
        HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        dpi_ = dpiOf_.OfMonitor(primary);
        windowScale_ = chosenScale_.value_or(ScaleForDpi(dpi_));
        picture_ = {windowScale_, 0, 0};
        const RECT frame = CentredFrame(primary);
        window_ = CreateWindowExW(0, kWindowClass, win32::Widen(Cp932ToUtf8(caption)).c_str(), kWindowStyle, frame.left, frame.top,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
        if (window_ == nullptr) {
            const DWORD error = GetLastError();
            throw WindowUnavailable(error != 0 ? "cannot create the window (system error " + std::to_string(error) + ")" : "cannot create the window");
        }
        dpi_ = dpiOf_.OfWindow(window_);
        if (!chosenScale_ && ScaleForDpi(dpi_) != windowScale_) SetWindowScale(ScaleForDpi(dpi_), nullptr);
        CreateField();
        DragAcceptFiles(window_, TRUE);
    }

    void ShowMainWindow() override
    {
        if (window_ == nullptr) return;
        ::ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        SetForegroundWindow(window_);
        RequestRepaint();
    }

    // One repaint answers any number of exposes that have not been handled yet.
    void RequestRepaint() override
    {
        if (!HasRaised(EventKind::Expose)) Raise(Event{EventKind::Expose, 0, 0, {}});
    }

    void SetCaption(const std::string& caption) override
    {
        if (window_ != nullptr) SetWindowTextW(window_, win32::Widen(Cp932ToUtf8(caption)).c_str());
    }

    void Present(const TBitmap& client, const TRect& changed) override
    {
        const TRect area = Intersection(changed, Bounds());
        if (area.IsEmpty() || bits_ == nullptr) return;
        CopyToPicture(client, area);
        if (window_ == nullptr || !IsWindowVisible(window_)) return;
        // Drawing on the window shows at once; the field's control, a child, is clipped away.
        HDC dc = GetDC(window_);
        ShowPicture(dc, area);
        ReleaseDC(window_, dc);
        GdiFlush();
    }

    void FieldChanged(TEdit& field) override
    {
        field_ = &field;
        if (syncing_ || edit_ == nullptr) return;
        if (field.Text() != shownText_) {
            shownText_ = field.Text();
            syncing_ = true;
            const std::wstring text = win32::Widen(Cp932ToUtf8(shownText_));
            SetWindowTextW(edit_, text.c_str());
            SendMessageW(edit_, EM_SETSEL, text.size(), text.size());
            syncing_ = false;
        }
        PlaceField();
        const bool open = field.Visible();
        if (open != editShown_) {
            editShown_ = open;
            if (!open && GetFocus() == edit_) SetFocus(window_);
            ::ShowWindow(edit_, open ? SW_SHOWNA : SW_HIDE);
        }
        if (open && field.Focused() && GetFocus() != edit_) SetFocus(edit_);
    }

    bool FieldEditsItself() const override { return true; }

    void PerformReaderAction(ReaderAction action) override
    {
        switch (action) {
        case ReaderAction::ScaleUp: StepScale(+1); break;
        case ReaderAction::ScaleDown: StepScale(-1); break;
        case ReaderAction::ToggleFullscreen: ToggleFullscreen(); break;
        case ReaderAction::None:
        case ReaderAction::BacklogUp:
        case ReaderAction::BacklogDown:
        case ReaderAction::Help:
        case ReaderAction::StopSpeech: break;  // the reader's layer's or the speech's, not the window's
        }
    }

    std::optional<bool> ImeOpenStatus() override
    {
        // Asked of the field's control, which the input method serves.
        HWND target = edit_ != nullptr ? edit_ : window_;
        if (target == nullptr) return std::nullopt;
        HIMC context = ::ImmGetContext(target);
        if (context == nullptr) return std::nullopt;
        const bool open = ::ImmGetOpenStatus(context) != FALSE;
        ::ImmReleaseContext(target, context);
        return open;
    }

    void ShowErrorBox(const std::string& caption, const std::string& message) override
    {
        HWND owner = window_ != nullptr && IsWindowVisible(window_) ? window_ : nullptr;
        MessageBoxW(owner, win32::Widen(Cp932ToUtf8(message)).c_str(), win32::Widen(Cp932ToUtf8(caption)).c_str(), MB_OK | MB_ICONERROR);
    }

private:
    TRect Bounds() const { return {0, 0, width_, height_}; }

    // A press of one of the reader's keys in the window or the field, reported and kept from
    // the system; true when it was one.
    bool TakeReaderKey(const MSG& message)
    {
        if (window_ == nullptr || (message.hwnd != window_ && message.hwnd != edit_)) return false;
        if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
        const Event event = KeyEvent(EventKind::KeyDown, message.wParam, message.lParam);
        if (ReaderActionOf(event.Key, event.Shift) == ReaderAction::None) return false;
        Raise(event);
        return true;
    }

    // The window's frame around the picture at the window's scale, centred in the work area of
    // `monitor`.
    RECT CentredFrame(HMONITOR monitor) const
    {
        const RECT frame = dpiOf_.Frame(RECT{0, 0, width_ * windowScale_, height_ * windowScale_}, kWindowStyle, dpi_);
        const RECT work = WorkAreaOf(monitor);
        const LONG width = frame.right - frame.left;
        const LONG height = frame.bottom - frame.top;
        const LONG x = work.left + std::max(0L, (work.right - work.left - width) / 2);
        const LONG y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
        return RECT{x, y, x + width, y + height};
    }

    // The window shows the picture at `scale`: its client area that size, centred on its monitor
    // again, or with its top-left at `topLeft` (where the system suggests after a change of dots
    // per inch).
    void SetWindowScale(int scale, const POINT* topLeft)
    {
        windowScale_ = scale;
        if (fullscreen_) return;  // the size applies when fullscreen ends
        HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
        RECT frame = CentredFrame(monitor);
        if (topLeft != nullptr) OffsetRect(&frame, topLeft->x - frame.left, topLeft->y - frame.top);
        SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // The frame drawn may differ from the one computed for the dots per inch (a system that
        // draws frames at one size for every monitor): the client area is made exact.
        RECT client{};
        GetClientRect(window_, &client);
        const LONG extraWidth = width_ * scale - client.right;
        const LONG extraHeight = height_ * scale - client.bottom;
        if (extraWidth != 0 || extraHeight != 0) {
            SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + extraWidth, frame.bottom - frame.top + extraHeight,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        }
        Relayout();
    }

    // The largest scale at which the window, frame included, fits its monitor's work area.
    int LargestWindowScale() const
    {
        const RECT work = WorkAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
        const RECT frame = dpiOf_.Frame(RECT{0, 0, 0, 0}, kWindowStyle, dpi_);
        return LargestScaleFitting(width_, height_, (work.right - work.left) - (frame.right - frame.left), (work.bottom - work.top) - (frame.bottom - frame.top));
    }

    // Ctrl+Plus and Ctrl+Minus: one step, within what fits the screen. In fullscreen the
    // picture is already as large as it can be.
    void StepScale(int step)
    {
        if (fullscreen_ || window_ == nullptr) return;
        const int scale = std::clamp(windowScale_ + step, 1, std::max(LargestWindowScale(), windowScale_));
        chosenScale_ = scale;  // the user's choice outlives changes of dots per inch
        if (scale != windowScale_) SetWindowScale(scale, nullptr);
    }

    // F11: the window without its frame covers its monitor, and back.
    void ToggleFullscreen()
    {
        if (window_ == nullptr) return;
        fullscreen_ = !fullscreen_;
        if (fullscreen_) {
            windowedPlacement_.length = sizeof windowedPlacement_;
            GetWindowPlacement(window_, &windowedPlacement_);
            const RECT area = MonitorAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
            SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(kFullscreenStyle | WS_VISIBLE));
            SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_FRAMECHANGED);
        } else {
            SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(kWindowStyle | WS_VISIBLE));
            SetWindowPlacement(window_, &windowedPlacement_);
            SetWindowScale(windowScale_, nullptr);
            SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        }
        Relayout();
    }

    // The picture is placed for the client area's present size: at the window's scale, or the
    // largest that fits in fullscreen, centred; the field and its font follow. Then drawn whole.
    void Relayout()
    {
        RECT client{};
        GetClientRect(window_, &client);
        const int scale = fullscreen_ ? LargestScaleFitting(width_, height_, client.right, client.bottom) : windowScale_;
        const PictureScale placed = CentredIn(width_, height_, client.right, client.bottom, scale);
        if (placed.Scale != picture_.Scale && edit_ != nullptr) {
            HFONT font = CreateFieldFont(placed.Scale);
            if (font != nullptr) {
                SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
                if (fieldFont_ != nullptr) DeleteObject(fieldFont_);
                fieldFont_ = font;
            }
        }
        picture_ = placed;
        PlaceField();
        InvalidateRect(window_, nullptr, FALSE);
    }

    // The field's control over the field's place in the picture.
    void PlaceField()
    {
        if (edit_ == nullptr || field_ == nullptr) return;
        const TRect bounds = picture_.ToWindow(field_->BoundsRect());
        if (bounds == editBounds_) return;
        editBounds_ = bounds;
        MoveWindow(edit_, bounds.Left, bounds.Top, std::max(bounds.Width(), 0), std::max(bounds.Height(), 0), TRUE);
    }

    // A change of the window's dots per inch (moved to another monitor, or the display's scaling
    // changed): the scale follows unless the user chose one, and the frame is drawn anew.
    void DpiChanged(UINT dpi, const RECT& suggested)
    {
        dpi_ = dpi;
        const POINT topLeft{suggested.left, suggested.top};
        SetWindowScale(chosenScale_.value_or(ScaleForDpi(dpi)), &topLeft);
    }

    // Shows `area` of the picture on the window's device context, each pixel a square of the
    // scale's size.
    void ShowPicture(HDC dc, const TRect& area)
    {
        const TRect target = picture_.ToWindow(area);
        if (picture_.Scale == 1) {
            BitBlt(dc, target.Left, target.Top, area.Width(), area.Height(), memoryDc_, area.Left, area.Top, SRCCOPY);
        } else {
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, target.Left, target.Top, target.Width(), target.Height(), memoryDc_, area.Left, area.Top, area.Width(), area.Height(), SRCCOPY);
        }
    }

    // The window's picture: a black one-bit DIB section selected into a memory device context.
    void CreatePicture()
    {
        MonochromeInfo info{};
        info.Header.biSize = sizeof info.Header;
        info.Header.biWidth = width_;
        info.Header.biHeight = -height_;  // top-down
        info.Header.biPlanes = 1;
        info.Header.biBitCount = 1;
        info.Header.biCompression = BI_RGB;
        info.Header.biClrUsed = 2;
        info.Colors[1] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
        void* bits = nullptr;
        dib_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dib_ == nullptr) return;
        bits_ = static_cast<std::uint8_t*>(bits);
        stride_ = (width_ + 31) / 32 * 4;
        std::fill(bits_, bits_ + static_cast<std::ptrdiff_t>(stride_) * height_, std::uint8_t{0});
        memoryDc_ = CreateCompatibleDC(nullptr);
        previousBitmap_ = SelectObject(memoryDc_, dib_);
    }

    // The pixels of `area`, one bit each, most significant bit leftmost.
    void CopyToPicture(const TBitmap& client, const TRect& area)
    {
        GdiFlush();  // the system may still be reading the DIB
        for (int y = area.Top; y < area.Bottom; ++y) {
            std::uint8_t* row = bits_ + static_cast<std::ptrdiff_t>(stride_) * y;
            for (int x = area.Left; x < area.Right; ++x) {
                const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
                if (client.Pixel(x, y) == clWhite) row[x >> 3] |= mask;
                else row[x >> 3] &= static_cast<std::uint8_t>(~mask);
            }
        }
    }

    // The field: a borderless single-line EDIT, hidden until the program opens it.
    void CreateField()
    {
        edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_LEFT | ES_AUTOHSCROLL, 0, height_, width_, 20, window_, nullptr, instance_, nullptr);
        if (edit_ == nullptr) return;
        SetWindowSubclass(edit_, &Win32Backend::FieldProc, kFieldSubclass, reinterpret_cast<DWORD_PTR>(this));
        fieldFont_ = CreateFieldFont(picture_.Scale);
        if (fieldFont_ != nullptr) SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(fieldFont_), FALSE);
        // Text starts at the field's left edge, as on the grid.
        SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        editBounds_ = picture_.ToWindow({0, height_, width_, height_ + 20});
    }

    // The field's text, in code page 932, into the program's field.
    void TakeFieldText()
    {
        if (field_ == nullptr || syncing_) return;
        const int length = GetWindowTextLengthW(edit_);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), length + 1)));
        shownText_ = Utf8ToCp932(win32::Narrow(text));
        if (shownText_ == field_->Text()) return;
        syncing_ = true;
        field_->SetText(shownText_);
        syncing_ = false;
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
        return self->OnWindowMessage(window, message, wParam, lParam);
    }

    LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the picture covers the whole client area
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            // The picture's pixels that cover the damaged part of the window; black around the
            // picture.
            const RECT& damaged = paint.rcPaint;
            const int scale = picture_.Scale;
            const TRect area = Intersection({(damaged.left - picture_.OffsetX) / scale, (damaged.top - picture_.OffsetY) / scale,
                                             (damaged.right - picture_.OffsetX + scale - 1) / scale, (damaged.bottom - picture_.OffsetY + scale - 1) / scale},
                                            Bounds());
            if (!area.IsEmpty()) ShowPicture(dc, area);
            const TRect shown = picture_.ToWindow(Bounds());
            ExcludeClipRect(dc, shown.Left, shown.Top, shown.Right, shown.Bottom);
            FillRect(dc, &damaged, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EndPaint(window, &paint);
            RequestRepaint();
            return 0;
        }
        case WM_DPICHANGED:
            DpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            // The program decides whether to close; the window goes with the backend.
            Raise(Event{EventKind::CloseRequest, 0, 0, {}});
            return 0;
        case WM_SETFOCUS:
            if (field_ != nullptr && editShown_ && field_->Focused()) SetFocus(edit_);
            return 0;
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
            SetBkColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
        }
        case WM_DROPFILES: {
            HDROP drop = reinterpret_cast<HDROP>(wParam);
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                Raise(Event{EventKind::DropFile, 0, 0, win32::Narrow(path)});
            }
            DragFinish(drop);
            return 0;
        }
        case WM_ACTIVATE:
            // Keys released in another window are never seen here: a held Ctrl ends with the focus.
            if (LOWORD(wParam) == WA_INACTIVE) Raise(Event{EventKind::FocusLost, 0, 0, {}});
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_MOUSEWHEEL: {
            // Positive turns away from the user, as the program counts notches.
            Event wheel{EventKind::Wheel, 0, 0, {}};
            wheel.Wheel = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
            if (wheel.Wheel != 0) Raise(wheel);
            return 0;
        }
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == edit_ && HIWORD(wParam) == EN_CHANGE) TakeFieldText();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Keys while the field is closed: the window has the focus.
            if (TakeKey(message, wParam, lParam)) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    static LRESULT CALLBACK FieldProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        auto* self = reinterpret_cast<Win32Backend*>(data);
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (self->TakeKey(message, wParam, lParam)) return 0;
            break;
        case WM_CHAR:
            // A single-line field has no use for these and would only beep.
            if (wParam == L'\r' || wParam == L'\n' || wParam == L'\t' || wParam == 0x1B) return 0;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, &Win32Backend::FieldProc, kFieldSubclass);
            break;
        default:
            break;
        }
        return DefSubclassProc(edit, message, wParam, lParam);
    }

    // Reports a key message; true when the key is one of the reader's, which the control and the
    // system never see.
    bool TakeKey(UINT message, WPARAM wParam, LPARAM lParam)
    {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        const Event event = KeyEvent(down ? EventKind::KeyDown : EventKind::KeyUp, wParam, lParam);
        Raise(event);
        return down && ReaderActionOf(event.Key, event.Shift) != ReaderAction::None;
    }

    HINSTANCE instance_;
    std::optional<int> chosenScale_;  // by the caller, KIRUNE_SCALE or the keys; else from the dots per inch
    Dpi dpiOf_;
    UINT dpi_ = kDefaultDpi;
    int windowScale_ = 1;        // the picture's scale in the window (not fullscreen)
    PictureScale picture_;       // where the picture is shown now
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowedPlacement_{};
    Clock clock_;
    TimerResolution timerResolution_;
    bool classRegistered_ = false;
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HBITMAP dib_ = nullptr;
    std::uint8_t* bits_ = nullptr;
    int stride_ = 0;
    HDC memoryDc_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;

    HWND edit_ = nullptr;
    HFONT fieldFont_ = nullptr;
    TEdit* field_ = nullptr;
    std::string shownText_;  // the control's text as the program last saw it (code page 932)
    TRect editBounds_;
    bool editShown_ = false;
    bool syncing_ = false;  // the backend itself is changing one side to match the other
};

}  // namespace

std::unique_ptr<Backend> CreateWin32Backend(std::optional<int> scale)
{
    // A window that is never shown tells whether this session can have windows at all (a service
    // cannot; nor can Wine without a display), while there is still a console to say so.
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        const DWORD error = GetLastError();
        throw DisplayUnavailable(error != 0 ? "cannot create a window (system error " + std::to_string(error) + ")" : "cannot create a window");
    }
    DestroyWindow(probe);
    // The scale given (by the caller, from KIRUNE_SCALE), else the one the monitor's dots per inch
    // give.
    return std::make_unique<Win32Backend>(scale);
}

std::unique_ptr<Backend> CreateWindowBackend(std::optional<int> scale)
{
    return CreateWin32Backend(scale);
}

}  // namespace kirune
