// kirune-lsp's protocol handling: JSON-RPC requests and notifications of the language server
// protocol in, responses and notifications out, for scripts held open in an editor.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/script_index.h"

namespace kirune::lsp {

// A note an exploration left on a line of the saved file.
struct Hint {
    std::size_t Line = 0;
    bool NeverRun = false;
    std::string Message;     // UTF-8
    std::string LineText;    // the line's code page 932 bytes when it was saved
};

class Server {
public:
    using Json = nlohmann::json;
    // Sends one message to the client.
    using Send = std::function<void(const Json&)>;
    // Asks for an exploration of the file saved at path; its hints come back through
    // ExplorationFinished with the same generation. A later call cancels an earlier one.
    using StartExploration = std::function<void(const std::string& uri, const std::string& path, std::uint64_t generation)>;

    Server(Send send, StartExploration explore);
    ~Server();

    // Handles one message body as it came off the wire.
    void Handle(std::string_view body);
    // Publishes the diagnostics of every script that changed since they were last published.
    // The caller does this once no further message is waiting, so that a burst of changes
    // is checked once.
    void PublishChanged();
    // Indexes one script that changed, ahead of the queries that need the index; false when
    // every script is indexed. For the time the client leaves the server idle.
    bool IndexOne();
    void ExplorationFinished(const std::string& uri, std::uint64_t generation, std::vector<Hint> hints);

    bool ExitRequested() const { return exit_; }
    // The exit status the protocol asks for: 0 after a shutdown request, 1 otherwise.
    int ExitStatus() const { return shutdown_ ? 0 : 1; }

private:
    struct Script;
    Json Dispatch(const std::string& method, const Json& params, bool& handled);
    void Notify(const std::string& method, Json params);
    void Open(const std::string& uri, std::string text, int version);
    Script* Find(const Json& params);
    void Publish(const std::string& uri, Script& script);

    Json Definition(Script& script, const Json& params);
    Json References(Script& script, const Json& params);
    Json Symbols(Script& script);
    Json Hover(Script& script, const Json& params);
    Json Completion(Script& script, const Json& params);
    Json PrepareRename(Script& script, const Json& params);
    Json Rename(Script& script, const Json& params);
    Json CodeActions(Script& script, const Json& params);

    Json Range(const Document& document, std::size_t line, std::size_t startByte, std::size_t endByte) const;
    Json LineRange(const Document& document, std::size_t line) const;
    Json Location(const std::string& uri, const Json& range) const;

    Send send_;
    StartExploration explore_;
    PositionUnit unit_ = PositionUnit::Utf16;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exit_ = false;
    std::uint64_t generation_ = 0;
    std::map<std::string, std::unique_ptr<Script>> scripts_;
    std::set<std::string> changed_;
};

// The local path of a file: URI, or nothing for another kind of URI.
std::optional<std::string> PathOfUri(std::string_view uri);

}  // namespace kirune::lsp
