// The key map: which keys are the reader's, which edit the field, what the program sees, and the
// same keys, text and compositions applied to an open, composing or closed field.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::Player;

// Each row pairs a key and shift state with what ReaderActionOf must return. The scale keys need
// Ctrl and accept an added Shift. F11 and PageUp take Shift or nothing, but not Ctrl. Adding Alt
// or Meta to any reader key gives None. kKeySemicolon scales up only with Ctrl+Shift, so Ctrl
// alone on it stays None.
TEST(KeyMapTest, TheReadersKeysNeedCtrlOrNothingAndNeverAltOrMeta)
{
    struct Case {
        std::uint16_t key;
        TShiftState shift;
        ReaderAction action;
    } const cases[] = {
        {kKeyPlus, ssCtrl, ReaderAction::ScaleUp},                        // Ctrl+=
        {kKeyPlus, ssCtrl | ssShift, ReaderAction::ScaleUp},              // Ctrl++ on US keyboards
        {kKeyKeypadPlus, ssCtrl, ReaderAction::ScaleUp},
        {kKeySemicolon, ssCtrl | ssShift, ReaderAction::ScaleUp},         // Ctrl++ on Japanese ones
        {kKeySemicolon, ssCtrl, ReaderAction::None},
        {kKeyMinus, ssCtrl, ReaderAction::ScaleDown},
        {kKeyMinus, ssCtrl | ssShift, ReaderAction::ScaleDown},
        {kKeyKeypadMinus, ssCtrl, ReaderAction::ScaleDown},
        {kKeyPlus, 0, ReaderAction::None},
        {kKeyMinus, ssShift, ReaderAction::None},
        {kKeyPlus, ssCtrl | ssAlt, ReaderAction::None},
        {kKeyMinus, ssCtrl | ssMeta, ReaderAction::None},
        {kKeyF11, 0, ReaderAction::ToggleFullscreen},
        {kKeyF11, ssShift, ReaderAction::ToggleFullscreen},
        {kKeyF11, ssCtrl, ReaderAction::None},
        {kKeyF11, ssAlt, ReaderAction::None},
        {kKeyF12, 0, ReaderAction::None},
        {kKeyNone, ssCtrl, ReaderAction::None},
        {kKeyPageUp, 0, ReaderAction::BacklogUp},
        {kKeyPageUp, ssShift, ReaderAction::BacklogUp},
        {kKeyPageUp, ssCtrl, ReaderAction::None},
        {kKeyPageDown, 0, ReaderAction::BacklogDown},
        {kKeyF1, 0, ReaderAction::Help},
        {kKeyF1, ssAlt, ReaderAction::None},
    };
    // Streaming the key and shift after a failed check labels the row, since the two actions alone
    // would not tell rows apart.
    for (const Case& c : cases) EXPECT_EQ(ReaderActionOf(c.key, c.shift), c.action) << c.key << '/' << c.shift;
}

// FieldActionOf takes editing keys plain or with Shift only, and Ctrl, Alt or Meta on them gives
// None. Paste has two routes: Ctrl+V, with or without Shift but not with Alt, and exactly
// Shift+Insert. Insert alone and Ctrl+Shift+Insert give None. 'V' is the capital letter's code.
TEST(KeyMapTest, EditingKeysWorkWithShiftOrNothingAndPasteHasTwoKeys)
{
    struct Case {
        std::uint16_t key;
        TShiftState shift;
        FieldAction action;
    } const cases[] = {
        {kKeyBackspace, 0, FieldAction::DeleteBackward},
        {kKeyDelete, ssShift, FieldAction::DeleteForward},
        {kKeyLeft, 0, FieldAction::MoveLeft},
        {kKeyRight, 0, FieldAction::MoveRight},
        {kKeyHome, 0, FieldAction::MoveHome},
        {kKeyEnd, ssShift, FieldAction::MoveEnd},
        {kKeyBackspace, ssCtrl, FieldAction::None},
        {kKeyLeft, ssAlt, FieldAction::None},
        {kKeyHome, ssMeta, FieldAction::None},
        {'V', ssCtrl, FieldAction::Paste},
        {'V', ssCtrl | ssShift, FieldAction::Paste},
        {'V', ssCtrl | ssAlt, FieldAction::None},
        {'V', 0, FieldAction::None},
        {kKeyInsert, ssShift, FieldAction::Paste},
        {kKeyInsert, ssShift | ssCtrl, FieldAction::None},
        {kKeyInsert, 0, FieldAction::None},
        {kKeyUp, 0, FieldAction::None},
        {kKeyReturn, 0, FieldAction::None},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldActionOf(c.key, c.shift), c.action) << c.key << '/' << c.shift;
}

