#pragma once

#include "transfer/limits.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A minimal blocking HTTP/1.1 client: one request per connection, bounded replies.
namespace transfer::http {

inline constexpr std::size_t head_limit = 16384;
inline constexpr std::size_t body_limit = 4194304;

struct Response {
    std::uint16_t status = 0;
    std::string body;
};

struct HttpError {
    enum class Kind { Resolve, Connect, Io, NoAnswer, Malformed, Invalid, Address };
    Kind kind = Kind::Io;
    std::string address;              // Resolve, Connect; the header's name for Invalid
    std::optional<std::string> error; // the system's text (Resolve, Connect, Io, NoAnswer)
    int code = 0;                     // the errno behind `error`, so callers can tell a refusal from a time-out
    std::string reason;               // Malformed; Address: why the host text is not an address

    std::string message() const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends one request and reads its reply; the status is returned whatever it is. A header value, method or path
// holding CR, LF or NUL is refused before connecting.
std::expected<Response, HttpError> request(std::string_view host, std::string_view method, std::string_view path,
                                           const Headers& headers, std::string_view body, const Limits& limits);

// The socket address of the peer that accepts a connection to the host, as text (192.168.1.64:80,
// [fe80::1]:80); the connection is closed at once.
std::expected<std::string, HttpError> answering_address(std::string_view host, std::chrono::milliseconds connect);

} // namespace transfer::http
