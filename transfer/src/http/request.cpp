/*
 * Performs one HTTP/1.1 exchange per call, over a connection of its own. request() checks the
 * caller's text, connects, sends head and body as one message, then gives the socket to a
 * ReplyReader, from which read_reply() takes the status line, the headers and the body. That order
 * is fixed, because the reader's buffer may already hold body bytes when the last header line is
 * returned. One deadline, set before connecting, is shared by the sending and every read.
 */
#include "http/connect.hpp"
#include <core/try.hpp>

#include <core/io_error.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fmt/format.h>

namespace transfer::http {

namespace {

using net::Clock;

// A line break would end the header line early and let the rest pass as a new one. The length 3 is
// given because a view built from the bare literal would stop before the NUL and leave it out of
// the search.
bool unsafe_in_header(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

HttpError io_error(int code) {
    return HttpError{.kind = HttpError::Kind::Io, .error = core::os_error_text(code), .code = code};
}

HttpError malformed(std::string reason) {
    return HttpError{.kind = HttpError::Kind::Malformed, .reason = std::move(reason)};
}

// An unsigned decimal number with an optional leading "+", as the reply's numbers are written.
template <typename Number> std::optional<Number> parse_unsigned(std::string_view text) {
    // The whole text must be digits after the sign, and the value must fit the type. For a 16-bit
    // number "+200" gives 200, while "", "200x", "-1" and "70000" give nothing.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string_view trim_space(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    // For " 42 " the first kept character is at 1 and the last at 2, so the length is 2 - 1 + 1 =
    // 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Reads one reply from the socket through an 8 KiB buffer, every wait bounded by the read limit and the
// exchange's deadline.
class ReplyReader {
  public:
    ReplyReader(int fd, std::chrono::milliseconds limit, Clock::time_point deadline)
        : fd_(fd), limit_(limit), deadline_(deadline) {}

    // One line with its line feed, at most `limit` bytes; empty at the end of the stream.
    std::expected<std::string, int> line(std::size_t limit) {
        std::string text;
        while (text.size() < limit) {
            if (at_ == filled_) {
                auto got = TAMLORE_TRY(fill());
                if (got == 0)
                    break;
            }
            // Searches only the buffered bytes that still fit under the limit. A line can
            // therefore come back without its line feed, either cut at the limit or because the
            // stream ended in the middle of it.
            const std::size_t want = std::min(filled_ - at_, limit - text.size());
            const char* start = buffer_ + at_;
            const void* feed = std::memchr(start, '\n', want);
            const std::size_t take = feed ? static_cast<const char*>(feed) - start + 1 : want;
            text.append(start, take);
            at_ += take;
            if (feed)
                break;
        }
        return text;
    }

    // Exactly `size` bytes, or fewer when the stream ends first.
    std::expected<std::string, int> exactly(std::size_t size) { return up_to(size, size); }

    // Until the end of the stream, keeping at most `cap` bytes; reading stops at the cap, so an endless stream
    // cannot hold the caller.
    std::expected<std::string, int> to_end(std::size_t cap) { return up_to(cap, 65536); }

  private:
    // Overwrites the buffer, so it may run only when at_ has reached filled_; otherwise unread
    // bytes are lost.
    std::expected<std::size_t, int> fill() {
        auto got = net::receive(fd_, buffer_, sizeof buffer_, limit_, deadline_);
        if (!got)
            return got;
        at_ = 0;
        filled_ = *got;
        return got;
    }

    // Reads until `size` bytes or the end of the stream, asking for at most `step` bytes at a time.
    std::expected<std::string, int> up_to(std::size_t size, std::size_t step) {
        std::string bytes;
        // Bytes that arrived together with the head are still in the buffer and come before
        // anything left on the socket, so they must be taken first.
        take_buffered(bytes, size);
        while (bytes.size() < size) {
            const std::size_t old = bytes.size();
            const std::size_t chunk = std::min(size - old, step);
            // Growing by one step at a time means to_end() sizes the string at most 64 KiB past
            // what has arrived, instead of for the whole cap.
            bytes.resize(old + chunk);
            auto got = net::receive(fd_, bytes.data() + old, chunk, limit_, deadline_);
            if (!got) {
                bytes.resize(old);
                return std::unexpected(got.error());
            }
            // Drops the part of the chunk that was not filled: with 100 bytes held, a chunk of 50
            // and 20 received, the size goes from 100 to 150 to 120.
            bytes.resize(old + *got);
            if (*got == 0)
                break;
        }
        return bytes;
    }

    void take_buffered(std::string& bytes, std::size_t size) {
        const std::size_t take = std::min(filled_ - at_, size);
        bytes.append(buffer_ + at_, take);
        at_ += take;
    }

    // Borrowed: the reader does not close it, so the owner has to keep it open while the reader is
    // in use.
    int fd_;
    std::chrono::milliseconds limit_;
    Clock::time_point deadline_;
    char buffer_[8192];
    // Unread bytes run from at_ up to, but not including, filled_; equal values mean the buffer is
    // used up.
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

std::expected<Response, HttpError> read_reply(ReplyReader& reader) {
    // A failure while reading this first line is reported as NoAnswer; from the headers on, a read
    // failure is Io.
    auto status_line = reader.line(head_limit);
    if (!status_line)
        return std::unexpected(HttpError{.kind = HttpError::Kind::NoAnswer,
                                         .error = core::os_error_text(status_line.error()),
                                         .code = status_line.error()});
    if (status_line->empty())
        return std::unexpected(HttpError{.kind = HttpError::Kind::NoAnswer});

    // Only the first two words are needed: "HTTP/1.1 200 OK" gives "HTTP/1.1" and "200". They are
    // views into status_line, which must stay unchanged while they are used.
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < status_line->size() && words.size() < 2;) {
        const auto start = status_line->find_first_not_of(" \t\r\n\f\v", at);
        if (start == std::string::npos)
            break;
        // When the word runs to the end of the line the search gives npos, which min turns into
        // the line's size.
        const auto end = std::min(status_line->find_first_of(" \t\r\n\f\v", start), status_line->size());
        words.push_back(std::string_view(*status_line).substr(start, end - start));
        at = end;
    }
    if (words.empty() || words[0].size() < 5 || !words[0].starts_with("HTTP/"))
        return std::unexpected(malformed("the first line is not a status line"));
    const auto status = words.size() > 1 ? parse_unsigned<std::uint16_t>(words[1]) : std::nullopt;
    if (!status)
        return std::unexpected(malformed("the status code is not a number"));

    std::size_t head = status_line->size();
    std::optional<std::size_t> length;
    for (;;) {
        auto line = reader.line(head_limit);
        if (!line)
            return std::unexpected(io_error(line.error()));
        if (line->empty())
            return std::unexpected(malformed("the headers were never terminated"));
        // The limit covers the whole head, line endings included. A header line cut off at
        // head_limit is refused here too, since the status line has already added at least one
        // byte.
        head += line->size();
        if (head > head_limit)
            return std::unexpected(malformed("the response head is implausibly large"));
        if (line->find_first_not_of("\r\n") == std::string::npos)
            break;
        std::string_view text(*line);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        const auto colon = text.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto name = trim_space(text.substr(0, colon));
        // The size test has to come first: std::equal reads as many characters from the literal as
        // the name holds, and the literal has 14.
        const bool is_length = name.size() == 14 && std::equal(name.begin(), name.end(), "content-length",
                                                               [](char a, char b) { return std::tolower(a) == b; });
        if (is_length)
            length = parse_unsigned<std::size_t>(trim_space(text.substr(colon + 1)));
    }

    Response response{*status, {}};
    // With no length to go by, the body lasts until the other side closes the connection, which is
    // what the "Connection: close" request header asks for.
    if (length) {
        if (*length > body_limit)
            return std::unexpected(malformed("the response body is implausibly large"));
        auto body = reader.exactly(*length);
        if (!body)
            return std::unexpected(io_error(body.error()));
        // exactly() does not treat an early end of the stream as an error, so the shortfall shows
        // only in the size.
        if (body->size() < *length)
            return std::unexpected(malformed("the body was shorter than Content-Length"));
        response.body = std::move(*body);
    } else {
        auto body = reader.to_end(body_limit);
        if (!body)
            return std::unexpected(io_error(body.error()));
        response.body = std::move(*body);
    }
    return response;
}

} // namespace

std::expected<Response, HttpError> request(std::string_view host, std::string_view method, std::string_view path,
                                           const Headers& headers, std::string_view body, const Limits& limits) {
    // Both checks run before any connection is opened, so refused text never reaches the network.
    if (unsafe_in_header(method) || unsafe_in_header(path))
        return std::unexpected(HttpError{.kind = HttpError::Kind::Invalid, .address = "request line"});
    for (const auto& [name, value] : headers)
        if (unsafe_in_header(name) || unsafe_in_header(value))
            return std::unexpected(HttpError{.kind = HttpError::Kind::Invalid, .address = name + " header"});

    // The clock starts before resolving and connecting, so time spent there leaves less for the
    // sending and the reading.
    const auto deadline = Clock::now() + limits.overall();
    const auto address = TAMLORE_TRY(detail::address_of(host));
    auto connected = TAMLORE_TRY(detail::connect_first(address, limits.connect));
    const int fd = connected.fd.get();
    if (auto set = net::set_no_delay(fd); !set)
        return std::unexpected(io_error(set.error()));

    std::string message;
    message.reserve(body.size() + 256);
    message.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
    message.append("Host: ").append(address).append("\r\n");
    message.append("Connection: close\r\n");
    for (const auto& [name, value] : headers)
        message.append(name).append(": ").append(value).append("\r\n");
    // This also writes the blank line that ends the head, so every other header must be added
    // before it. An empty body still gets "Content-Length: 0".
    message.append(fmt::format("Content-Length: {}\r\n\r\n", body.size()));
    message.append(body);
    if (auto sent = net::send_all(fd, message, limits.write, deadline); !sent)
        return std::unexpected(io_error(sent.error()));

    // The reader holds only the descriptor number; `connected` owns the socket and must stay in
    // scope until the reply is read.
    ReplyReader reader(fd, limits.read, deadline);
    return read_reply(reader);
}

} // namespace transfer::http
