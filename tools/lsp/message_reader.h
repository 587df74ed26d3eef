// The framing of the language server protocol: messages as "Content-Length: N" headers, an
// empty line and N bytes of JSON, read from a stream of bytes that may arrive in any pieces.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kirune::lsp {

// One message read off the stream: its body, or why the stream cannot be read on from there.
struct Frame {
    std::string Body;
    std::string Error;  // empty for a message; otherwise the stream is broken for good
};

class MessageReader {
public:
    // The largest header block and the largest body taken; a bigger one breaks the stream.
    static constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 256 * 1024 * 1024;

    // Adds bytes as they arrived.
    void Feed(std::string_view bytes);

    // The next whole message, an error once the headers make no sense, or nothing until more
    // bytes arrive. After an error the reader gives only that error again: the stream has lost
    // its framing, and guessing where the next message starts could run a half of one.
    std::optional<Frame> Next();

    // Bytes received but not yet taken as a whole message.
    std::size_t Buffered() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread bytes begin
    std::optional<std::size_t> bodyLength_;  // known once the headers were read
    std::string error_;
};

}  // namespace kirune::lsp