// KeyOfVirtualKey accepts two raw numbers for each of plus, minus and semicolon (0xBB and 61, 0xBD
// and 173, 0xBA and 59), so either numbering yields the same key. The remaining rows, including 0
// and numbers above 0xFF such as 0x10D, must come back as kKeyNone.
TEST(KeyMapTest, VirtualKeysWithoutANameAreAllNone)
{
    const std::pair<unsigned, KeyCode> cases[] = {
        {13, kKeyReturn}, {8, kKeyBackspace}, {46, kKeyDelete}, {'0', kKey0}, {'Z', kKeyZ}, {112, kKeyF1}, {123, kKeyF12},
        {0xBB, kKeyPlus}, {61, kKeyPlus}, {0xBD, kKeyMinus}, {173, kKeyMinus}, {0xBA, kKeySemicolon}, {59, kKeySemicolon},
        {0x6B, kKeyKeypadPlus}, {0x6D, kKeyKeypadMinus},
        // Without a name: the system keys, the input method's key, punctuation, F13, numbers past
        // a byte, and the keypad Enter's own number (Enter on the keypad is told by its place).
        {0x5B, kKeyNone}, {229, kKeyNone}, {0xDE, kKeyNone}, {124, kKeyNone}, {0x6A, kKeyNone}, {0x10D, kKeyNone},
        {0x1BB, kKeyNone}, {0, kKeyNone},
    };
    for (const auto& [code, key] : cases) EXPECT_EQ(KeyOfVirtualKey(code), key) << code;
}

// Key events carry an empty text. Repeat and ImeDown start from Down and set one flag each, so any
// difference in handling comes from that flag alone.
Event Down(std::uint16_t key, TShiftState shift = 0)
{
    return Event{EventKind::KeyDown, key, shift, {}};
}

Event Repeat(std::uint16_t key, TShiftState shift = 0)
{
    Event event = Down(key, shift);
    event.Repeat = true;
    return event;
}

Event ImeDown(std::uint16_t key)
{
    Event event = Down(key);
    event.ImeKey = true;
    return event;
}

// The release takes its own shift state, which may differ from the press's; the "enter" case
// relies on this to show the program gets the release's shift.
Event Up(std::uint16_t key, TShiftState shift = 0)
{
    return Event{EventKind::KeyUp, key, shift, {}};
}

// Text events (typing, composition, paste, focus loss) carry kKeyNone and no shift, so only their
// kind and text matter.
Event Of(EventKind kind, const std::string& text)
{
    return Event{kind, kKeyNone, 0, text};
}

// The field holds "abc" (caret at its end) and is open; or it has the input method's "ka"
// composing at the caret as well; or it has been closed by an Enter.
enum class Field { Open, Composing, Closed };

