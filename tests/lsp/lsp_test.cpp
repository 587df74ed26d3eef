// kirune-lsp's parts: the message framing, positions between the editor's Unicode and the
// script's code page 932 bytes, the reading of lines, and the protocol as a client speaks it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lsp/document.h"
#include "lsp/line_reading.h"
#include "lsp/message_reader.h"
#include "explore.h"
#include "lsp/server.h"

// Declared here so posix_spawn below can hand the test's own environment to the child server.
extern char** environ;

namespace kirune::lsp {
namespace {

using Json = nlohmann::json;

// Wraps a body in one header line and a blank line, counting bytes. For example, Framed("[]")
// gives "Content-Length: 2\r\n\r\n[]". The header name can be changed so a case can check that the
// name's letter case does not matter.
std::string Framed(const std::string& body, const std::string& header = "Content-Length")
{
    return header + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(MessageReaderTest, MessagesInAnyPieces)
{
    // Three frames in one stream. A Content-Type line stands before the second frame, so the
    // reader must skip header lines it does not need. The second frame uses a lowercase header
    // name, and the third has a body of length 0.
    const std::string stream = Framed("{\"a\":1}") + "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" + Framed("[]", "content-length") + Framed("");
    // Pieces of 1 byte cut every header and body apart. Pieces of 7 bytes cut mid-line. The whole
    // stream at once completes all three frames in a single Feed.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        MessageReader reader;
        std::vector<std::string> bodies;
        // substr clamps the last piece to what is left, so the stream size need not be a multiple
        // of the piece size.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.Feed(stream.substr(at, piece));
            // Next is drained in a loop after every Feed, because one piece can complete more than
            // one frame.
            while (const auto frame = reader.Next()) {
                ASSERT_TRUE(frame->Error.empty()) << frame->Error;
                bodies.push_back(frame->Body);
            }
        }
        EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "[]", ""})) << "pieces of " << piece;
        // Nothing may stay buffered, not even the empty last frame, once every frame has been
        // taken.
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

// Each case breaks the framing in one way. The last case sends one byte more than kMaxHeaderBytes
// with no blank line, so the headers never end.
TEST(MessageReaderTest, BrokenFramingIsAnErrorForGood)
{
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"no length", "Content-Type: x\r\n\r\n{}"},
        {"a length that is no number", "Content-Length: 12a\r\n\r\n{}"},
        {"a negative length", "Content-Length: -1\r\n\r\n{}"},
        {"a header line without a colon", "Content-Length 2\r\n\r\n{}"},
        {"a body beyond the limit", "Content-Length: 99999999999\r\n\r\n"},
        {"headers that never end", std::string(MessageReader::kMaxHeaderBytes + 1, 'x')},
    };
    for (const auto& c : cases) {
        MessageReader reader;
        reader.Feed(c.stream);
        // An error still comes back as a frame, with Error set; it does not come back as an empty
        // optional.
        const auto frame = reader.Next();
        ASSERT_TRUE(frame.has_value()) << c.name;
        EXPECT_FALSE(frame->Error.empty()) << c.name;
        // A well-formed frame fed after the error must still read as an error. The result of Next
        // is dereferenced without a check, so this relies on Next returning a frame here.
        reader.Feed(Framed("{}"));
        EXPECT_FALSE(reader.Next()->Error.empty()) << c.name << ": the stream stays broken";
    }
}

