// File services: the program's own path, the file-existence test and reading a file whole.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kirune {

// The program's own executable as the system reports it (/proc/self/exe).
std::string ExecutablePath();

// True for a file; false for a directory or for nothing at that path.
bool FileExists(const std::string& path);

// The file's bytes. Throws EFOpenError "ファイル %s は開けません" when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kirune
