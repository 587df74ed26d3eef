// File services: the program's own path, the file-existence test, finding a file whose name differs
// only in letter case, and reading a file whole.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kirune {

// The program's own executable as the system reports it (/proc/self/exe).
std::string ExecutablePath();

// True for a file; false for a directory or for nothing at that path.
bool FileExists(const std::string& path);

// The file to read for `path`. Old scenarios come from a system whose file names ignore case, so
// when no file (a directory does not count) has the exact name, a file in the same folder whose
// name differs only in the case of a-z stands in for it. The exact name always wins; among
// several others, the one whose name sorts first byte by byte (capitals before small letters).
// The folder part must match exactly. When nothing matches, `path` itself is returned.
std::string FindFileAnyCase(const std::string& path);

// The file's bytes. Throws EFOpenError "ファイル %s は開けません" when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kirune
