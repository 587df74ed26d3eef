// The console on Windows: UTF-8 code pages for the run, restored afterwards; lines read as UTF-16
// from the console itself (its line editing and input method), or as UTF-8 bytes when input is
// redirected. A windowed program has no console of its own: started from one, it would share it
// with the shell, which goes on reading; so it opens its own unless its output is redirected.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/wide_text.h"

namespace kirune {

namespace {

UINT savedInputCodePage = 0;
UINT savedOutputCodePage = 0;

void RestoreCodePages()
{
    if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
    if (savedInputCodePage != 0) SetConsoleCP(savedInputCodePage);
}

BOOL WINAPI ConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\r\n", 2, &written, nullptr);
    RestoreCodePages();
    ExitProcess(130);
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool IsRedirected(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN && !IsConsole(handle);
}

}  // namespace

TerminalSession::TerminalSession()
{
    if (!IsRedirected(GetStdHandle(STD_OUTPUT_HANDLE)) && GetConsoleWindow() == nullptr && AllocConsole() != 0) {
        // The new console becomes standard input and output, unless one of them is redirected.
        if (!IsRedirected(GetStdHandle(STD_INPUT_HANDLE))) (void)std::freopen("CONIN$", "r", stdin);
        (void)std::freopen("CONOUT$", "w", stdout);
        (void)std::freopen("CONOUT$", "w", stderr);
        SetStdHandle(STD_INPUT_HANDLE, CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        SetStdHandle(STD_OUTPUT_HANDLE, CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    savedInputCodePage = GetConsoleCP();
    savedOutputCodePage = GetConsoleOutputCP();
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
    interactive_ = IsConsole(GetStdHandle(STD_INPUT_HANDLE)) && IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
}

TerminalSession::~TerminalSession()
{
    SetConsoleCtrlHandler(ConsoleControl, FALSE);
    std::fflush(stdout);
    RestoreCodePages();
}

void TerminalSession::Write(std::string_view utf8)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(out)) {
        // The console takes UTF-16 whatever its code page.
        std::fflush(stdout);
        std::wstring wide;
        for (const wchar_t c : win32::Widen(utf8)) {
            if (c == L'\n') wide += L'\r';
            wide += c;
        }
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::optional<std::string> TerminalSession::ReadLine()
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    if (IsConsole(in)) {
        std::wstring wide;
        wchar_t buffer[256];
        // Ctrl+Z or Ctrl+D ends the read at once (not only with Enter after it): at the start of
        // a line it is the end of input, after text it ends the line, as a terminal's end of
        // input does.
        CONSOLE_READCONSOLE_CONTROL control{};
        control.nLength = sizeof control;
        control.dwCtrlWakeupMask = (1u << 0x1A) | (1u << 0x04);
        while (true) {
            DWORD read = 0;
            if (ReadConsoleW(in, buffer, 256, &read, &control) == 0 || read == 0) {
                if (wide.empty()) return std::nullopt;
                break;
            }
            wide.append(buffer, read);
            const std::size_t end = wide.find_first_of(L"\x1A\x04");
            if (end != std::wstring::npos) {
                if (end == 0) return std::nullopt;
                wide.resize(end);
                Write("\n");
                break;
            }
            if (wide.back() == L'\n') break;
        }
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) wide.pop_back();
        return win32::Narrow(wide);
    }
    while (true) {
        const int c = std::getc(stdin);
        if (c == EOF) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace kirune
