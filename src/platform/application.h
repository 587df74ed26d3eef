// The application object, forms and exceptions: the message pump, the run loop and the error box.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/key_map.h"
#include "platform/pace.h"

namespace kirune {

class TApplication;
class TEdit;
class TTimer;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TStringList = std::vector<std::string>;

// A platform error; its message is code page 932 text.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that exists could not be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// The system could not supply a resource, such as a timer.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A window: its client area is a picture of its own, which the backend shows.
class TForm : public TObject {
public:
    explicit TForm(TApplication& application);
    ~TForm() override;

    TApplication& Application;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    // Drawing a bitmap onto the window shows it at once; only what changed since the last
    // present of the same bitmap is copied.
    void DrawOnClient(int x, int y, const TBitmap& bitmap);
    // What the window shows, under the input field.
    const TBitmap& ClientPicture() const { return client_; }

    // A picture shown in place of the client's own (the reader's backlog or help), field hidden;
    // the client's picture keeps following what is drawn on it, and shows again once the overlay
    // goes (null).
    void ShowOverlay(const TBitmap* overlay);
    const TBitmap* Overlay() const { return overlay_; }

    // The close sequence: OnCloseQuery may refuse; otherwise OnClose runs and, for the main
    // window, the message loop ends.
    void Close();
    bool Closed() const { return closed_; }

    // The control with the keyboard focus, if any; it keeps the focus while hidden.
    TEdit* ActiveControl = nullptr;

    std::function<void(TObject* sender)> OnCreate;
    std::function<void(TObject* sender)> OnPaint;
    std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
    std::function<void(TObject* sender, TCloseAction& action)> OnClose;
    // A file was dropped onto the window; the path is the system's own bytes.
    std::function<void(TObject* sender, const std::string& path)> OnDropFile;
    // A file being watched changed on disk.
    std::function<void(TObject* sender, const std::string& path)> OnFileChanged;

protected:
    void SetClientSize(int width, int height);

private:
    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TBitmap client_;
    const TBitmap* lastSource_ = nullptr;
    const TBitmap* overlay_ = nullptr;
    bool closed_ = false;
};

class TApplication {
public:
    explicit TApplication(Backend& backend);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}

    // The title of the task-bar entry and the caption of error boxes (code page 932).
    std::string Title;

    // The system's code page, which every text of the program is in. A test or a fuzzer may
    // pretend a single-byte system before the forms are made.
    CodePage TextCodePage = CodePage::Japanese932;
    // The glyph cells the program's canvases draw text with. Shared, so that a harness that
    // builds many programs can hand each the same, already filled.
    std::shared_ptr<GlyphCache> Glyphs = std::make_shared<GlyphCache>();

    // Builds a form, stores it in `reference`, then fires OnCreate; the first form is the main one.
    // An exception escaping OnCreate is shown in the error box and the window is made all the same.
    // `prepare`, when given, adjusts the new form before OnCreate fires.
    template <class T>
    void CreateForm(T*& reference, const std::function<void(T&)>& prepare = {})
    {
        auto form = std::make_unique<T>(*this);
        if (prepare) prepare(*form);
        reference = form.get();
        AddForm(std::move(form));
        if (reference->OnCreate) Guarded([&] { reference->OnCreate(reference); });
    }

    // Shows the main window and dispatches events until it has closed, or, on a headless
    // backend, until nothing more can happen.
    void Run();
    // Dispatches every waiting event, then at most one due tick per timer; never waits.
    void ProcessMessages();
    // Blocks until an event may be waiting, a timer is due, or timeoutMs have passed.
    void WaitMessage(std::uint32_t timeoutMs);

    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }
    Backend& Platform() { return backend_; }
    // The script's clock (see Pace): the backend's, held or hurried by the reader.
    std::uint32_t GetTickCount() { return pace_.Now(backend_.TickCount()); }

    // The reader's control of the script's clock. Holding stops it (no tick, no pause ends);
    // hurrying makes every wait for it take no time, and presents the window at most once a
    // display frame until the hurry ends or the program rests.
    void HoldClock() { pace_.Hold(backend_.TickCount()); }
    void ReleaseClock() { pace_.Release(backend_.TickCount()); }
    bool ClockHeld() const { return pace_.Held(); }
    void SetHurrying(bool hurrying);
    bool Hurrying() const { return pace_.Hurrying(); }
    // The reader's layer sees every input event first; true when it took the event, which then
    // reaches neither the field nor the program.
    std::function<bool(const Event& event)> OnReaderInput;


    // Hands the window's picture to the backend, or, while hurrying, keeps it for the next
    // display frame.
    void PresentClient(const TBitmap& client, const TRect& shown);

    // The standard error box: the message with a period added when its last character sorts
    // after ".", captioned with Title.
    void ShowException(const std::exception& error);
    // Called with each error box's caption and message just before it is shown.
    std::function<void(const std::string& caption, const std::string& message)> OnErrorBox;

    // The reader's keys (key_map.h) come here first, before the field and the program see any
    // key; returning false leaves the key to the window (the scale, fullscreen).
    std::function<bool(ReaderAction action)> OnReaderKey;

    // The field changed (its text, place, visibility or focus): for the key map, the backend,
    // and the repaint of what a hidden field uncovers.
    void FieldChanged(TEdit& field);
    // True while an input method is switched on for the window; nullopt when there is none.
    std::optional<bool> ImeOpenStatus();

    // Runs a handler; an exception escaping it goes to the error box and the loop goes on.
    template <class F>
    void Guarded(F&& handler)
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowException(error);
        }
    }

    void AddTimer(TTimer* timer);
    void RemoveTimer(TTimer* timer);

private:
    void AddForm(std::unique_ptr<TForm> form);
    void Dispatch(const Event& event);
    std::optional<std::uint32_t> TimeToNextTick();
    // Waits for an event or at most `timeout` on the script's clock: never while hurrying (the
    // clock jumps instead), without a deadline while the clock is held. False when nothing can
    // ever arrive.
    bool WaitOnClock(std::optional<std::uint32_t> timeout);
    void FlushPresent();

    Backend& backend_;
    KeyMap keys_;
    bool fieldShown_ = false;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    std::vector<TTimer*> timers_;
    bool terminated_ = false;
    Pace pace_;
    // The picture kept back while hurrying, and when the backend last got one.
    const TBitmap* pendingClient_ = nullptr;
    TRect pendingShown_;
    std::uint32_t lastPresent_ = 0;
};

// How often a hurried window is presented: once a frame of a 60 Hz display.
constexpr std::uint32_t kFrameInterval = 16;

// The input method's context for a window: null when the system has no input method.
struct TImeContext {
    TApplication* Application = nullptr;
    explicit operator bool() const { return Application != nullptr; }
};

TImeContext ImeContextOf(TForm& window);
// True while the input method is switched on for the context.
bool ImeIsOpen(TImeContext context);
// Hands back a context obtained for the same window.
void ReleaseImeContext(TForm& window, TImeContext context);

}  // namespace kirune
