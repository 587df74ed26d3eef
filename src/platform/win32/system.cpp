// The command line and standard streams on Windows: the arguments come from the wide command
// line (main's are in the ANSI code page, which cannot hold every name), and the C library's
// streams are switched from text mode, which would write CR LF, to binary.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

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

}  // namespace kirune
