// File services: the program's own path, what is at a path, finding a file whose name differs only
// in letter case, reading a file whole or its first bytes, and writing a file whole. One
// implementation per system (posix/, win32/). Paths are UTF-8 on every system; nothing else in the
// program opens, examines or writes a file by its name.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

enum class FileKind {
    None,       // nothing at the path, or it cannot be looked at (see Problem)
    Regular,    // a file that holds bytes
    Directory,
    Other,      // a device, a pipe, a socket: writing to it destroys nothing stored
};

// What is at a path; links are followed.
struct FileStatus {
    FileKind Kind = FileKind::None;
    std::uint64_t Size = 0;  // of a regular file
    std::string Problem;     // for None: why, in the system's words ("No such file or directory")
};
FileStatus StatusOf(const std::string& path);

// At most the first `count` bytes of the file; fewer when it is shorter, none when it cannot be
// read.
std::string ReadFilePrefix(const std::string& path, std::size_t count);

// The path made absolute against the working folder, with "." and ".." taken out; the path as
// given when that fails.
std::string AbsolutePath(const std::string& path);

// Writes `bytes` as the whole file at `path`. For tools, and for the saves a reader asks for: the
// player writes nothing else.
// A regular file (or none) is replaced at once by a complete new file written beside it, so that a
// failed write leaves the old content; anything else (a device such as /dev/null, a pipe) is
// written into. Throws std::runtime_error with the system's reason when the file cannot be written.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Where the program keeps what it writes for the user between runs (saved playthroughs):
// $XDG_STATE_HOME/kirune, else ~/.local/state/kirune; %LOCALAPPDATA%\Kirune on Windows. Empty
// when the system names no such place.
std::string UserStateFolder();

// Makes a folder and the folders above it that are missing; false, with the reason, when it
// cannot.
bool MakeFolders(const std::string& path, std::string& problem);

}  // namespace kirune