TEST(DocumentTest, LinesAndPositionsInBothUnits)
{
    // "a", "あ" (2 bytes), "😀" (no Shift-JIS form: one "?"), "ｱ" (half-width: 1 byte), "b".
    const Document document("x\r\na\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBD\xB1" "b\rlast\n", 1);
    // "\r\n", a lone "\r" and "\n" each end a line. The text after the final "\n" is an empty
    // fourth line.
    ASSERT_EQ(document.LineCount(), 4u);
    EXPECT_EQ(document.Cp932Line(1), "a\x82\xa0?\xB1" "b");
    EXPECT_EQ(document.Cp932Line(2), "last");
    EXPECT_EQ(document.Cp932Line(3), "");
    // Each case pairs an editor column with a byte offset in the code page 932 line. In UTF-16,
    // "a" is column 0, "あ" column 1 (bytes 1-2), the emoji columns 2-3 (byte 3), "ｱ" column 4 and
    // "b" column 5. In UTF-8 the columns are 1, 3, 4 and 3 bytes wide, which gives 4, 8, 11 and
    // 12.
    const struct {
        PositionUnit unit;
        std::size_t column;
        std::size_t byte;
    } cases[] = {
        {PositionUnit::Utf16, 0, 0}, {PositionUnit::Utf16, 1, 1}, {PositionUnit::Utf16, 2, 3}, {PositionUnit::Utf16, 4, 4}, {PositionUnit::Utf16, 5, 5}, {PositionUnit::Utf16, 6, 6},
        {PositionUnit::Utf8, 1, 1},  {PositionUnit::Utf8, 4, 3},  {PositionUnit::Utf8, 8, 4},  {PositionUnit::Utf8, 11, 5}, {PositionUnit::Utf8, 12, 6},
    };
    // Every case is checked in both directions, so the two conversions must agree at each
    // character boundary.
    for (const auto& c : cases) {
        EXPECT_EQ(document.ToByte(1, c.column, c.unit), c.byte) << "column " << c.column;
        EXPECT_EQ(document.ToColumn(1, c.byte, c.unit), c.column) << "byte " << c.byte;
    }
    EXPECT_EQ(document.ToByte(1, 99, PositionUnit::Utf16), 6u) << "a column past the end is the end";
    // Six UTF-16 units: 1 + 1 + 2 + 1 + 1.
    EXPECT_EQ(document.ColumnCount(1, PositionUnit::Utf16), 6u);
    const auto unstorable = document.UnstorableCharacters(1, PositionUnit::Utf16);
    ASSERT_EQ(unstorable.size(), 1u);
    // The emoji is reported at its UTF-16 column 2 with width 2, the surrogate pair, not at its
    // byte offset.
    EXPECT_EQ(unstorable[0].Column, 2u);
    EXPECT_EQ(unstorable[0].Width, 2u);
    // A "?" already in the source is not reported. A question mark in the converted bytes alone
    // therefore does not count as an unstorable character.
    EXPECT_TRUE(Document("a?b", 1).UnstorableCharacters(0, PositionUnit::Utf16).empty()) << "a question mark of its own";
}

std::string Text(std::string_view line, const std::optional<Span>& span)
{
    return span ? std::string(line.substr(span->Start, span->Length)) : "<none>";
}

TEST(LineReadingTest, ReadsAsThePlayerDoes)
{
    // The expected readings follow the player even where they look odd. "?a<b !hi" reads as no
    // command. "$CLS now" is not a clear-screen. In "?a=\"yes\" ?c<>d" the first compared name
    // runs up to the "<>".
    const struct {
        std::string line;
        LineKind kind;
        std::string label;                // "<none>" when the line jumps nowhere
        std::vector<std::string> names;   // "S:", "C:" or "E:" and the name
    } cases[] = {
        {"  / Start  ", LineKind::Jump, "Start", {}},
        {"/", LineKind::Jump, "", {}},
        {"?a=b /#x", LineKind::Condition, "#x", {"C:a", "C:b"}},
        {"?a=\"yes\" ?c<>d /#x", LineKind::Condition, "#x", {"C:a=\"yes\" ?c", "C:d"}},
        {"?a=b !x<>y", LineKind::Condition, "<none>", {"C:a=b !x"}},
        {"?a<b<>c !x", LineKind::Condition, "<none>", {"C:a", "C:<>c"}},
        {"?=\"yes\" !ok", LineKind::Condition, "<none>", {}},
        {"?a<b !hi", LineKind::NoCommand, "<none>", {}},
        {"&a = hello", LineKind::Assignment, "<none>", {"S:a"}},
        {"&abc", LineKind::Assignment, "<none>", {}},
        {"( name ) more", LineKind::Input, "<none>", {"S: name "}},
        {"(name", LineKind::Input, "<none>", {}},
        {"!%a% 50%% %b% 100%", LineKind::Print, "<none>", {"E:a", "E:b"}},
        {"!/#x", LineKind::Print, "<none>", {}},
        {"#label", LineKind::Comment, "<none>", {}},
        {"\x81\x49oops", LineKind::DoubleByteText, "<none>", {}},
        {"$ cls", LineKind::ClearScreen, "<none>", {}},
        {"$CLS now", LineKind::NoCommand, "<none>", {}},
        {"$gamename \"t\"", LineKind::GameName, "<none>", {}},
        {"$COPYRIGHTS", LineKind::Banner, "<none>", {}},
    };
    // Each case compares the kind, the jump label's text and the names with their roles, all cut
    // from the line by their spans.
    for (const auto& c : cases) {
        const LineReading reading = ReadScriptLine(c.line);
        EXPECT_EQ(reading.Kind, c.kind) << c.line;
        EXPECT_EQ(Text(c.line, reading.JumpLabel), c.label) << c.line;
        std::vector<std::string> names;
        // Set maps to "S:", Compared maps to "C:", and any other role maps to "E:".
        for (const NameUse& use : reading.Names) names.push_back(std::string(use.Role == NameRole::Set ? "S:" : use.Role == NameRole::Compared ? "C:" : "E:") + Text(c.line, use.At));
        EXPECT_EQ(names, c.names) << c.line;
    }
}