// A player whose field is in one of those states, recording the key releases the program sees.
class FieldRig {
public:
    // Setup order matters. The form must exist before its OnKeyUp can be wrapped, and ProgramKeys
    // is cleared only after the state-building events, so the Enter that closes a Closed field is
    // never counted. The clipboard holds "xy\nz", and the "ctrl+v" case expects only "xy" to
    // arrive, so a paste stops at the line break.
    explicit FieldRig(Field field)
    {
        player.Create("");
        player.Backend.Clipboard = "xy\nz";
        Form().RunLine("(v)");
        auto original = Form().Edit1.OnKeyUp;
        // The wrapper records each release and then hands the same key and shift to the original
        // handler, so the program's behaviour is unchanged while ProgramKeys sees exactly what
        // reached it.
        Form().Edit1.OnKeyUp = [this, original](TObject* sender, std::uint16_t& key, TShiftState shift) {
            ProgramKeys.push_back({key, shift});
            original(sender, key, shift);
        };
        Send({Of(EventKind::TypeText, "abc")});
        if (field == Field::Composing) Send({Of(EventKind::Composition, "\x82\xa9")});  // ka
        // The Enter closes the field. Its text is then set back to "abc", so closed-field cases
        // compare against the same text and caret as open ones.
        if (field == Field::Closed) {
            Send({Down(kKeyReturn), Up(kKeyReturn)});
            Form().Edit1.SetText("abc");
        }
        ProgramKeys.clear();
    }
    TForm1& Form() { return *player.Form1; }
    // Every event of a batch is stamped with the backend's current elapsed time and handled by one
    // ProcessMessages call, so a case's events run as a single burst, in order.
    void Send(const std::vector<Event>& events)
    {
        for (const Event& event : events) player.Backend.At(player.Backend.Elapsed(), event);
        player.Application.ProcessMessages();
    }

    Player player;
    std::vector<std::pair<std::uint16_t, TShiftState>> ProgramKeys;
};

