/*
 * Parses what a user typed as a machine's address into a host and an optional port, and writes
 * such a pair back as text. The text is trimmed, then its shape picks the path: brackets mean IPv6
 * with an optional port, two or more colons mean bare IPv6, one colon splits host from port, and
 * none means a host alone. Nothing is resolved here, so a well-formed name that does not exist
 * passes.
 */
#include <transfer/machine_address.hpp>

#include <arpa/inet.h>
#include <charconv>
#include <fmt/format.h>

namespace transfer {

namespace {

constexpr std::string_view address_blanks = " \t\r\n\f\v";

std::string_view trimmed_address(std::string_view text) {
    // For "  c64u " the first kept index is 2 and the last 5, so four characters remain. Text of
    // blanks alone returns early, which keeps npos out of the subtraction.
    const auto first = text.find_first_not_of(address_blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(address_blanks) - first + 1);
}

bool host_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Dot-separated labels of letters, digits, '-' and '_' (an IPv4 address is one of these); a final dot allowed.
bool host_name(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    if (host.ends_with('.'))
        host.remove_suffix(1);
    // Length of the label being read. A dot after an empty label fails, so "a..b" and ".a" are
    // refused, and so does the 64th character of a label.
    std::size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (!host_name_character(c) || ++label > 63) {
            return false;
        }
    }
    // The last label has no dot after it, so it is checked here. This also refuses a lone ".",
    // which is empty once its dot is gone.
    return label > 0 && !host.starts_with('-');
}

// An IPv6 address, with an optional zone ("%eth0") after it.
bool ipv6_address(std::string_view host) {
    const auto zone = host.find('%');
    if (zone != std::string_view::npos && zone + 1 == host.size())
        return false;
    // inet_pton is given only the part before '%', as it does not take a zone; with no '%' substr
    // keeps the whole host.
    const std::string bare(host.substr(0, zone));
    in6_addr parsed{};
    return !bare.empty() && ::inet_pton(AF_INET6, bare.c_str(), &parsed) == 1;
}

std::string not_an_address(std::string_view text) {
    return fmt::format("“{}” is not a machine address: type a host name or an IPv4 address, optionally followed by "
                       "a colon and a port number, like 192.168.1.64 or c64u.local:8080",
                       text);
}

std::expected<std::uint16_t, std::string> port_number(std::string_view text, std::string_view port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses trailing characters, as in "80x". A number too big for unsigned fails
    // here as not an address, while 70000 gets through to the range message below.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || port.front() == '+')
        return std::unexpected(not_an_address(text));
    if (value == 0 || value > 65535)
        return std::unexpected(
            fmt::format("“{}” names port {}, but a port number is from 1 to 65535", text, std::string(port)));
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::string MachineAddress::with_port(std::uint16_t fallback) const {
    const std::uint16_t number = port_or(fallback);
    // A host with a colon is IPv6, and without brackets its last group and the port would run
    // together.
    if (host.find(':') != std::string::npos)
        return fmt::format("[{}]:{}", host, number);
    return fmt::format("{}:{}", host, number);
}

std::expected<MachineAddress, std::string> parse_machine_address(std::string_view typed) {
    const std::string_view text = trimmed_address(typed);
    if (text.empty())
        return std::unexpected(std::string("no machine address was given: type a host name or an IPv4 address, "
                                           "like 192.168.1.64 or c64u.local"));
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos || !ipv6_address(text.substr(1, close - 1)))
            return std::unexpected(not_an_address(text));
        // For "[::1]:8080" the host becomes "::1" without its brackets and rest is ":8080";
        // with_port puts the brackets back.
        MachineAddress address{std::string(text.substr(1, close - 1)), std::nullopt};
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty())
            return address;
        if (!rest.starts_with(':'))
            return std::unexpected(not_an_address(text));
        auto port = port_number(text, rest.substr(1));
        if (!port)
            return std::unexpected(port.error());
        address.port = *port;
        return address;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!host_name(text))
            return std::unexpected(not_an_address(text));
        return MachineAddress{std::string(text), std::nullopt};
    }
    if (text.find(':', colon + 1) != std::string_view::npos) {
        // Two colons or more: an IPv6 address, which takes no port outside brackets.
        if (!ipv6_address(text))
            return std::unexpected(not_an_address(text));
        return MachineAddress{std::string(text), std::nullopt};
    }
    const std::string_view host = text.substr(0, colon);
    if (!host_name(host))
        return std::unexpected(not_an_address(text));
    auto port = port_number(text, text.substr(colon + 1));
    if (!port)
        return std::unexpected(port.error());
    return MachineAddress{std::string(host), *port};
}

} // namespace transfer