// A server with a client that keeps what it is sent.
class ServerTest : public ::testing::Test {
protected:
    // The first callback keeps every message the server sends. The second only records each
    // exploration the server asks for, with its uri, path and generation, so tests can answer it
    // later through ExplorationFinished.
    ServerTest()
        : server_([this](const Json& message) { sent_.push_back(message); },
                  [this](const std::string& uri, const std::string& path, std::uint64_t generation) { explorations_.push_back({uri, path, generation}); })
    {
    }

    // The serialized message is handled, and PublishChanged runs, so whatever the server publishes
    // for the change is in sent_ when this returns. The reply whose id matches is returned. A
    // notification, or a request with no matching reply, gives a null Json.
    Json Send(const Json& message)
    {
        // Clearing first means sent_ holds only what this one message caused. Diagnostics and
        // sent_.back() rely on that.
        sent_.clear();
        server_.Handle(message.dump());
        server_.PublishChanged();
        for (const Json& reply : sent_) {
            if (reply.contains("id") && message.contains("id") && reply["id"] == message["id"]) return reply;
        }
        return nullptr;
    }

    Json Request(const std::string& method, Json params)
    {
        // Ids count up from 1, so each reply can be told apart from those of earlier requests.
        return Send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", std::move(params)}});
    }

    void Notify(const std::string& method, Json params) { Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}); }

    // A test that passes capabilities here changes how the server counts positions for the rest of
    // that test, as ErrorsAndTheLifecycle does with UTF-8.
    void Start(Json capabilities = Json::object())
    {
        ASSERT_TRUE(Request("initialize", {{"capabilities", capabilities}}).contains("result"));
        Notify("initialized", Json::object());
    }

    void Open(const std::string& text)
    {
        // The document always opens as kUri, at version 1.
        Notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"languageId", "kirune"}, {"version", 1}, {"text", text}}}});
    }

    // The diagnostics published last, as "line:code".
    std::vector<std::string> Diagnostics() const
    {
        // found is cleared at each publishDiagnostics message, so only the last publication
        // counts. Its lines are zero-based.
        std::vector<std::string> found;
        for (const Json& message : sent_) {
            if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
            found.clear();
            for (const Json& d : message["params"]["diagnostics"]) found.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" + d["code"].get<std::string>());
        }
        return found;
    }

    // Builds the params of a position request; line and character are zero-based.
    Json At(int line, int character) const { return {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", line}, {"character", character}}}}; }

    // The edits of a rename or a fix applied to lines of text.
    static std::vector<std::string> Apply(std::vector<std::string> lines, const Json& edits)
    {
        // Edits are applied from the last start position back to the first, so an edit never
        // shifts the columns of an edit still waiting. Only the start line is read, so each edit
        // must stay within one line.
        std::vector<Json> sorted(edits.begin(), edits.end());
        std::sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
            return std::make_pair(a["range"]["start"]["line"].get<int>(), a["range"]["start"]["character"].get<int>()) >
                   std::make_pair(b["range"]["start"]["line"].get<int>(), b["range"]["start"]["character"].get<int>());
        });
        for (const Json& edit : sorted) {
            // The test texts are ASCII, so columns are bytes.
            std::string& line = lines[edit["range"]["start"]["line"].get<std::size_t>()];
            const auto from = edit["range"]["start"]["character"].get<std::size_t>();
            const auto to = edit["range"]["end"]["character"].get<std::size_t>();
            line.replace(from, to - from, edit["newText"].get<std::string>());
        }
        return lines;
    }

    static constexpr const char* kUri = "file:///tmp/story.txt";
    struct Exploration {
        std::string Uri;
        std::string Path;
        std::uint64_t Generation;
    };
    // The server is built in the constructor with callbacks that capture this, so the fixture must
    // stay at one address while the server lives.
    Server server_;
    std::vector<Json> sent_;
    std::vector<Exploration> explorations_;
    int id_ = 0;
};

