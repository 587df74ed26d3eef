// The framing of the language server protocol.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lsp/message_reader.h"

#include <charconv>

namespace kirune::lsp {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Once an error is set, later bytes are dropped, since the stream can no longer be read on.
void MessageReader::Feed(std::string_view bytes)
{
    if (!error_.empty()) return;
    // What was taken is dropped now and then, so the buffer holds about one message.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        // For example, with 100 bytes buffered and start_ at 60, the 60 consumed bytes are erased
        // and start_ returns to 0; with start_ at 40 they would stay until more is consumed.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Frame> MessageReader::Next()
{
    // After an error, every call returns the same error frame and never nullopt, so the caller
    // meets the break each time it asks.
    if (!error_.empty()) return Frame{{}, error_};
    const std::string_view unread = std::string_view(buffer_).substr(start_);
    // A set bodyLength_ means an earlier call already read this message's headers, and only its
    // body is still awaited.
    if (!bodyLength_) {
        const std::size_t end = unread.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            // Without the blank line the header may still be arriving, but more than
            // kMaxHeaderBytes unread bytes with no end in sight breaks the stream instead of
            // buffering without limit.
            if (unread.size() > kMaxHeaderBytes) error_ = "the header of a message is too long";
            if (!error_.empty()) return Frame{{}, error_};
            return std::nullopt;
        }
        if (end > kMaxHeaderBytes) {
            error_ = "the header of a message is too long";
            return Frame{{}, error_};
        }
        std::optional<std::size_t> length;
        std::string_view headers = unread.substr(0, end);
        while (!headers.empty()) {
            const std::size_t lineEnd = headers.find("\r\n");
            const std::string_view line = headers.substr(0, lineEnd);
            // The last header line has no CRLF, so lineEnd is npos there and headers becomes
            // empty, which ends the loop.
            headers = lineEnd == std::string_view::npos ? std::string_view() : headers.substr(lineEnd + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                error_ = "a header line holds no colon";
                return Frame{{}, error_};
            }
            if (!EqualsIgnoringCase(Trim(line.substr(0, colon)), "Content-Length")) continue;  // Content-Type and others
            const std::string_view value = Trim(line.substr(colon + 1));
            std::size_t parsed = 0;
            // from_chars into an unsigned type accepts no sign and reports overflow, so "-1",
            // "+5", "12x" and a value beyond size_t all fail the check below.
            const auto [at, problem] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            if (value.empty() || problem != std::errc() || at != value.data() + value.size()) {
                error_ = "Content-Length is not a number";
                return Frame{{}, error_};
            }
            // A repeated Content-Length is accepted, and the last one wins.
            length = parsed;
        }
        if (!length) {
            error_ = "a message has no Content-Length";
            return Frame{{}, error_};
        }
        if (*length > kMaxBodyBytes) {
            error_ = "a message is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
            return Frame{{}, error_};
        }
        bodyLength_ = length;
        // Skipping the four-byte blank line and keeping the length lets a later call, after more
        // Feed, go straight to waiting for the body. For example, with Content-Length 10 and 7
        // body bytes buffered, nothing is returned and the headers stay consumed.
        start_ += end + 4;
    }
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    if (rest.size() < *bodyLength_) return std::nullopt;
    Frame frame{std::string(rest.substr(0, *bodyLength_)), {}};
    start_ += *bodyLength_;
    // Cleared so the next call parses a fresh header block.
    bodyLength_.reset();
    return frame;
}

}  // namespace kirune::lsp
