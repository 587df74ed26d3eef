// Fuzz target: kirune-lsp's message reader and the protocol handling behind it.
//
// The input is the byte stream a client writes to the server. Its first byte (dropped) sets the
// size of the pieces it arrives in (1 to 256 bytes). Every message read is handed to the server,
// as kirune-lsp does, with no exploration behind saves.
//
// The stream read in pieces must give the same messages and the same error as read at once;
// the server answers each request with exactly one response, a result or an error, and never
// lets an exception out.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/message_reader.h"
#include "lsp/server.h"

namespace {

using kirune::lsp::Frame;
using kirune::lsp::MessageReader;

std::vector<Frame> ReadAll(std::string_view stream, std::size_t piece)
{
    MessageReader reader;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at <= stream.size(); at += piece) {
        reader.Feed(stream.substr(at, piece));
        while (auto frame = reader.Next()) {
            frames.push_back(std::move(*frame));
            if (!frames.back().Error.empty()) return frames;
        }
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<Frame> inPieces = ReadAll(stream, piece);
    const std::vector<Frame> atOnce = ReadAll(stream, stream.size() + 1);
    if (inPieces.size() != atOnce.size()) std::abort();
    for (std::size_t i = 0; i < inPieces.size(); ++i) {
        if (inPieces[i].Body != atOnce[i].Body || inPieces[i].Error != atOnce[i].Error) std::abort();
    }

    std::size_t responses = 0;
    kirune::lsp::Server server([&responses](const nlohmann::json& message) {
        if (message.contains("id")) ++responses;
        // What goes back to the client must always be writable.
        (void)message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }, {});
    for (const Frame& frame : inPieces) {
        if (!frame.Error.empty()) break;
        // One answer to a request (an object with a valid id and a method), and one error to a
        // message that is no JSON object or whose id is neither a number nor a string; none to a
        // notification or to a response.
        const auto message = nlohmann::json::parse(frame.Body, nullptr, false);
        std::size_t answers = 1;
        if (!message.is_discarded() && message.is_object()) {
            const auto id = message.find("id");
            const bool validId = id != message.end() && (id->is_number_integer() || id->is_string());
            if (id == message.end() || (validId && !message.contains("method"))) answers = 0;
        }
        const std::size_t before = responses;
        server.Handle(frame.Body);
        server.PublishChanged();
        if (responses - before != answers) std::abort();
        if (server.ExitRequested()) break;
    }
    return 0;
}
