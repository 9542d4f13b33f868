#pragma once

#include "net/socket.hpp"
#include "transfer/http/http.hpp"

namespace transfer::http::detail {

struct Connected {
    core::UniqueFd fd;
    net::SocketAddress peer;
};

// "host:port" for the machine's address, port 80 when it names none.
std::expected<std::string, HttpError> address_of(std::string_view host);

// Resolves the address and connects to the first socket address that accepts within the limit.
std::expected<Connected, HttpError> connect_first(const std::string& address, std::chrono::milliseconds limit);

} // namespace transfer::http::detail
