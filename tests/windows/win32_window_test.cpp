// The Windows window's scale, in the window's own process under Wine: a change of the window's
// dots per inch (WM_DPICHANGED, which Wine never sends by itself) rescales the picture unless a
// scale was chosen, and the reader's keys (the shared key map's actions) step the scale and take
// the window to fullscreen and back. Needs the display of scripts/windows.sh test.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/window_backend.h"

namespace kirune {
namespace {

struct ClientSize {
    LONG Width;
    LONG Height;
    bool operator==(const ClientSize&) const = default;
};

void PrintTo(const ClientSize& size, std::ostream* out)
{
    *out << size.Width << " x " << size.Height;
}

class Win32WindowTest : public ::testing::Test {
protected:
    void Open(std::optional<int> scale)
    {
        backend_ = CreateWindowBackend(scale);
        backend_->OpenWindow(640, 480, "Scale test");
        backend_->ShowMainWindow();
        window_ = FindWindowW(L"KiruneWindow", nullptr);
        ASSERT_NE(window_, nullptr);
    }

    ClientSize Client() const
    {
        RECT client{};
        GetClientRect(window_, &client);
        return {client.right, client.bottom};
    }

    // What the system sends when the window's monitor or its scaling changes.
    void ChangeDpi(UINT dpi)
    {
        RECT suggested{40, 30, 40 + 640 * static_cast<LONG>(dpi) / 96, 30 + 480 * static_cast<LONG>(dpi) / 96};
        SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }

    std::unique_ptr<Backend> backend_;
    HWND window_ = nullptr;
};

TEST_F(Win32WindowTest, AChangeOfDotsPerInchRescalesUnlessAScaleWasChosen)
{
    Open(std::nullopt);
    ASSERT_EQ(Client(), (ClientSize{640, 480}));  // 96 dpi
    ChangeDpi(192);
    EXPECT_EQ(Client(), (ClientSize{1280, 960}));
    ChangeDpi(144);  // 2 from 144
    EXPECT_EQ(Client(), (ClientSize{1280, 960}));
    ChangeDpi(120);
    EXPECT_EQ(Client(), (ClientSize{640, 480}));
    // The window goes where the system suggests.
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 30);

    // A scale the reader chose with the keys stays.
    backend_->PerformReaderAction(ReaderAction::ScaleUp);
    EXPECT_EQ(Client(), (ClientSize{1280, 960}));
    ChangeDpi(96);
    EXPECT_EQ(Client(), (ClientSize{1280, 960}));
    backend_->PerformReaderAction(ReaderAction::ScaleDown);
    EXPECT_EQ(Client(), (ClientSize{640, 480}));
    backend_->PerformReaderAction(ReaderAction::ScaleDown);  // never below 1
    EXPECT_EQ(Client(), (ClientSize{640, 480}));
}

TEST_F(Win32WindowTest, AGivenScaleStaysThroughChangesOfDotsPerInch)
{
    Open(2);
    ASSERT_EQ(Client(), (ClientSize{1280, 960}));
    ChangeDpi(96);
    EXPECT_EQ(Client(), (ClientSize{1280, 960}));
    ChangeDpi(288);
    EXPECT_EQ(Client(), (ClientSize{1280, 960}));
}

TEST_F(Win32WindowTest, FullscreenCoversTheMonitorAndGoesBack)
{
    Open(std::nullopt);
    const HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    backend_->PerformReaderAction(ReaderAction::ToggleFullscreen);
    EXPECT_EQ(Client(), (ClientSize{info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top}));
    // No scale steps in fullscreen: the picture is already as large as it can be.
    backend_->PerformReaderAction(ReaderAction::ScaleUp);
    backend_->PerformReaderAction(ReaderAction::ToggleFullscreen);
    EXPECT_EQ(Client(), (ClientSize{640, 480}));
}

}  // namespace
}  // namespace kirune
