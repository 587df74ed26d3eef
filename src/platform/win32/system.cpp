// The command line and standard streams on Windows: the arguments come from the wide command
// line (main's are in the ANSI code page, which cannot hold every name), and the C library's
// streams are switched from text mode, which would write CR LF, to binary. A console shows the
// text as UTF-16 or in UTF-8 whatever its code page, since the program's text is UTF-8 here.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace kirune {

std::vector<std::string> CommandLineArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

void UseBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool TerminalShowsTypedLines()
{
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &inputMode) != 0 && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &outputMode) != 0 &&
           (inputMode & ENABLE_ECHO_INPUT) != 0;
}

namespace {

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool WriteToConsole(HANDLE console, const std::string& text)
{
    const std::wstring wide = win32::Widen(text);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

}  // namespace

bool TellUser(const std::string& text, bool isError)
{
    HANDLE handle = GetStdHandle(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsConsole(handle) && WriteToConsole(handle, text)) return true;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        // A file or a pipe: Windows text, lines ending in CR LF.
        std::string bytes;
        for (const char c : text) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        DWORD written = 0;
        return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 && written == bytes.size();
    }
    // Started from a console (cmd, PowerShell) that gave no handles to a windowed program.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // The console's prompt came back when the program started: the text starts a line of its own.
        const bool written = console != INVALID_HANDLE_VALUE && WriteToConsole(console, "\n" + text);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (written) return true;
    }
    // Started from the desktop.
    return MessageBoxW(nullptr, win32::Widen(text).c_str(), L"Kirune", MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

namespace {

// The code pages to give back, 0 where nothing was changed.
std::atomic<UINT> savedOutputCodePage{0};
std::atomic<UINT> savedInputCodePage{0};

BOOL WINAPI RestoreOnBreak(DWORD)
{
    Utf8Console::Restore();
    return FALSE;  // the default handling ends the program
}

}  // namespace

Utf8Console::Utf8Console()
{
    if (IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) || IsConsole(GetStdHandle(STD_ERROR_HANDLE))) {
        const UINT page = GetConsoleOutputCP();
        if (page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) savedOutputCodePage = page;
    }
    if (IsConsole(GetStdHandle(STD_INPUT_HANDLE))) {
        const UINT page = GetConsoleCP();
        if (page != CP_UTF8 && SetConsoleCP(CP_UTF8)) savedInputCodePage = page;
    }
    if (savedOutputCodePage != 0 || savedInputCodePage != 0) SetConsoleCtrlHandler(&RestoreOnBreak, TRUE);
}

Utf8Console::~Utf8Console()
{
    Restore();
}

void Utf8Console::Restore()
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (const UINT page = savedOutputCodePage.exchange(0); page != 0) SetConsoleOutputCP(page);
    if (const UINT page = savedInputCodePage.exchange(0); page != 0) SetConsoleCP(page);
}

}  // namespace kirune