TEST_F(ServerTest, DiagnosticsCarryTheCheckAndTheCharactersShiftJisCannotStore)
{
    Start();
    // Line 1 has a character beyond the Basic Multilingual Plane before the one Shift-JIS lacks.
    Open("!ok\n!\xF0\x9F\x98\x80 \xE2\x98\x83\n/#nowhere\n\xEF\xBC\x81" "full width\n");
    const std::vector<std::string> expected{"1:unstorable-character", "1:unstorable-character", "2:missing-label", "3:full-width"};
    std::vector<std::string> found = Diagnostics();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // In UTF-16 the snowman stands at column 4, behind the surrogate pair.
    bool sawSnowman = false;
    for (const Json& d : sent_.back()["params"]["diagnostics"]) {
        if (d["code"] == "unstorable-character" && d["range"]["start"]["character"] == 4) sawSnowman = d["range"]["end"]["character"] == 5;
    }
    EXPECT_TRUE(sawSnowman);

    // A change is checked again; the fix removes the finding.
    Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}}, {"contentChanges", {{{"text", "!ok\n"}}}}});
    // A change with no range replaces the whole text. The new diagnostics carry the version the
    // change gave.
    EXPECT_TRUE(Diagnostics().empty());
    EXPECT_EQ(sent_.back()["params"]["version"], 2);
}

TEST_F(ServerTest, ChangesApplyInTheirRangesInOrder)
{
    Start();
    // "😀" takes two UTF-16 units; CR LF ends the first line.
    Open("!\xF0\x9F\x98\x80" "ab\r\n/#x\n#y\n");
    Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                      {"contentChanges",
                                       {{{"range", {{"start", {{"line", 0}, {"character", 3}}}, {"end", {{"line", 0}, {"character", 4}}}}}, {"text", "B"}},
                                        {{"range", {{"start", {{"line", 1}, {"character", 2}}}, {"end", {{"line", 1}, {"character", 3}}}}}, {"text", "y"}},
                                        {{"range", {{"start", {{"line", 3}, {"character", 0}}}, {"end", {{"line", 3}, {"character", 0}}}}}, {"text", "!end\n"}}}}});
    EXPECT_EQ(Request("textDocument/definition", At(1, 2))["result"]["range"]["start"]["line"], 2) << "the jump now reads /#y";
    std::vector<std::string> symbols;
    const Json reply = Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}});
    for (const Json& symbol : reply["result"]) symbols.push_back(symbol["name"]);
    // Only "#y" is listed, because it is now the line a jump reaches.
    EXPECT_EQ(symbols, (std::vector<std::string>{"#y"}));
    // Columns count UTF-16 units: the "a" behind the surrogate pair is column 3.
    EXPECT_EQ(Utf8OffsetOf("!\xF0\x9F\x98\x80" "ab\r\nz", 0, 3, PositionUnit::Utf16), 5u);
    // A column past the line's end stops at byte 7, before the "\r\n".
    EXPECT_EQ(Utf8OffsetOf("!\xF0\x9F\x98\x80" "ab\r\nz", 0, 9, PositionUnit::Utf16), 7u);
    EXPECT_EQ(Utf8OffsetOf("!\xF0\x9F\x98\x80" "ab\r\nz", 1, 1, PositionUnit::Utf16), 10u);
    // A line beyond the text gives the text's length, 3.
    EXPECT_EQ(Utf8OffsetOf("a\rb", 5, 0, PositionUnit::Utf8), 3u);
}

