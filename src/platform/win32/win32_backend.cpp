// The real window through the Windows API: a fixed-size top-level window whose client area
// shows a one-bit picture kept in a DIB section, and the input field as the system's own EDIT
// control laid over it, so that the system's input method works in it natively.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32_backend.h"

#include <windows.h>
#include <commctrl.h>
#include <imm.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <string>

#include "../../../resources/icon.h"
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
    explicit Win32Backend(int scale) : instance_(GetModuleHandleW(nullptr)), scale_(scale) {}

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
        if (classRegistered_) UnregisterClassW(kWindowClass, instance_);
    }

    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(clock_.Milliseconds()); }

    std::optional<Event> PollEvent() override
    {
        MSG message;
        while (pending_.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (pending_.empty()) return std::nullopt;
        Event event = std::move(pending_.front());
        pending_.pop_front();
        return event;
    }

    bool WaitEvent(std::optional<std::uint32_t> timeoutMs) override
    {
        if (!pending_.empty() || (timeoutMs && *timeoutMs == 0)) return true;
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
        icon_ = CreateIconFromPixels();

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Win32Backend::WindowProc;
        windowClass.hInstance = instance_;
        windowClass.hIcon = icon_;
        windowClass.hIconSm = icon_;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kWindowClass;
        classRegistered_ = RegisterClassExW(&windowClass) != 0;

        // The frame around a client area of exactly the picture's size at the scale, centred in
        // the work area.
        RECT frame{0, 0, clientWidth * scale_, clientHeight * scale_};
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
        const int frameWidth = frame.right - frame.left;
        const int frameHeight = frame.bottom - frame.top;
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int x = work.left + std::max(0L, (work.right - work.left - frameWidth) / 2);
        const int y = work.top + std::max(0L, (work.bottom - work.top - frameHeight) / 2);

        window_ = CreateWindowExW(0, kWindowClass, win32::Widen(Cp932ToUtf8(caption)).c_str(), kWindowStyle, x, y, frameWidth, frameHeight,
                                  nullptr, nullptr, instance_, this);
        if (window_ == nullptr) {
            const DWORD error = GetLastError();
            throw WindowUnavailable(error != 0 ? "cannot create the window (system error " + std::to_string(error) + ")" : "cannot create the window");
        }
        CreateField();
        DragAcceptFiles(window_, TRUE);
    }

    void ShowMainWindow() override
    {
        if (window_ == nullptr) return;
        ::ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        SetForegroundWindow(window_);
        PushExpose();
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
        const TRect bounds = Scaling().ToWindow(field.BoundsRect());
        if (!(bounds == editBounds_)) {
            editBounds_ = bounds;
            MoveWindow(edit_, bounds.Left, bounds.Top, std::max(bounds.Width(), 0), std::max(bounds.Height(), 0), TRUE);
        }
        const bool open = field.Visible();
        if (open != editShown_) {
            editShown_ = open;
            if (!open && GetFocus() == edit_) SetFocus(window_);
            ::ShowWindow(edit_, open ? SW_SHOWNA : SW_HIDE);
        }
        if (open && field.Focused() && GetFocus() != edit_) SetFocus(edit_);
    }

    bool FieldEditsItself() const override { return true; }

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
    PictureScale Scaling() const { return {scale_, 0, 0}; }

    // Shows `area` of the picture on the window's device context, each pixel a square of the
    // scale's size.
    void ShowPicture(HDC dc, const TRect& area)
    {
        const TRect target = Scaling().ToWindow(area);
        if (scale_ == 1) {
            BitBlt(dc, area.Left, area.Top, area.Width(), area.Height(), memoryDc_, area.Left, area.Top, SRCCOPY);
        } else {
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, target.Left, target.Top, target.Width(), target.Height(), memoryDc_, area.Left, area.Top, area.Width(), area.Height(), SRCCOPY);
        }
    }

    void PushExpose()
    {
        // One repaint answers any number of exposes that have not been handled yet.
        for (const Event& event : pending_) {
            if (event.Kind == EventKind::Expose) return;
        }
        pending_.push_back(Event{EventKind::Expose, 0, 0, {}});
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

    // The icon from the same pixels as on other systems: 32-bit colour with alpha, and a mask
    // for displays that ignore alpha.
    static HICON CreateIconFromPixels()
    {
        const std::array<std::uint32_t, kIconSize * kIconSize> pixels = IconPixels();
        BITMAPV5HEADER header{};
        header.bV5Size = sizeof header;
        header.bV5Width = kIconSize;
        header.bV5Height = -kIconSize;
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_BITFIELDS;
        header.bV5RedMask = 0x00FF0000;
        header.bV5GreenMask = 0x0000FF00;
        header.bV5BlueMask = 0x000000FF;
        header.bV5AlphaMask = 0xFF000000;
        void* bits = nullptr;
        HBITMAP color = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (color == nullptr) return nullptr;
        std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
        // Mask rows are words; a set bit is transparent.
        std::array<std::uint8_t, kIconSize * kIconSize / 8> maskBits{};
        for (int i = 0; i < kIconSize * kIconSize; ++i) {
            if ((pixels[static_cast<std::size_t>(i)] >> 24) < 0x80) maskBits[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        }
        HBITMAP mask = CreateBitmap(kIconSize, kIconSize, 1, 1, maskBits.data());
        ICONINFO info{TRUE, 0, 0, mask, color};
        HICON icon = CreateIconIndirect(&info);
        DeleteObject(mask);
        DeleteObject(color);
        return icon;
    }

    // The field: a borderless single-line EDIT, hidden until the program opens it.
    void CreateField()
    {
        edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_LEFT | ES_AUTOHSCROLL, 0, height_, width_, 20, window_, nullptr, instance_, nullptr);
        if (edit_ == nullptr) return;
        SetWindowSubclass(edit_, &Win32Backend::FieldProc, kFieldSubclass, reinterpret_cast<DWORD_PTR>(this));
        fieldFont_ = CreateFieldFont(scale_);
        if (fieldFont_ != nullptr) SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(fieldFont_), FALSE);
        // Text starts at the field's left edge, as on the grid.
        SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        editBounds_ = Scaling().ToWindow({0, height_, width_, height_ + 20});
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
            // The picture's pixels that cover the damaged part of the window.
            const RECT& damaged = paint.rcPaint;
            const TRect area = Intersection({damaged.left / scale_, damaged.top / scale_, (damaged.right + scale_ - 1) / scale_, (damaged.bottom + scale_ - 1) / scale_}, Bounds());
            if (!area.IsEmpty()) ShowPicture(dc, area);
            EndPaint(window, &paint);
            PushExpose();
            return 0;
        }
        case WM_CLOSE:
            // The program decides whether to close; the window goes with the backend.
            pending_.push_back(Event{EventKind::CloseRequest, 0, 0, {}});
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
                pending_.push_back(Event{EventKind::DropFile, 0, 0, win32::Narrow(path)});
            }
            DragFinish(drop);
            return 0;
        }
        case WM_ACTIVATE:
            // Keys released in another window are never seen here: a held Ctrl ends with the focus.
            if (LOWORD(wParam) == WA_INACTIVE) pending_.push_back(Event{EventKind::FocusLost, 0, 0, {}});
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_MOUSEWHEEL: {
            // Positive turns away from the user, as the program counts notches.
            Event wheel{EventKind::Wheel, 0, 0, {}};
            wheel.Wheel = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
            if (wheel.Wheel != 0) pending_.push_back(wheel);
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
        pending_.push_back(event);
        return down && ReaderActionOf(event.Key, event.Shift) != ReaderAction::None;
    }

    HINSTANCE instance_;
    int scale_;
    Clock clock_;
    TimerResolution timerResolution_;
    bool classRegistered_ = false;
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    HICON icon_ = nullptr;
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

    std::deque<Event> pending_;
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
    // The scale given, else 1: the system itself enlarges the window of a program that does not
    // declare itself aware of the display's dots per inch.
    return std::make_unique<Win32Backend>(scale.value_or(1));
}

std::unique_ptr<Backend> CreateWindowBackend(std::optional<int> scale)
{
    return CreateWin32Backend(scale);
}

}  // namespace kirune
