/*
 * Turns a host text into an open connection, and an HttpError into a sentence for the user. A host
 * passes through address_of, then connect_first, and a failure on the way leaves as an HttpError
 * whose kind tells message() which of its other fields to use. Nothing is kept between calls.
 */
#include "http/connect.hpp"
#include <core/try.hpp>

#include <core/io_error.hpp>
#include <transfer/machine_address.hpp>

namespace transfer::http {

// `address` changes its role with the kind: for Resolve and Connect it is the address tried, for
// Invalid it names the refused part, such as "request line".
std::string HttpError::message() const {
    switch (kind) {
    case Kind::Resolve:
        return "cannot resolve " + address + ": " + error.value_or("no addresses returned");
    case Kind::Connect:
        return "cannot reach " + address + ": " + error.value_or("");
    case Kind::Io:
        return "connection failed: " + error.value_or("");
    case Kind::NoAnswer:
        if (error)
            return "the request was sent, but no answer came back: " + *error;
        return "the request was sent, but the connection closed without an answer";
    case Kind::Malformed:
        return "not a valid HTTP response: " + reason;
    case Kind::Invalid:
        // Never the value itself: the refused value may be a password.
        return "the " + address + " value holds a line break or a NUL character, so nothing was sent";
    case Kind::Address:
        return reason;
    }
    return {};
}

// No HTTP is spoken here: the connection only shows which socket address accepts, and it is
// dropped on return.
std::expected<std::string, HttpError> answering_address(std::string_view host, std::chrono::milliseconds connect) {
    auto address = TAMLORE_TRY(detail::address_of(host));
    auto connected = TAMLORE_TRY(detail::connect_first(address, connect));
    return connected.peer.text();
}

} // namespace transfer::http

namespace transfer::http::detail {

std::expected<std::string, HttpError> address_of(std::string_view host) {
    auto parsed = parse_machine_address(host);
    if (!parsed)
        return std::unexpected(HttpError{.kind = HttpError::Kind::Address, .reason = std::move(parsed.error())});
    return parsed->with_port(80);
}

std::expected<Connected, HttpError> connect_first(const std::string& address, std::chrono::milliseconds limit) {
    auto resolved = net::resolve(address);
    if (!resolved)
        return std::unexpected(
            HttpError{.kind = HttpError::Kind::Resolve, .address = address, .error = resolved.error().error});
    // Each failed candidate overwrites these fields, so the caller hears only about the last one.
    // The limit is handed to each attempt anew: three silent addresses at 2 seconds each can take
    // about 6 seconds.
    HttpError failure{.kind = HttpError::Kind::Connect};
    for (const auto& candidate : *resolved) {
        auto fd = net::connect(candidate, limit);
        if (fd)
            return Connected{std::move(*fd), candidate};
        failure.address = candidate.text();
        failure.code = fd.error();
        failure.error = core::os_error_text(fd.error());
    }
    return std::unexpected(failure);
}

} // namespace transfer::http::detail