TEST_F(ServerTest, DefinitionAndReferencesFollowTheJumpsRule)
{
    Start();
    const std::vector<std::string> lines{
        "/#TWO",            // 0: reaches line 3, letter case ignored
        "?a=b ?c=d /#two",  // 1: a jump in a chain of conditions
        " #two",            // 2: blanks around it: no jump reaches it
        "#two",             // 3: the first line equal to the label
        "#Two",             // 4: equal too, but later
        "!/#two",           // 5: print text that only looks like a jump
        "/#none",           // 6: reaches nothing
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Open(text);
    // The cursor is on the last character of each jump's label. Letter case is ignored both in
    // "#TWO" and inside the chain of conditions.
    for (const int from : {0, 1}) {
        const Json reply = Request("textDocument/definition", At(from, static_cast<int>(lines[from].size()) - 1));
        EXPECT_EQ(reply["result"]["range"]["start"]["line"], 3) << "from line " << from;
    }
    // A jump that reaches no line has a null result, not an error.
    EXPECT_TRUE(Request("textDocument/definition", At(6, 3))["result"].is_null());

    const Json references = Request("textDocument/references", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 3}, {"character", 1}}}, {"context", {{"includeDeclaration", false}}}});
    std::vector<int> at;
    for (const Json& location : references["result"]) at.push_back(location["range"]["start"]["line"]);
    EXPECT_EQ(at, (std::vector<int>{0, 1}));

    const Json hover = Request("textDocument/hover", At(3, 1));
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("2 jumps reach it, from lines 1, 2"), std::string::npos) << hover.dump();

    std::vector<std::string> symbols;
    const Json reply = Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}});
    for (const Json& symbol : reply["result"]) symbols.push_back(symbol["name"]);
    EXPECT_EQ(symbols, (std::vector<std::string>{"#two", "#Two"})) << "the line reached, and a comment written as a label";
}

