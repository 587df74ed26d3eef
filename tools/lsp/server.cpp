// kirune-lsp's protocol handling.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lsp/server.h"

#include <algorithm>
#include <stdexcept>

#include "lint/lint.h"
#include "platform/encoding.h"
#include "text/text.h"

namespace kirune::lsp {

namespace {

using Json = nlohmann::json;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
// The first of these are JSON-RPC's standard codes; kServerNotInitialized and kRequestFailed are
// the protocol's codes for a request sent before initialize and for a request that could not be
// carried out.
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;

// Diagnostic severities and tags.
constexpr int kError = 1;
constexpr int kWarning = 2;
constexpr int kHint = 4;
// This is a diagnostic tag, not a severity, so Publish puts it under "tags".
constexpr int kUnnecessary = 1;

constexpr int kSymbolKey = 20;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionReference = 18;

// A request that cannot be carried out, with the reason for the user.
class RequestError : public std::runtime_error {
public:
    // Code becomes the error code of the response that Handle sends for the failed request.
    RequestError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    int Code;
};

// id is null for messages whose id could not be read.
Json ErrorResponse(const Json& id, int code, const std::string& message)
{
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// The full-width forms of the command characters and their half-width forms.
constexpr std::pair<std::string_view, char> kFullWidthCommands[] = {
    {"\x81\x49", '!'}, {"\x81\x95", '&'}, {"\x81\x48", '?'}, {"\x81\x69", '('}, {"\x81\x5E", '/'}, {"\x81\x90", '$'}, {"\x81\x94", '#'}};
constexpr std::string_view kFullWidthSpace = "\x81\x40";

// The one mend of a line that starts with a full-width command character (or full-width spaces
// before a command character): the bytes to replace and their half-width replacement.
struct Mend {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::string Text;
};

// The scan skips ASCII blanks and control bytes, then full-width spaces mixed with blanks, and
// remembers the first full-width space. A full-width form from kFullWidthCommands at that point is
// replaced by its half-width character, together with any full-width spaces before it. If a
// half-width command character follows full-width spaces, those spaces and the blanks between them
// are removed instead. Any other line gives nothing.
std::optional<Mend> FullWidthMend(std::string_view line)
{
    std::size_t p = 0;
    while (p < line.size() && static_cast<unsigned char>(line[p]) < 33) ++p;
    std::optional<std::size_t> firstSpace;
    while (p < line.size()) {
        if (line.substr(p).starts_with(kFullWidthSpace)) {
            if (!firstSpace) firstSpace = p;
            p += 2;
        } else if (static_cast<unsigned char>(line[p]) < 33) {
            ++p;
        } else {
            break;
        }
    }
    const std::string_view rest = line.substr(p);
    for (const auto& [form, half] : kFullWidthCommands) {
        // The range starts at the first full-width space if there is one, so spaces and form go in
        // one edit, and it ends after the two-byte form.
        if (rest.starts_with(form)) return Mend{firstSpace.value_or(p), p + 2, std::string(1, half)};
    }
    // This removal mend has empty Text, and its range runs from the first full-width space up to
    // the command character.
    if (firstSpace && !rest.empty() && std::string_view("!&?(/$#").find(rest[0]) != std::string_view::npos) return Mend{*firstSpace, p, {}};
    return std::nullopt;
}

// Gives 1-based line numbers, at most twelve of them. For example, fifteen lines give the first
// twelve and then ", … (15 in all)".
std::string LineList(const std::vector<std::size_t>& lines)
{
    constexpr std::size_t kShown = 12;
    std::string text;
    for (std::size_t k = 0; k < lines.size() && k < kShown; ++k) text += (k == 0 ? "" : ", ") + std::to_string(lines[k] + 1);
    if (lines.size() > kShown) text += ", … (" + std::to_string(lines.size()) + " in all)";
    return text;
}

// Returns -1 for a character that is not a hex digit, so PathOfUri copies a malformed escape as it
// stands.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> PathOfUri(std::string_view uri)
{
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme)) return std::nullopt;
    uri.remove_prefix(kScheme.size());
    // file://host/path: only the local host is a local file.
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        // The check i + 2 < uri.size() makes sure both hex digits exist before they are read.
        if (uri[i] == '%' && i + 2 < uri.size() && HexDigit(uri[i + 1]) >= 0 && HexDigit(uri[i + 2]) >= 0) {
            path += static_cast<char>(HexDigit(uri[i + 1]) * 16 + HexDigit(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// Hints and Generation survive Set, so the results of the last save stay attached across edits,
// and Publish filters them by line text.
struct Server::Script {
    std::unique_ptr<Document> Text;
    std::vector<Hint> Hints;
    std::uint64_t Generation = 0;

    void Set(std::string utf8, int version)
    {
        // The index refers to the current document's lines, which must outlive it, so it is
        // dropped before the Document is replaced.
        index_.reset();
        Text = std::make_unique<Document>(std::move(utf8), version);
    }

    // Made when first asked for after a change, so that checking a change never waits for it.
    const ScriptIndex& Index()
    {
        // Built lazily: Set leaves index_ null, and the first query or IndexOne builds it.
        if (!index_) index_ = std::make_unique<ScriptIndex>(Text->Cp932Lines());
        return *index_;
    }
    bool Indexed() const { return index_ != nullptr; }

private:
    std::unique_ptr<ScriptIndex> index_;
};

Server::Server(Send send, StartExploration explore) : send_(std::move(send)), explore_(std::move(explore)) {}

Server::~Server() = default;

void Server::Notify(const std::string& method, Json params)
{
    send_(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// Checks run in this order: parse, object, id type, method, initialization, shutdown, then
// Dispatch. A message with an id is a request and gets exactly one response; one without is a
// notification, and its errors are dropped.
void Server::Handle(std::string_view body)
{
    Json message;
    try {
        message = Json::parse(body);
    } catch (const Json::exception& error) {
        // Unparsable text has no readable id, so the error goes out with a null id.
        send_(ErrorResponse(nullptr, kParseError, std::string("the message is no JSON: ") + error.what()));
        return;
    }
    if (!message.is_object()) {
        send_(ErrorResponse(nullptr, kInvalidRequest, "a message must be a JSON object"));
        return;
    }
    const auto idEntry = message.find("id");
    const bool isRequest = idEntry != message.end();
    const Json id = isRequest ? *idEntry : Json(nullptr);
    // An id of the wrong type cannot be echoed back, so the error carries a null id.
    if (isRequest && !id.is_number_integer() && !id.is_string()) {
        send_(ErrorResponse(nullptr, kInvalidRequest, "a request's id must be a number or a string"));
        return;
    }
    const auto methodEntry = message.find("method");
    if (methodEntry == message.end()) return;  // a response to a request of ours: none are sent
    if (!methodEntry->is_string()) {
        if (isRequest) send_(ErrorResponse(id, kInvalidRequest, "the method must be a string"));
        return;
    }
    const std::string method = *methodEntry;
    // Missing params become an empty object, so a method that needs a field fails in Dispatch
    // through at(), which Handle reports as kInvalidParams.
    const Json params = message.value("params", Json::object());

    // Before initialize, only initialize and exit get through; any other notification that comes
    // early is dropped.
    if (!initialized_ && method != "initialize" && method != "exit") {
        if (isRequest) send_(ErrorResponse(id, kServerNotInitialized, "the server has not been initialized"));
        return;
    }
    if (shutdown_ && method != "exit") {
        if (isRequest) send_(ErrorResponse(id, kInvalidRequest, "the server is shutting down"));
        return;
    }
    bool handled = false;
    Json result;
    try {
        result = Dispatch(method, params, handled);
    } catch (const RequestError& error) {
        if (isRequest) send_(ErrorResponse(id, error.Code, error.what()));
        return;
    } catch (const Json::exception& error) {
        if (isRequest) send_(ErrorResponse(id, kInvalidParams, std::string("the parameters do not fit the method: ") + error.what()));
        return;
    } catch (const std::exception& error) {
        if (isRequest) send_(ErrorResponse(id, kInternalError, error.what()));
        return;
    }
    // Notifications never get a response, not even for unknown methods.
    if (!isRequest) return;
    if (!handled) {
        send_(ErrorResponse(id, kMethodNotFound, "no such method: " + method));
        return;
    }
    send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// handled is set true first and back to false only at the end, so every branch that returns early
// counts as handled.
Json Server::Dispatch(const std::string& method, const Json& params, bool& handled)
{
    handled = true;
    if (method == "initialize") {
        if (initialized_) throw RequestError(kInvalidRequest, "the server was initialized already");
        // UTF-8 positions when the client can take them, which spares the counting of UTF-16.
        const Json encodings = params.contains("capabilities") ? params["capabilities"].value("/general/positionEncodings"_json_pointer, Json::array()) : Json::array();
        // For example, a client listing ["utf-16", "utf-8"] gets utf-8, while one that lists
        // nothing or sends no capabilities gets utf-16.
        unit_ = std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end() ? PositionUnit::Utf8 : PositionUnit::Utf16;
        initialized_ = true;
        return Json{{"capabilities",
                     {{"positionEncoding", unit_ == PositionUnit::Utf8 ? "utf-8" : "utf-16"},
                      {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
                      {"definitionProvider", true},
                      {"referencesProvider", true},
                      {"documentSymbolProvider", true},
                      {"hoverProvider", true},
                      {"completionProvider", {{"triggerCharacters", {"/", "%"}}}},
                      {"renameProvider", {{"prepareProvider", true}}},
                      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
                    {"serverInfo", {{"name", "kirune-lsp"}, {"version", "0.01"}}}};
    }
    if (method == "initialized") return nullptr;
    if (method == "shutdown") {
        // From here on, Handle refuses every method but exit.
        shutdown_ = true;
        return nullptr;
    }
    if (method == "exit") {
        // exit is only recorded here, in exit_.
        exit_ = true;
        return nullptr;
    }
    if (method == "textDocument/didOpen") {
        const Json& document = params.at("textDocument");
        // A missing version reads as 0.
        Open(document.at("uri").get<std::string>(), document.at("text").get<std::string>(), document.value("version", 0));
        return nullptr;
    }
    if (method == "textDocument/didChange") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        const auto script = scripts_.find(uri);
        if (script == scripts_.end()) throw RequestError(kInvalidParams, "a change to a document that is not open");
        // Changes apply one after the other: a range replaces that part, no range the whole text.
        std::string text = script->second->Text->Utf8();
        for (const Json& change : params.at("contentChanges")) {
            const std::string& replacement = change.at("text").get_ref<const std::string&>();
            if (!change.contains("range")) {
                text = replacement;
                continue;
            }
            const Json& range = change.at("range");
            // Each change's positions are resolved in the text as the earlier changes left it,
            // using the unit agreed at initialize.
            const std::size_t start = Utf8OffsetOf(text, range.at("start").at("line").get<std::size_t>(), range.at("start").at("character").get<std::size_t>(), unit_);
            const std::size_t end = Utf8OffsetOf(text, range.at("end").at("line").get<std::size_t>(), range.at("end").at("character").get<std::size_t>(), unit_);
            if (end < start) throw RequestError(kInvalidParams, "a change's range ends before it starts");
            text.replace(start, end - start, replacement);
        }
        // Open replaces the Document and marks the uri as changed, so its diagnostics go out at
        // the next PublishChanged.
        Open(uri, std::move(text), params.at("textDocument").value("version", 0));
        return nullptr;
    }
    if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        // Only a document that was open gets its diagnostics cleared with an empty list and is
        // dropped from changed_.
        if (scripts_.erase(uri) > 0) {
            changed_.erase(uri);
            Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
        }
        return nullptr;
    }
    if (method == "textDocument/didSave") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        const auto script = scripts_.find(uri);
        const std::optional<std::string> path = PathOfUri(uri);
        if (script != scripts_.end() && path && explore_) {
            // Each save gets a fresh generation, so ExplorationFinished can drop late results of
            // an earlier save. Only open documents with a local file path are explored, and only
            // when an exploration callback was given.
            script->second->Generation = ++generation_;
            explore_(uri, *path, generation_);
        }
        return nullptr;
    }

    // The queries that take a Script and the params go through this table of member pointers;
    // documentSymbol takes no params and is handled below.
    static const std::map<std::string, Json (Server::*)(Script&, const Json&)> kQueries = {
        {"textDocument/definition", &Server::Definition},
        {"textDocument/references", &Server::References},
        {"textDocument/hover", &Server::Hover},
        {"textDocument/completion", &Server::Completion},
        {"textDocument/prepareRename", &Server::PrepareRename},
        {"textDocument/rename", &Server::Rename},
        {"textDocument/codeAction", &Server::CodeActions},
    };
    if (const auto query = kQueries.find(method); query != kQueries.end()) {
        Script* script = Find(params);
        if (script == nullptr) throw RequestError(kRequestFailed, "the document is not open");
        return (this->*query->second)(*script, params);
    }
    if (method == "textDocument/documentSymbol") {
        Script* script = Find(params);
        if (script == nullptr) throw RequestError(kRequestFailed, "the document is not open");
        return Symbols(*script);
    }
    // For an unknown method, Handle answers a request with kMethodNotFound.
    handled = false;
    return nullptr;
}

void Server::Open(const std::string& uri, std::string text, int version)
{
    // The first open creates the Script; later opens and changes reuse it and keep its Hints and
    // Generation.
    auto& script = scripts_[uri];
    if (!script) script = std::make_unique<Script>();
    script->Set(std::move(text), version);
    changed_.insert(uri);
}

Server::Script* Server::Find(const Json& params)
{
    const auto found = scripts_.find(params.at("textDocument").at("uri").get<std::string>());
    return found == scripts_.end() ? nullptr : found->second.get();
}

void Server::PublishChanged()
{
    // Each changed uri is published once, and uris that are no longer open are skipped.
    for (const std::string& uri : changed_) {
        const auto found = scripts_.find(uri);
        if (found != scripts_.end()) Publish(uri, *found->second);
    }
    changed_.clear();
}

// Builds the index of at most one unindexed script per call and reports whether it did; false
// means every open script is indexed.
bool Server::IndexOne()
{
    for (auto& [uri, script] : scripts_) {
        if (script->Indexed()) continue;
        script->Index();
        return true;
    }
    return false;
}

void Server::ExplorationFinished(const std::string& uri, std::uint64_t generation, std::vector<Hint> hints)
{
    const auto found = scripts_.find(uri);
    if (found == scripts_.end() || found->second->Generation != generation) return;  // a later save's exploration counts
    // The new results replace the older hints and are published at once, so dropping the uri from
    // changed_ avoids a second publish.
    found->second->Hints = std::move(hints);
    Publish(uri, *found->second);
    changed_.erase(uri);
}

Json Server::Range(const Document& document, std::size_t line, std::size_t startByte, std::size_t endByte) const
{
    // Byte offsets in the line's code page 932 text become columns in the negotiated unit.
    return Json{{"start", {{"line", line}, {"character", document.ToColumn(line, startByte, unit_)}}},
                {"end", {{"line", line}, {"character", document.ToColumn(line, endByte, unit_)}}}};
}

Json Server::LineRange(const Document& document, std::size_t line) const
{
    // The range covers the whole line, from column 0 to its column count.
    return Json{{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", document.ColumnCount(line, unit_)}}}};
}

Json Server::Location(const std::string& uri, const Json& range) const
{
    return Json{{"uri", uri}, {"range", range}};
}

void Server::Publish(const std::string& uri, Script& script)
{
    const Document& document = *script.Text;
    Json diagnostics = Json::array();
    for (const LintFinding& finding : LintScript(PathOfUri(uri).value_or(uri), document.Cp932())) {
        const std::size_t line = finding.Line - 1;
        diagnostics.push_back({{"range", LineRange(document, line)}, {"severity", kWarning}, {"code", finding.Check}, {"source", "kirune"}, {"message", finding.Message}});
    }
    for (std::size_t line = 0; line < document.LineCount(); ++line) {
        for (const Document::Unstorable& character : document.UnstorableCharacters(line, unit_)) {
            // Column and Width are already in the negotiated unit, so the range runs from Column
            // to Column + Width.
            diagnostics.push_back({{"range", {{"start", {{"line", line}, {"character", character.Column}}}, {"end", {{"line", line}, {"character", character.Column + character.Width}}}}},
                                   {"severity", kError},
                                   {"code", "unstorable-character"},
                                   {"source", "kirune"},
                                   {"message", "\"" + character.Character + "\" has no Shift-JIS (code page 932) form: the file cannot store it, and the player would show \"?\""}});
        }
    }
    // Hints of the saved file hold for the lines that still read as they did then.
    for (const Hint& hint : script.Hints) {
        // A hint whose line was edited since the save no longer matches its LineText and is left
        // out; it shows again once the line reads as it did.
        if (hint.Line >= document.LineCount() || document.Cp932Line(hint.Line) != hint.LineText) continue;
        Json diagnostic{{"range", LineRange(document, hint.Line)}, {"severity", kHint}, {"code", hint.NeverRun ? "never-run" : "stops-here"}, {"source", "kirune exploration"}, {"message", hint.Message}};
        // Only never-run hints are tagged unnecessary; stops-here hints are not.
        if (hint.NeverRun) diagnostic["tags"] = {kUnnecessary};
        diagnostics.push_back(std::move(diagnostic));
    }
    // The version lets the client match these diagnostics to the text they were computed from.
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"version", document.Version()}, {"diagnostics", std::move(diagnostics)}});
}

namespace {

// What stands at a place in a script: a label (by the line it names) or a variable name.
struct Subject {
    enum class Kind { None, Label, Variable } What = Kind::None;
    std::size_t LabelLine = kNoLine;  // the label's line; kNoLine for a jump that reaches none
    std::string Name;                 // the variable's name or the jump's label, code page 932
    Span At;                          // where it stands on the line asked about
};

// The order of precedence is a variable name at the byte, then the label part of a jump from its
// slash on, then the line itself when it is a label. A jump whose label matches no line still
// gives Kind::Label, with LabelLine kNoLine.
Subject SubjectAt(const ScriptIndex& index, const Document& document, std::size_t line, std::size_t byte)
{
    if (line >= index.LineCount()) return {};
    const std::string_view text = document.Cp932Line(line);
    const LineReading& reading = index.Reading(line);
    for (const NameUse& use : reading.Names) {
        // The test byte <= End() lets a cursor just after a name still find it.
        if (byte >= use.At.Start && byte <= use.At.End()) return {Subject::Kind::Variable, kNoLine, std::string(text.substr(use.At.Start, use.At.Length)), use.At};
    }
    if (reading.JumpLabel && byte >= reading.JumpSlash) {
        const Span label = *reading.JumpLabel;
        return {Subject::Kind::Label, index.JumpTarget(line), std::string(text.substr(label.Start, label.Length)), label};
    }
    // On a label line, the whole line is both the name and the span.
    if (!index.JumpsTo(line).empty() || LooksLikeLabel(text)) return {Subject::Kind::Label, line, std::string(text), {0, text.size()}};
    return {};
}

struct Place {
    std::size_t Line;
    std::size_t Byte;
};

// The column becomes a byte offset in the line. A line past the end gives byte 0, and SubjectAt
// then finds nothing there.
Place PlaceOf(const Document& document, const Json& params, PositionUnit unit)
{
    const Json& position = params.at("position");
    const auto line = position.at("line").get<std::size_t>();
    const auto column = position.at("character").get<std::size_t>();
    if (line >= document.LineCount()) return {line, 0};
    return {line, document.ToByte(line, column, unit)};
}

}  // namespace

Json Server::Definition(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const Place place = PlaceOf(document, params, unit_);
    const Subject subject = SubjectAt(script.Index(), document, place.Line, place.Byte);
    const std::string uri = params["textDocument"]["uri"];
    // A label leads to the line it names; a jump with no target gives null.
    if (subject.What == Subject::Kind::Label && subject.LabelLine != kNoLine) return Location(uri, LineRange(document, subject.LabelLine));
    if (subject.What == Subject::Kind::Variable) {
        // A variable is defined where it is first set.
        for (const NameOccurrence& use : script.Index().Occurrences(subject.Name)) {
            if (use.Use.Role == NameRole::Set) return Location(uri, Range(document, use.Line, use.Use.At.Start, use.Use.At.End()));
        }
    }
    // The result is also null for a variable that is only compared or printed and never set.
    return nullptr;
}

Json Server::References(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const ScriptIndex& index = script.Index();
    const Place place = PlaceOf(document, params, unit_);
    const Subject subject = SubjectAt(index, document, place.Line, place.Byte);
    const std::string uri = params["textDocument"]["uri"];
    // includeDeclaration defaults to false and adds only the label line; a variable's uses are all
    // listed either way.
    const bool withDeclaration = params.value("/context/includeDeclaration"_json_pointer, false);
    Json locations = Json::array();
    if (subject.What == Subject::Kind::Label && subject.LabelLine != kNoLine) {
        if (withDeclaration) locations.push_back(Location(uri, LineRange(document, subject.LabelLine)));
        for (const std::size_t jump : index.JumpsTo(subject.LabelLine)) {
            // Every line in JumpsTo has a jump, so JumpLabel holds a value here.
            const Span label = *index.Reading(jump).JumpLabel;
            locations.push_back(Location(uri, Range(document, jump, label.Start, label.End())));
        }
    } else if (subject.What == Subject::Kind::Variable) {
        for (const NameOccurrence& use : index.Occurrences(subject.Name)) locations.push_back(Location(uri, Range(document, use.Line, use.Use.At.Start, use.Use.At.End())));
    }
    return locations;
}

Json Server::Symbols(Script& script)
{
    const Document& document = *script.Text;
    Json symbols = Json::array();
    // LabelLines includes "#name" lines that no jump reaches, and those show "0 jumps".
    for (const std::size_t line : script.Index().LabelLines()) {
        const std::size_t jumps = script.Index().JumpsTo(line).size();
        const std::string name = Cp932ToUtf8(TrimBlanks(document.Cp932Line(line)));
        // A label line that is all blanks has no name and is skipped.
        if (name.empty()) continue;
        symbols.push_back({{"name", name},
                           {"detail", jumps == 1 ? "1 jump" : std::to_string(jumps) + " jumps"},
                           {"kind", kSymbolKey},
                           {"range", LineRange(document, line)},
                           {"selectionRange", LineRange(document, line)}});
    }
    return symbols;
}

Json Server::Hover(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const ScriptIndex& index = script.Index();
    const Place place = PlaceOf(document, params, unit_);
    const Subject subject = SubjectAt(index, document, place.Line, place.Byte);
    std::string text;
    if (subject.What == Subject::Kind::Variable) {
        std::vector<std::size_t> set;
        std::vector<std::size_t> compared;
        std::vector<std::size_t> shown;
        for (const NameOccurrence& use : index.Occurrences(subject.Name)) {
            // Any role other than Set or Compared counts as printed.
            auto& lines = use.Use.Role == NameRole::Set ? set : use.Use.Role == NameRole::Compared ? compared : shown;
            // Occurrences come in line order, so comparing with the last entry keeps each line
            // once, even with several uses on it.
            if (lines.empty() || lines.back() != use.Line) lines.push_back(use.Line);
        }
        text = "variable `" + Cp932ToUtf8(subject.Name) + "`\n\n";
        text += set.empty() ? "never set: it reads as the empty text\n\n" : "set on line" + std::string(set.size() == 1 ? " " : "s ") + LineList(set) + "\n\n";
        text += compared.empty() ? "compared nowhere" : "compared on line" + std::string(compared.size() == 1 ? " " : "s ") + LineList(compared);
        if (!shown.empty()) text += "\n\nprinted on line" + std::string(shown.size() == 1 ? " " : "s ") + LineList(shown);
    } else if (subject.What == Subject::Kind::Label) {
        if (subject.LabelLine == kNoLine) {
            text = "label `" + Cp932ToUtf8(subject.Name) + "`\n\nno line equals it (letter case ignored): the jump does nothing and the run goes on with the next line";
        } else {
            const std::vector<std::size_t>& jumps = index.JumpsTo(subject.LabelLine);
            text = "label `" + Cp932ToUtf8(TrimBlanks(document.Cp932Line(subject.LabelLine))) + "` on line " + std::to_string(subject.LabelLine + 1) + "\n\n";
            text += jumps.empty() ? "no jump reaches it" : std::to_string(jumps.size()) + (jumps.size() == 1 ? " jump reaches it, from line " : " jumps reach it, from lines ") + LineList(jumps);
        }
    } else {
        return nullptr;
    }
    // The range is where the subject stands on the hovered line, so the client highlights just
    // that part.
    return Json{{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", Range(document, place.Line, subject.At.Start, subject.At.End())}};
}

Json Server::Completion(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const ScriptIndex& index = script.Index();
    const Place place = PlaceOf(document, params, unit_);
    Json items = Json::array();
    if (place.Line >= document.LineCount()) return items;
    const std::string_view line = document.Cp932Line(place.Line);
    const LineReading& reading = index.Reading(place.Line);
    // A column past the line's end is clamped to the end.
    const std::size_t byte = std::min(place.Byte, line.size());

    // Inside "%…%" of a print: the variables.
    if (reading.Kind == LineKind::Print) {
        std::size_t open = std::string_view::npos;
        // The scan starts one byte after the first non-blank byte. Each "%" before the cursor
        // toggles open, so an odd count leaves open at the last one. For example, in "?x %na" with
        // the cursor at byte 6, the one "%" at byte 3 makes open 3, and the edit covers bytes 4 to
        // 6.
        std::size_t at = static_cast<std::size_t>(TrimBlanksView(line).data() - line.data()) + 1;
        while (at < byte) {
            const TextIndex found = TextPos("%", line.substr(at, byte - at), kScriptCodePage);
            if (found == 0) break;
            // TextPos returns a 1-based position and 0 when nothing is found, hence the break
            // above and the minus one here.
            const std::size_t percent = at + static_cast<std::size_t>(found) - 1;
            open = open == std::string_view::npos ? percent : std::string_view::npos;
            at = percent + 1;
        }
        if (open != std::string_view::npos) {
            // With a closing "%" after the cursor, the edit runs up to it and inserts the bare
            // name; without one, it runs to the cursor and adds the closing "%".
            const bool closed = TextPos("%", line.substr(byte), kScriptCodePage) > 0;
            std::size_t end = byte;
            if (closed) end = byte + static_cast<std::size_t>(TextPos("%", line.substr(byte), kScriptCodePage)) - 1;
            for (const std::string& name : index.VariableNames()) {
                const std::string shown = Cp932ToUtf8(name);
                items.push_back({{"label", shown}, {"kind", kCompletionVariable}, {"textEdit", {{"range", Range(document, place.Line, open + 1, end)}, {"newText", closed ? shown : shown + "%"}}}});
            }
            return items;
        }
    }
    // After the jump command: the labels.
    if (reading.JumpLabel && byte > reading.JumpSlash) {
        // The edit runs from after the slash to the cursor or the end of the old label, whichever
        // is further, so both a typed prefix and the rest of the old label are replaced.
        const std::size_t end = std::max(byte, reading.JumpLabel->End());
        for (const std::size_t label : index.LabelLines()) {
            const std::string_view text = document.Cp932Line(label);
            if (TrimBlanksView(text).size() != text.size() || text.empty()) continue;  // a jump cannot reach a line with blanks around it
            const std::string shown = Cp932ToUtf8(text);
            items.push_back({{"label", shown}, {"kind", kCompletionReference}, {"detail", "line " + std::to_string(label + 1)}, {"textEdit", {{"range", Range(document, place.Line, reading.JumpSlash + 1, end)}, {"newText", shown}}}});
        }
    }
    return items;
}

Json Server::PrepareRename(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const Place place = PlaceOf(document, params, unit_);
    const Subject subject = SubjectAt(script.Index(), document, place.Line, place.Byte);
    // Null tells the client that nothing here can be renamed.
    if (subject.What == Subject::Kind::None) return nullptr;
    if (subject.What == Subject::Kind::Label && subject.LabelLine == kNoLine) throw RequestError(kRequestFailed, "no line equals this label: there is nothing to rename");
    return Json{{"range", Range(document, place.Line, subject.At.Start, subject.At.End())}, {"placeholder", Cp932ToUtf8(subject.Name)}};
}

Json Server::Rename(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const ScriptIndex& index = script.Index();
    const Place place = PlaceOf(document, params, unit_);
    const Subject subject = SubjectAt(index, document, place.Line, place.Byte);
    const std::string newUtf8 = params.at("newName").get<std::string>();
    const std::string newName = Utf8ToCp932(newUtf8);
    // Converting back to UTF-8 and comparing catches characters that code page 932 cannot store.
    if (Cp932ToUtf8(newName) != newUtf8) throw RequestError(kRequestFailed, "the new name holds characters that Shift-JIS cannot store");
    if (newName.empty() || newName.find_first_of("\r\n") != std::string::npos) throw RequestError(kRequestFailed, "the new name must be one line, not empty");
    const std::string uri = params["textDocument"]["uri"];

    // Edits by line, as byte ranges of the line's code page 932 text.
    std::map<std::size_t, std::vector<Span>> edits;
    if (subject.What == Subject::Kind::Label) {
        if (subject.LabelLine == kNoLine) throw RequestError(kRequestFailed, "no line equals this label: there is nothing to rename");
        if (TrimBlanks(newName) != newName) throw RequestError(kRequestFailed, "a label with blanks around it can never be reached: a jump's label is trimmed");
        // Jumps look for the first line equal to their label: another line with the new name
        // would take them over.
        const std::size_t taken = index.Target(newName);
        // Target ignores letter case, so a new name that differs from the old one only in case
        // finds the label's own line and is allowed.
        if (taken != kNoLine && taken != subject.LabelLine) throw RequestError(kRequestFailed, "line " + std::to_string(taken + 1) + " already reads \"" + newUtf8 + "\": jumps would land there instead");
        // The label line is replaced whole, and each jump reaching it has its label span replaced.
        edits[subject.LabelLine].push_back({0, document.Cp932Line(subject.LabelLine).size()});
        for (const std::size_t jump : index.JumpsTo(subject.LabelLine)) edits[jump].push_back(*index.Reading(jump).JumpLabel);
    } else if (subject.What == Subject::Kind::Variable) {
        // A rename that only changes letter case is allowed even though the name already has uses;
        // otherwise, joining with another variable is refused.
        if (!SameTextIgnoringCase(newName, subject.Name, kScriptCodePage) && !index.Occurrences(newName).empty()) throw RequestError(kRequestFailed, "a variable \"" + newUtf8 + "\" exists already: the two would become one");
        for (const NameOccurrence& use : index.Occurrences(subject.Name)) edits[use.Line].push_back(use.Use.At);
        // The new name must read back as the same names in the same roles on every line, so that
        // no "=", "%", blank or quote in it changes what a line does.
        for (const auto& [line, spans] : edits) {
            const std::string_view old = document.Cp932Line(line);
            std::string changed;
            std::size_t at = 0;
            // A line's spans are taken in the order Occurrences lists them. The rebuild copies the
            // gaps between them and puts newName in each span.
            for (const Span& span : spans) {
                changed.append(old.substr(at, span.Start - at));
                changed += newName;
                at = span.End();
            }
            changed.append(old.substr(at));
            const LineReading before = index.Reading(line);
            const LineReading after = ReadScriptLine(changed);
            // For example, in a print line, a new name holding "%" would split the expansion, so
            // the count or roles of names would differ and the rename is refused.
            bool same = before.Kind == after.Kind && before.Names.size() == after.Names.size() && before.JumpLabel.has_value() == after.JumpLabel.has_value();
            for (std::size_t k = 0; same && k < after.Names.size(); ++k) {
                const std::string_view wasName = old.substr(before.Names[k].At.Start, before.Names[k].At.Length);
                const std::string_view isName = std::string_view(changed).substr(after.Names[k].At.Start, after.Names[k].At.Length);
                const bool renamed = SameTextIgnoringCase(wasName, subject.Name, kScriptCodePage);
                // Renamed uses must read exactly as newName, and all other names as they did
                // before.
                same = before.Names[k].Role == after.Names[k].Role && (renamed ? isName == newName : isName == wasName);
            }
            if (!same) throw RequestError(kRequestFailed, "\"" + newUtf8 + "\" would change how line " + std::to_string(line + 1) + " reads");
        }
    } else {
        throw RequestError(kRequestFailed, "there is no label or variable here to rename");
    }
    Json changes = Json::array();
    for (const auto& [line, spans] : edits) {
        // The ranges come from byte spans of the current text, and the map's order gives the edits
        // in line order.
        for (const Span& span : spans) changes.push_back({{"range", Range(document, line, span.Start, span.End())}, {"newText", newUtf8}});
    }
    return Json{{"changes", {{uri, std::move(changes)}}}};
}

Json Server::CodeActions(Script& script, const Json& params)
{
    const Document& document = *script.Text;
    const std::string uri = params["textDocument"]["uri"];
    Json actions = Json::array();
    const Json diagnostics = params.value("/context/diagnostics"_json_pointer, Json::array());
    for (const Json& diagnostic : diagnostics) {
        // Only diagnostics coded "full-width" that the client sends back are answered, and the
        // mend is worked out again from the current line, not taken from the diagnostic.
        if (diagnostic.value("code", Json()) != "full-width") continue;
        const auto line = diagnostic.at("range").at("start").at("line").get<std::size_t>();
        if (line >= document.LineCount()) continue;
        const std::optional<Mend> mend = FullWidthMend(document.Cp932Line(line));
        if (!mend) continue;
        // An empty Text means a removal mend; any other Text is the half-width character that
        // replaces the full-width form.
        const std::string title = mend->Text.empty() ? "Remove the full-width space" : "Write the half-width \"" + mend->Text + "\"";
        actions.push_back({{"title", title},
                           {"kind", "quickfix"},
                           {"isPreferred", true},
                           {"diagnostics", {diagnostic}},
                           {"edit", {{"changes", {{uri, {{{"range", Range(document, line, mend->Start, mend->End)}, {"newText", mend->Text}}}}}}}}});
    }
    return actions;
}

}  // namespace kirune::lsp
