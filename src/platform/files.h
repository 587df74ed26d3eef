// File services: the program's own path, the file-existence test, finding a file whose name differs
// only in letter case, and reading a file whole. One implementation per system (posix/, win32/).
// Paths are UTF-8 on every system.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kirune {

// The program's own executable as the system reports it (/proc/self/exe; the module file name).
std::string ExecutablePath();

// The bytes that separate folders in a path on this system.
extern const char* const kPathSeparators;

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

// Why the file cannot be opened for reading, in the system's words ("Is a directory" for a
// folder); nullopt when it can.
std::optional<std::string> OpenProblem(const std::string& path);

// Opens a file for writing bytes (created or emptied), as std::fopen does; null with errno set
// when it cannot. For the tools: the player itself writes nothing.
std::FILE* OpenForWriting(const std::string& path);

}  // namespace kirune

namespace kirune {

// Where the program keeps what it writes for the user between runs (saved playthroughs):
// $XDG_STATE_HOME/kirune, else ~/.local/state/kirune; %LOCALAPPDATA%\Kirune on Windows. Empty
// when the system names no such place.
std::string UserStateFolder();

// Makes a folder and the folders above it that are missing; false, with the reason, when it
// cannot.
bool MakeFolders(const std::string& path, std::string& problem);

// Replaces the file's bytes so that, whenever the program or the system stops, the file holds
// either the old bytes or the new ones: a temporary file beside it, written, flushed and renamed
// over it. False, with the reason in the system's words, when it cannot.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& problem);

}  // namespace kirune

namespace kirune {

// The path made absolute, with links and dots resolved where the file exists; the path itself
// when the system cannot say.
std::string AbsolutePath(const std::string& path);

}  // namespace kirune