TEST_F(ServerTest, RenameTouchesOnlyWhatTheNameIs)
{
    Start();
    const std::vector<std::string> lines{
        "(name)", "?NAME=\"x\" /#end", "!%Name% and name and %names%", "&other=name", "#end", "!#end",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Open(text);

    // From "%Name%", the rename covers the variable in every role, with letter case ignored. The
    // plain word "name" in print text and in an assigned value stays unchanged, and so does
    // "%names%".
    Json reply = Request("textDocument/rename", [&] { Json p = At(2, 3); p["newName"] = "who"; return p; }());
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    EXPECT_EQ(Apply(lines, reply["result"]["changes"][kUri]),
              (std::vector<std::string>{"(who)", "?who=\"x\" /#end", "!%who% and name and %names%", "&other=name", "#end", "!#end"}));

    reply = Request("textDocument/rename", [&] { Json p = At(1, 12); p["newName"] = "#finish"; return p; }());
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    EXPECT_EQ(Apply(lines, reply["result"]["changes"][kUri]),
              (std::vector<std::string>{"(name)", "?NAME=\"x\" /#finish", "!%Name% and name and %names%", "&other=name", "#finish", "!#end"}));

    const struct {
        int line;
        int character;
        const char* newName;
    } refused[] = {
        {0, 2, "a=b"},      // the "=" would split the condition elsewhere
        {0, 2, "other"},    // two variables would become one
        {0, 2, "a%b"},      // a "%" would end the expansion
        {4, 1, "(name)"},   // a line that reads so already takes the jumps
        {4, 1, " #end2"},   // no jump reaches a line with a blank in front
        {3, 8, "x\xE2\x98\x83"},  // Shift-JIS cannot store it
    };
    // Each refused name must come back as an error response, not as an empty edit.
    for (const auto& r : refused) {
        Json params = At(r.line, r.character);
        params["newName"] = r.newName;
        EXPECT_TRUE(Request("textDocument/rename", params).contains("error")) << r.newName;
    }
}

TEST_F(ServerTest, CompletionOffersLabelsAfterAJumpAndVariablesInsideAnExpansion)
{
    Start();
    // Lines are 0 "(hero)", 1 "&gold=1", 2 "#town", 3 "/#t", 4 "!%h" and 5 "?gold=\"1\" /".
    Open("(hero)\n&gold=1\n#town\n/#t\n!%h\n?gold=\"1\" /\n");
    auto labels = [&](int line, int character) {
        std::vector<std::string> found;
        const Json reply = Request("textDocument/completion", At(line, character));
        for (const Json& item : reply["result"]) found.push_back(item["label"]);
        return found;
    };
    EXPECT_EQ(labels(3, 3), (std::vector<std::string>{"#town"}));
    EXPECT_EQ(labels(5, 11), (std::vector<std::string>{"#town"}));
    // Both variables are listed in the order they appear in the script, even though only "hero"
    // starts with "h".
    EXPECT_EQ(labels(4, 3), (std::vector<std::string>{"hero", "gold"}));
    EXPECT_TRUE(labels(1, 3).empty());
    const Json item = Request("textDocument/completion", At(4, 3))["result"][0];
    EXPECT_EQ(item["textEdit"]["newText"], "hero%") << "an expansion not yet closed is closed";
}

TEST_F(ServerTest, QuickFixWritesTheHalfWidthCommand)
{
    Start();
    // A full-width space, then a full-width "!".
    Open("\xE3\x80\x80\xEF\xBC\x81hello\n");
    Json diagnostic;
    for (const Json& d : sent_.back()["params"]["diagnostics"]) {
        if (d["code"] == "full-width") diagnostic = d;
    }
    ASSERT_FALSE(diagnostic.is_null());
    const Json actions = Request("textDocument/codeAction", {{"textDocument", {{"uri", kUri}}}, {"range", diagnostic["range"]}, {"context", {{"diagnostics", {diagnostic}}}}})["result"];
    ASSERT_EQ(actions.size(), 1u);
    const Json edit = actions[0]["edit"]["changes"][kUri][0];
    EXPECT_EQ(edit["range"]["start"]["character"], 0);
    EXPECT_EQ(edit["range"]["end"]["character"], 2);
    EXPECT_EQ(edit["newText"], "!");
}

TEST_F(ServerTest, ErrorsAndTheLifecycle)
{
    // A request before initialize gets -32002, the code for a server not yet initialized.
    EXPECT_EQ(Request("textDocument/hover", At(0, 0))["error"]["code"], -32002) << "before initialize";
    // The client offers UTF-8 and UTF-16. The comment further down shows that the server takes
    // UTF-8 here.
    Start({{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}});
    sent_.clear();
    server_.Handle("{not json");
    ASSERT_EQ(sent_.size(), 1u);
    // The parse error carries a null id, since no id could be read.
    EXPECT_EQ(sent_[0]["error"]["code"], -32700);
    EXPECT_TRUE(sent_[0]["id"].is_null());
    // An empty array has no id, so Send finds no reply to return. The invalid-request answer is
    // still in sent_.
    EXPECT_EQ(Send(Json::array())["error"]["code"], nullptr) << "no id to answer";
    EXPECT_EQ(sent_[0]["error"]["code"], -32600);
    EXPECT_EQ(Request("no/such", Json::object())["error"]["code"], -32601);
    EXPECT_EQ(Request("textDocument/definition", {{"textDocument", 5}})["error"]["code"], -32602);
    // -32803 marks a well-formed request the server cannot carry out, here because no document is
    // open.
    EXPECT_EQ(Request("textDocument/hover", At(0, 0))["error"]["code"], -32803) << "a document not open";
    Notify("$/unknownNotification", Json::object());
    EXPECT_TRUE(sent_.empty()) << "unknown notifications get no answer";

    // UTF-8 positions, as offered: "あ" takes three columns.
    Open("\xE3\x81\x82" "/#a\n#a\n");
    // "あ" takes columns 0-2 in UTF-8, so column 3 is on the "/". A line that starts with
    // double-byte text is not a jump.
    EXPECT_EQ(Request("textDocument/definition", At(0, 3))["result"], nullptr) << "a line starting with double-byte text is skipped";
    Open("!\xE3\x81\x82%x%\n");
    // "!" is column 0 and "あ" columns 1-3, then "%" at 4. The hover's range starts at column 5, at
    // "x", the name itself.
    EXPECT_EQ(Request("textDocument/hover", At(0, 5))["result"]["range"]["start"]["character"], 5);

    EXPECT_TRUE(Request("shutdown", nullptr).contains("result"));
    // After shutdown, any further request is refused as invalid.
    EXPECT_EQ(Request("textDocument/hover", At(0, 0))["error"]["code"], -32600);
    EXPECT_FALSE(server_.ExitRequested());
    // Exit status 0 because shutdown came before exit. The process test below expects 1 without
    // shutdown.
    Notify("exit", nullptr);
    EXPECT_TRUE(server_.ExitRequested());
    EXPECT_EQ(server_.ExitStatus(), 0);
}

TEST_F(ServerTest, HintsComeFromTheLatestSaveAndLeaveLinesThatChanged)
{
    Start();
    Open("!a\n!b\n");
    Notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
    Notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
    // Each save asks for an exploration of the saved file's path, with its own generation.
    ASSERT_EQ(explorations_.size(), 2u);
    EXPECT_EQ(explorations_[0].Path, "/tmp/story.txt");
    sent_.clear();
    // The first save's result is dropped, because a later save has replaced it.
    server_.ExplorationFinished(kUri, explorations_[0].Generation, {{0, true, "old", "!a"}});
    EXPECT_TRUE(sent_.empty()) << "a save's exploration that a later save replaced";
    // Each note gives a line, a flag, its text and the line's text at save time. These map to the
    // codes never-run and stops-here.
    server_.ExplorationFinished(kUri, explorations_[1].Generation, {{0, true, "never ran", "!a"}, {1, false, "stopped", "!b"}});
    EXPECT_EQ(Diagnostics(), (std::vector<std::string>{"0:never-run", "1:stops-here"}));
    Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}}, {"contentChanges", {{{"text", "!a\n!changed\n"}}}}});
    EXPECT_EQ(Diagnostics(), (std::vector<std::string>{"0:never-run"}));
    // Percent-escapes in a file uri are decoded. A uri of any other scheme has no path.
    EXPECT_EQ(PathOfUri("file:///a%20b/c.txt"), "/a b/c.txt");
    EXPECT_EQ(PathOfUri("untitled:1"), std::nullopt);
}

}  // namespace
}  // namespace kirune::lsp

