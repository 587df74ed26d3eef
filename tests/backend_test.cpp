// The base backend's defaults, the window that cannot be made, the error box's hook, and the
// repaint of what a hidden field uncovers.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/controls.h"

namespace kirune {
namespace {

// A backend that overrides only what it watches.
class WatchingBackend : public Backend {
public:
    explicit WatchingBackend(bool fieldEditsItself = false) : fieldEditsItself_(fieldEditsItself) {}
    void RequestRepaint() override
    {
        ++Repaints;
        // Calling the base keeps its repaint behaviour, so the test counts requests without
        // changing what they do.
        Backend::RequestRepaint();
    }
    bool FieldEditsItself() const override { return fieldEditsItself_; }
    void ShowErrorBox(const std::string& caption, const std::string& message) override { Shown.emplace_back(caption, message); }

    int Repaints = 0;
    std::vector<std::pair<std::string, std::string>> Shown;

private:
    bool fieldEditsItself_;
};

TEST(BackendTest, TheBaseIsAWholeBackendThatShowsNothingAndEndsARunAtOnce)
{
    Backend none;
    TApplication application(none);
    TForm* form = nullptr;
    int paints = 0;
    application.CreateForm<TForm>(form, [&](TForm& f) { f.OnPaint = [&](TObject*) { ++paints; }; });
    // With the base backend, Run is expected to return at once, and OnPaint never runs.
    application.Run();
    EXPECT_EQ(paints, 0);
    EXPECT_FALSE(application.ImeOpenStatus().has_value());
    EXPECT_FALSE(ImeContextOf(*form));
}

TEST(BackendTest, AWindowThatCannotBeMadeLeavesNoMainWindow)
{
    class Failing : public Backend {
    public:
        // Thrown from OpenWindow, the error is expected to pass out of CreateForm and leave
        // MainForm null.
        void OpenWindow(int, int, const std::string&) override { throw WindowUnavailable("cannot create the window"); }
    } failing;
    TApplication application(failing);
    TForm* form = nullptr;
    EXPECT_THROW(application.CreateForm(form), WindowUnavailable);
    EXPECT_EQ(application.MainForm(), nullptr);
    application.Run();  // nothing to run
}

TEST(BackendTest, TheErrorBoxHookSeesWhatTheBoxShows)
{
    WatchingBackend backend;
    TApplication application(backend);
    application.Title = "Kirune";
    std::vector<std::pair<std::string, std::string>> hooked;
    application.OnErrorBox = [&](const std::string& caption, const std::string& message) { hooked.emplace_back(caption, message); };
    // Guarded catches each exception and shows it with Title as the caption. The expectations show
    // a full stop added to "no such file" but not doubled on "done.".
    application.Guarded([] { throw std::runtime_error("no such file"); });
    application.Guarded([] { throw std::runtime_error("done."); });
    const std::vector<std::pair<std::string, std::string>> expected{{"Kirune", "no such file."}, {"Kirune", "done."}};
    EXPECT_EQ(hooked, expected);
    // The hook and the backend's box get the same caption and message pairs, in the same order.
    EXPECT_EQ(backend.Shown, expected);
}

TEST(BackendTest, HidingTheFieldRepaintsOnceUnlessTheFieldIsTheSystemsOwn)
{
    // Each pass builds a backend whose FieldEditsItself returns native.
    for (const bool native : {false, true}) {
        WatchingBackend backend(native);
        TApplication application(backend);
        TForm* form = nullptr;
        int paints = 0;
        application.CreateForm<TForm>(form, [&](TForm& f) { f.OnPaint = [&](TObject*) { ++paints; }; });
        TEdit field(*form);  // shown from the start
        field.SetFocus();
        field.InsertText("a");
        field.SetVisible(false);
        // The second hide uncovers nothing, so it must add no repaint to the count.
        field.SetVisible(false);  // already hidden: nothing more uncovered
        application.ProcessMessages();
        // A field that edits itself is expected to cause no repaint at all. Otherwise hiding asks
        // for exactly one, and OnPaint runs once during ProcessMessages.
        EXPECT_EQ(backend.Repaints, native ? 0 : 1) << native;
        EXPECT_EQ(paints, native ? 0 : 1) << native;
    }
}

}  // namespace
}  // namespace kirune
