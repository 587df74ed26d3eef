// A saved playthrough: what the player needs to pick up at an input prompt, or between lines,
// exactly where the reader left off, and its file form.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/backlog.h"

namespace kirune {

class ScriptLineList;

struct SavedState {
    std::uint64_t ScriptHash = 0;       // of the script's lines: a changed script never resumes
    std::int32_t LineIndex = 0;
    bool AtPrompt = false;              // the input field is open, waiting for a line
    std::string InputVarName;
    std::string FieldText;              // what the reader had typed
    std::int32_t FieldLeft = 0, FieldTop = 0, FieldWidth = 0, FieldHeight = 0;
    std::vector<std::string> VarNames;
    std::vector<std::string> VarValues;
    std::string Caption;
    std::string Title;
    std::int32_t CursorCol = 0;
    std::int32_t CursorRow = 0;
    std::vector<std::uint8_t> Picture;  // the grid's pixels, one bit each, rows top down
    std::vector<TextRow> BacklogRows;
    std::array<TextRow, kGridRows> ScreenRows{};
    std::int32_t ScreenRow = 0;
    std::int32_t ScreenColumn = 0;

    bool operator==(const SavedState&) const = default;
};

// The 64-bit FNV-1a hash of the bytes, continued from `hash` (the start value by default).
std::uint64_t Fnv64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);

// The identity of a script: a 64-bit hash of its lines.
std::uint64_t ScriptHash(const ScriptLineList& lines);

// The file form: a header line, the state packed and compressed, and a checksum.
std::string EncodeSavedState(const SavedState& state);
// Nullopt, with the reason in `problem` (one line, plain ASCII), for anything that is not a
// whole save of this version: empty, truncated, corrupt, foreign, or of absurd size.
std::optional<SavedState> DecodeSavedState(std::string_view bytes, std::string& problem);

// Byte-level compression of the packed state (a small LZ77): bounded and safe on any input.
std::string Compress(std::string_view data);
std::optional<std::string> Decompress(std::string_view data, std::size_t size);

}  // namespace kirune