namespace kirune::lsp {
namespace {

// Status holds the exit code, or 128 plus the signal number when a signal ended the server. It
// stays -1 only if never set.
struct Ended {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the built server with `input` on its standard input, which then closes, as a client that
// goes away does.
Ended RunServer(const std::string& input)
{
    // mkstemp replaces the XXXXXX in place, so these arrays later hold the real names for reading
    // and unlinking.
    char inPath[] = "/tmp/kirune-lsp-in.XXXXXX";
    char outPath[] = "/tmp/kirune-lsp-out.XXXXXX";
    char errPath[] = "/tmp/kirune-lsp-err.XXXXXX";
    const int in = ::mkstemp(inPath);
    const int out = ::mkstemp(outPath);
    const int err = ::mkstemp(errPath);
    // The input is written in full and rewound, so the child reads it from the start and then sees
    // end of file.
    if (in < 0 || out < 0 || err < 0 || ::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()) || ::lseek(in, 0, SEEK_SET) != 0) throw std::runtime_error("temporary files");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The three files become the child's standard input, output and error. The parent keeps its
    // own descriptors to close later.
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    // KIRUNE_LSP is given at build time as the path of the built server. posix_spawn needs it
    // writable, hence the array.
    char program[] = KIRUNE_LSP;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, so that number goes to
    // strerror.
    if (spawned != 0) throw std::runtime_error(std::string("cannot start kirune-lsp: ") + std::strerror(spawned));
    int status = 0;
    // The wait is retried when a signal interrupts it, so the outputs are read only after the
    // child has ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    auto slurp = [](const char* path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    // The outputs are read by name after the child has ended, so all it wrote is there.
    Ended ended{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(outPath), slurp(errPath)};
    for (const int fd : {in, out, err}) ::close(fd);
    for (const char* path : {inPath, outPath, errPath}) ::unlink(path);
    return ended;
}

std::string Message(const Json& message)
{
    // Frames the compact dump, so Content-Length counts its bytes.
    return Framed(message.dump());
}

TEST(ServerProcessTest, EndsCleanlyWhateverTheClientDoes)
{
    const std::string initialize = Message({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", Json::object()}}}});
    const std::string goodbye = Message({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) + Message({{"jsonrpc", "2.0"}, {"method", "exit"}});
    // A document of 4 MB in one message.
    std::string huge;
    for (int i = 0; i < 200000; ++i) huge += "!line " + std::to_string(i) + "\n";
    huge += "!%last%\n";
    const std::string open = Message({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", {{"textDocument", {{"uri", "file:///tmp/huge.txt"}, {"version", 1}, {"text", huge}}}}}});
    // status is the exit code expected. Only shutdown followed by exit ends with 0. Any other way
    // the input ends, including a broken header, ends with 1.
    const struct {
        const char* name;
        std::string input;
        int status;
        const char* inOutput;  // a piece the output must hold
    } cases[] = {
        {"shutdown, then exit", initialize + goodbye, 0, "\"id\":2"},
        {"exit without shutdown", initialize + Message({{"jsonrpc", "2.0"}, {"method", "exit"}}), 1, "\"id\":1"},
        {"the client goes away", initialize, 1, "\"id\":1"},
        {"the client goes away in the middle of a message", initialize + "Content-Length: 100\r\n\r\n{\"jsonrpc\"", 1, "\"id\":1"},
        {"a header that makes no sense", initialize + "Content-Length: many\r\n\r\n{}", 1, "\"id\":1"},
        {"malformed JSON and unknown methods", initialize + Framed("{\"id\":") + Message({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "x/y"}}) + goodbye, 0, "-32601"},
        {"a huge document", initialize + open + Message({{"jsonrpc", "2.0"}, {"id", 4}, {"method", "textDocument/hover"}, {"params", {{"textDocument", {{"uri", "file:///tmp/huge.txt"}}}, {"position", {{"line", 200000}, {"character", 3}}}}}}) + goodbye, 0,
         "variable `last`"},
    };
    // Every case starts a fresh process, and on failure only the first 300 bytes of output are
    // printed.
    for (const auto& c : cases) {
        const Ended ended = RunServer(c.input);
        EXPECT_EQ(ended.Status, c.status) << c.name << ": " << ended.Err;
        EXPECT_NE(ended.Out.find(c.inOutput), std::string::npos) << c.name << ": " << ended.Out.substr(0, 300);
    }
}

}  // namespace
}  // namespace kirune::lsp

namespace kirune::run {
namespace {

TEST(ExplorationTest, EndsWhenToldAndReportsThePlaythroughsItMade)
{
    char path[] = "/tmp/kirune-explore.XXXXXX";
    const int fd = ::mkstemp(path);
    // Zero-based lines are 0 "(a)", 1 a conditional jump to "#x", 2 "!plain", 3 "#x" and 4 "stop
    // here".
    const std::string script = "(a)\n?a=\"x\" /#x\n!plain\n#x\nstop here\n";
    ASSERT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(fd);
    int asked = 0;
    // The callback lets the run go on the first time it is asked and ends it the second time. Two
    // playthroughs are made in all, and it is asked exactly twice.
    const Exploration exploration = ExploreScript(path, 100, 1, 1000, [&] { return ++asked < 2; }, true);
    ::unlink(path);
    EXPECT_FALSE(exploration.Failed);
    EXPECT_EQ(exploration.Playthroughs, 2u);
    EXPECT_EQ(asked, 2);
    bool stopNoted = false;
    for (const ExplorationNote& note : exploration.Notes) {
        if (note.Line == 4 && !note.NeverRun && !note.Replay) stopNoted = note.Text.find(" of 2 playthroughs stopped for good here") != std::string::npos;
    }
    EXPECT_TRUE(stopNoted);
}

}  // namespace
}  // namespace kirune::run
