// The main window: the player's whole state and its handlers.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/graphics.h"
#include "screen/screen_listener.h"
#include "shell/script_lines.h"
#include "text/folded_index.h"
#include "text/text.h"

namespace kirune {

constexpr int kGridColumns = 64;
constexpr int kGridRows = 24;
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kClientWidth = kGridColumns * kCellWidth;
constexpr int kClientHeight = kGridRows * kCellHeight;
constexpr std::uint32_t kStepInterval = 10;
constexpr std::uint32_t kBytePause = 50;

extern const char* const kCaption;     // "Kirune Version 0.01"
extern const char* const kTitle;       // "Kirune"
extern const char* const BannerText;   // the banner of "$COPYRIGHT"

class TForm1 : public TForm {
public:
    explicit TForm1(TApplication& application);
    ~TForm1() override;

    // Components, as the form description makes them.
    TEdit Edit1;
    TTimer Timer1;

    // Handlers.
    void FormCreate(TObject* sender);
    void FormPaint(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormClose(TObject* sender, TCloseAction& action);
    void Timer1Timer(TObject* sender);
    void Edit1KeyUp(TObject* sender, std::uint16_t& key, TShiftState shift);

    // Script engine.
    // The line is only read; it must stay valid while the line runs.
    void RunLine(std::string_view line);
    std::ptrdiff_t FindVariable(std::string_view name);
    std::string GetVariable(std::string_view name);
    void SetVariable(std::string_view name, std::string_view value);
    void ExpandVariables(std::string& rest, std::string& out);

    // Text screen.
    void EraseCursorCell();
    void DrawCursor();
    void NewLine();
    void ClearScreen();
    void PresentScreen();
    void PrintText(std::string text);
    void RenderGlyph(const std::string& text, int boxWidth);
    void Delay(std::uint32_t ms);

    // Line input.
    void BeginInput();

    // Not part of the player: sets the player state back to what start-up leaves, keeping the
    // loaded script, so that a front end can play one script many times over without reloading.
    void Restart();

    // The script path for the program at exePath: the extension of the file's own name
    // replaced by ".txt", or ".txt" appended when it has none.
    static std::string ScriptPathFor(const std::string& exePath);

    // Player state.
    std::unique_ptr<TBitmap> ScreenBitmap;
    std::unique_ptr<TBitmap> GlyphBitmap;
    std::int32_t CursorCol = 0;
    std::int32_t CursorRow = 0;
    bool TrailPending = false;
    // True while no print runs. True from the start, so that a window whose set-up failed early
    // can still be closed.
    bool PrintIdle = true;
    std::unique_ptr<TStringList> VarNames;
    std::unique_ptr<TStringList> VarValues;
    // Shared, so that a line can be read in place while it runs, and so that a front end can
    // hand one loaded script to many players.
    std::shared_ptr<const ScriptLineList> ScriptLines;
    std::int32_t LineIndex = 0;
    std::string InputText;
    std::string InputVarName;
    bool CloseRequested = false;

    // Not part of the player: front ends and tests may listen to the grid, and may name the
    // script file instead of deriving it from the program's own path. A named file that is
    // missing is an error, as one that cannot be read; the script beside the program is optional.
    ScreenListener* Listener = nullptr;
    // Listens beside whatever listens already: one listener is called directly, more through a
    // fan-out that the form keeps behind Listener.
    void AddListener(ScreenListener& listener);
    void RemoveListener(ScreenListener& listener);
    std::string ScriptPath;
    // Not part of the player either: a script already loaded, which FormCreate takes in place of
    // reading the file, so that one script can be played many times over, each time afresh.
    std::shared_ptr<const ScriptLineList> LoadedScript;

    // A script file dropped onto the window. Taken only while no script file is loaded (the
    // banner runs, or loading failed); the player then starts afresh on it, as if it had been
    // named at start-up. During the banner's print it waits for the print to end.
    void FormDropFile(TObject* sender, const std::string& path);

    // The code page that says which bytes lead a double-byte character.
    CodePage TextCodePage() const { return ActiveCodePage(); }

private:
    void ArmStepTimer() { Timer1.SetInterval(kStepInterval); }
    void DisarmStepTimer() { Timer1.SetInterval(0); }
    void RunJump(std::string_view label);
    // The value of a variable in place, or the empty text; valid until the next SetVariable.
    std::string_view VariableValue(std::string_view name);
    // Appends text with its %name% references expanded to out.
    void AppendExpanded(std::string_view text, std::string& out);
    void PlayDroppedScript();
    // The player state every run starts from; FormCreate, Restart and a dropped script all set
    // it up here.
    void SetUpStartState();
    // The labels found in the script, for a script loaded anew.
    void ForgetLabels();

    int printDepth_ = 0;
    // Lookups by name folded for case; each holds exactly the first match of a linear search,
    // since names only ever get appended when not found, and script lines never change.
    FoldedIndex variableIndex_;
    void IndexLabelsShapedLike(std::string_view label);
    FoldedIndex labelIndex_;
    std::vector<std::uint64_t> indexedLabelShapes_;
    bool allLabelsIndexed_ = false;
    bool scriptLoaded_ = false;
    std::optional<std::string> droppedScript_;
    std::unique_ptr<ScreenFanOut> fanOut_;
};

}  // namespace kirune