// Reader keys are served first. In "scale", the "=" typed with Ctrl+Plus never lands in the field.
// A repeated Ctrl+Plus scales twice, but a held F11 toggles only once. An Enter release reaches
// the program only after a press that no composition or input method consumed, and it closes the
// field. Keypad Enter arrives as kKeyReturn. An unnamed key's release reaches the program with
// Meta dropped from its shift.
TEST(KeyMapTest, EachInputMeetsTheReaderTheFieldOrTheProgramInThatOrder)
{
    using Keys = std::vector<std::pair<std::uint16_t, TShiftState>>;
    using Actions = std::vector<ReaderAction>;
    struct Case {
        const char* what;
        Field field;
        std::vector<Event> events;
        std::string text;  // the field's text after, and its composition after a '|'
        // The caret is a byte offset. In "focus lost", the two-byte text brings it to 5, and one
        // Left moves it back to 3, over the whole double-byte character.
        std::size_t caret;
        Keys program;      // the key releases the program sees
        Actions reader;
        bool open;         // the field is still open
    } const cases[] = {
        {"backspace", Field::Open, {Down(kKeyBackspace), Up(kKeyBackspace)}, "ab", 2, {{kKeyBackspace, 0}}, {}, true},
        {"left, shift+delete", Field::Open, {Down(kKeyLeft), Down(kKeyDelete, ssShift)}, "ab", 2, {}, {}, true},
        {"home, typing", Field::Open, {Down(kKeyHome), Of(EventKind::TypeText, "x")}, "xabc", 1, {}, {}, true},
        {"ctrl+backspace", Field::Open, {Down(kKeyBackspace, ssCtrl)}, "abc", 3, {}, {}, true},
        {"while composing", Field::Composing, {Down(kKeyBackspace), Down(kKeyLeft)}, "abc|\x82\xa9", 3, {}, {}, true},
        {"closed field", Field::Closed, {Down(kKeyBackspace), Of(EventKind::TypeText, "x"), Of(EventKind::Paste, "y")}, "abc", 3, {}, {}, false},
        {"composition ends", Field::Composing, {Of(EventKind::Composition, ""), Of(EventKind::TypeText, "\x82\xa9")}, "abc\x82\xa9", 5, {}, {}, true},
        {"ctrl+v", Field::Open, {Down('V', ssCtrl)}, "abcxy", 5, {}, {}, true},
        {"paste", Field::Open, {Of(EventKind::Paste, "p\r\nq")}, "abcp", 4, {}, {}, true},
        {"scale", Field::Open, {Down(kKeyPlus, ssCtrl), Of(EventKind::TypeText, "="), Up(kKeyPlus, ssCtrl), Down(kKeyMinus, ssCtrl), Up(kKeyMinus)}, "abc", 3, {}, {ReaderAction::ScaleUp, ReaderAction::ScaleDown}, true},
        {"scale held", Field::Open, {Down(kKeyPlus, ssCtrl), Repeat(kKeyPlus, ssCtrl), Up(kKeyPlus)}, "abc", 3, {}, {ReaderAction::ScaleUp, ReaderAction::ScaleUp}, true},
        {"fullscreen held", Field::Closed, {Down(kKeyF11), Repeat(kKeyF11), Up(kKeyF11)}, "abc", 3, {}, {ReaderAction::ToggleFullscreen}, false},
        {"unnamed key", Field::Open, {Down(kKeyNone, ssMeta | ssShift), Up(kKeyNone, ssMeta | ssShift)}, "abc", 3, {{0, ssShift}}, {}, true},
        {"enter", Field::Open, {Down(kKeyReturn), Up(kKeyReturn, ssCtrl)}, "abc", 3, {{kKeyReturn, ssCtrl}}, {}, false},
        {"keypad enter", Field::Open, {Down(kKeyKeypadEnter), Up(kKeyKeypadEnter)}, "abc", 3, {{kKeyReturn, 0}}, {}, false},
        {"enter never pressed", Field::Open, {Up(kKeyReturn)}, "abc", 3, {}, {}, true},
        {"enter confirming", Field::Composing, {Down(kKeyReturn), Of(EventKind::Composition, ""), Of(EventKind::TypeText, "\x82\xa9"), Up(kKeyReturn)}, "abc\x82\xa9", 5, {}, {}, true},
        {"enter the input method took", Field::Open, {ImeDown(kKeyReturn), Up(kKeyReturn)}, "abc", 3, {}, {}, true},
        {"enter repeated into a composition", Field::Open, {Down(kKeyReturn), Of(EventKind::Composition, "\x82\xa9"), Repeat(kKeyReturn), Of(EventKind::Composition, ""), Up(kKeyReturn)}, "abc", 3, {}, {}, true},
        {"focus lost", Field::Composing, {Of(EventKind::FocusLost, ""), Of(EventKind::TypeText, "\x82\xa9"), Down(kKeyLeft)}, "abc\x82\xa9", 3, {}, {}, true},
        {"wheel", Field::Open, {Event{EventKind::Wheel, 0, 0, {}, false, false, -1, 0, 3}}, "abc", 3, {}, {}, true},
    };
    // A new FieldRig per case keeps field state, key records and reader actions from leaking
    // between cases.
    for (const Case& c : cases) {
        FieldRig rig(c.field);
        rig.Send(c.events);
        const TEdit& field = rig.Form().Edit1;
        // The composition is appended after "|" only when it is non-empty, so a field with no
        // composition compares as plain text such as "abc".
        EXPECT_EQ(field.Text() + (field.Composition().empty() ? "" : "|" + field.Composition()), c.text) << c.what;
        EXPECT_EQ(field.CaretPos(), c.caret) << c.what;
        EXPECT_EQ(rig.ProgramKeys, c.program) << c.what;
        EXPECT_EQ(rig.player.Backend.ReaderActions, c.reader) << c.what;
        EXPECT_EQ(field.Visible(), c.open) << c.what;
    }
}

// OnReaderKey sees each reader action first, and returning true keeps that action from the
// backend. Here ScaleUp is taken and ToggleFullscreen is passed on, so the hook sees both but only
// the toggle reaches ReaderActions. Neither key touches the field's text or the program's key
// handler.
TEST(KeyMapTest, TheApplicationMayTakeAReadersKeyBeforeTheWindow)
{
    FieldRig rig(Field::Open);
    std::vector<ReaderAction> taken;
    rig.player.Application.OnReaderKey = [&taken](ReaderAction action) {
        taken.push_back(action);
        return action == ReaderAction::ScaleUp;
    };
    rig.Send({Down(kKeyPlus, ssCtrl), Up(kKeyPlus, ssCtrl), Down(kKeyF11), Up(kKeyF11)});
    EXPECT_EQ(taken, (std::vector<ReaderAction>{ReaderAction::ScaleUp, ReaderAction::ToggleFullscreen}));
    EXPECT_EQ(rig.player.Backend.ReaderActions, std::vector<ReaderAction>{ReaderAction::ToggleFullscreen});
    EXPECT_TRUE(rig.ProgramKeys.empty());
    EXPECT_EQ(rig.Form().Edit1.Text(), "abc");
}

}  // namespace
}  // namespace kirune
