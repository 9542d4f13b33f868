#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace transfer {

// What the user typed for a network machine, read once for every client that talks to it (HTTP, FTP, the Apollo
// server): a host name, an IPv4 address or an IPv6 address, optionally followed by a colon and a port number.
// An IPv6 address takes a port only inside brackets ("[fe80::1]:8080"), as a device that answered is written.
struct MachineAddress {
    std::string host; // IPv6 without its brackets
    std::optional<std::uint16_t> port;

    std::uint16_t port_or(std::uint16_t fallback) const { return port.value_or(fallback); }
    // "host:port" with the fallback when no port was typed; IPv6 in brackets.
    std::string with_port(std::uint16_t fallback) const;
};

// White space around the text is dropped. The error is one sentence (without a full stop) that quotes the text
// and says what an address looks like; an empty text is an error too.
std::expected<MachineAddress, std::string> parse_machine_address(std::string_view text);

} // namespace transfer
