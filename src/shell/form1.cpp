// The main window: its form description, start-up, repainting and the close protocol.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/form1.h"

#include "platform/files.h"
#include "shell/script_file.h"

namespace kirune {

const char* const kCaption = "Kirune Version 0.01";
const char* const kTitle = "Kirune";
const char* const BannerText = "Kirune Version 0.01  written by the Kirune developers";

TForm1::TForm1(TApplication& application) : TForm(application), Edit1(*this), Timer1(*this)
{
    SetCaption(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnPaint = [this](TObject* sender) { FormPaint(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };

    Edit1.SetLeft(232);
    Edit1.SetTop(200);
    Edit1.SetWidth(121);
    Edit1.SetHeight(20);
    Edit1.SetVisible(false);
    Edit1.OnKeyUp = [this](TObject* sender, std::uint16_t& key, TShiftState shift) { Edit1KeyUp(sender, key, shift); };

    Timer1.SetInterval(0);
    // A script dropped during the banner's print is taken once the tick that prints it is over.
    Timer1.OnTimer = [this](TObject* sender) {
        Timer1Timer(sender);
        PlayDroppedScript();
    };
    OnDropFile = [this](TObject* sender, const std::string& path) { FormDropFile(sender, path); };
}

TForm1::~TForm1() = default;

std::string TForm1::ScriptPathFor(const std::string& exePath)
{
    // Paths are UTF-8, so only the file's own name is looked at, byte by byte: its last dot, if
    // it comes after the last folder separator.
    const std::size_t separator = exePath.find_last_of(std::string(".") + kPathSeparators);
    if (separator != std::string::npos && exePath[separator] == '.') return exePath.substr(0, separator) + ".txt";
    return exePath + ".txt";
}

void TForm1::FormCreate(TObject*)
{
    ScreenBitmap = std::make_unique<TBitmap>();
    ScreenBitmap->SetWidth(kClientWidth);
    ScreenBitmap->SetHeight(kClientHeight);

    GlyphBitmap = std::make_unique<TBitmap>();
    GlyphBitmap->SetWidth(20);
    GlyphBitmap->SetHeight(20);
    GlyphBitmap->Canvas().Font.Name = "System";
    GlyphBitmap->Canvas().Font.Size = 9;

    VarValues = std::make_unique<TStringList>();
    VarNames = std::make_unique<TStringList>();
    ScriptLines = std::make_shared<ScriptLineList>();
    ForgetLabels();

    SetUpStartState();

    const bool named = !ScriptPath.empty();
    const std::string scriptPath = LoadedScript ? std::string() : FindFileAnyCase(named ? ScriptPath : ScriptPathFor(Application.Platform().ModuleFileName()));
    if (LoadedScript) {
        ScriptLines = LoadedScript;
        scriptLoaded_ = true;
    } else if (named || FileExists(scriptPath)) {
        ScriptLines = std::make_shared<const ScriptLineList>(LoadScriptLines(scriptPath));
        scriptLoaded_ = true;
    } else {
        auto builtIn = std::make_shared<ScriptLineList>();
        builtIn->push_back("$COPYRIGHT");
        ScriptLines = std::move(builtIn);
    }

    ArmStepTimer();
}

void TForm1::SetUpStartState()
{
    // Everything a run can change, as a program start and FormCreate leave it: the objects
    // exist, and the script is whatever is loaded. The step timer stays disarmed; the caller
    // arms it once the rest is ready.
    DisarmStepTimer();
    ClearScreen();
    TrailPending = false;
    PrintIdle = true;
    CloseRequested = false;
    VarNames->clear();
    VarValues->clear();
    variableIndex_ = FoldedIndex();
    InputText.clear();
    InputVarName.clear();
    Edit1.SetText(std::string());
    Edit1.SetVisible(false);
    Edit1.SetLeft(0);
    Edit1.SetTop(kClientHeight);
    Edit1.SetWidth(kClientWidth);
    Edit1.SetHeight(20);
    LineIndex = 0;
    Application.Title = kTitle;
    SetCaption(kCaption);
}

void TForm1::ForgetLabels()
{
    labelIndex_ = FoldedIndex();
    indexedLabelShapes_.clear();
    allLabelsIndexed_ = false;
}

void TForm1::Restart()
{
    // The script and the labels found in it stay: they never change. Only a form that has
    // started and rests may be restarted.
    SetUpStartState();
    ArmStepTimer();
}

void TForm1::AddListener(ScreenListener& listener)
{
    if (Listener == nullptr) {
        Listener = &listener;
        return;
    }
    if (!fanOut_ || Listener != fanOut_.get()) {
        fanOut_ = std::make_unique<ScreenFanOut>();
        fanOut_->Add(*Listener);
        Listener = fanOut_.get();
    }
    fanOut_->Add(listener);
}

void TForm1::RemoveListener(ScreenListener& listener)
{
    if (Listener == &listener) {
        Listener = nullptr;
        return;
    }
    if (!fanOut_ || Listener != fanOut_.get()) return;
    fanOut_->Remove(listener);
    // Down to one, the grid calls it directly again.
    if (fanOut_->Size() <= 1) Listener = fanOut_->Only();
}

void TForm1::FormPaint(TObject*)
{
    PresentScreen();
}

void TForm1::FormCloseQuery(TObject*, bool& canClose)
{
    if (!PrintIdle) {
        canClose = false;
        CloseRequested = true;
    }
}

void TForm1::FormClose(TObject*, TCloseAction&)
{
    ScreenBitmap.reset();
    GlyphBitmap.reset();
    VarNames.reset();
    VarValues.reset();
    ScriptLines.reset();
}

void TForm1::FormDropFile(TObject*, const std::string& path)
{
    if (scriptLoaded_ || Closed() || droppedScript_) return;
    droppedScript_ = path;
    PlayDroppedScript();
}

void TForm1::PlayDroppedScript()
{
    if (!droppedScript_ || !PrintIdle || Closed()) return;
    const std::string path = std::move(*droppedScript_);
    droppedScript_.reset();
    // The objects go as the window closes, then the window is created anew, which sets up the
    // state a run starts from.
    TCloseAction action = TCloseAction::caFree;
    FormClose(this, action);
    ScriptPath = path;
    LoadedScript.reset();
    Application.Guarded([this] { FormCreate(this); });
    if (ScreenBitmap) PresentScreen();
}

}  // namespace kirune
