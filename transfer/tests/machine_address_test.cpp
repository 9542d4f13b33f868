/*
 * Checks the one parser that turns a typed machine address into a host and an optional port. A
 * table pairs typed text with the expected parts, or with a refusal, and a single loop runs both
 * kinds. Accepted addresses are also joined again with a default port, which shows that a typed
 * port wins over the default. A second test fixes the exact wording of two refusals.
 */
#include "transfer/machine_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace transfer {
namespace {

struct AddressCase {
    std::string typed;
    // An empty host marks the case as a refusal, and the loop then ignores the two fields below.
    std::optional<std::string> host; // none: refused
    std::optional<std::uint16_t> port;
    std::string for_http; // with_port(80), when read
};

// What every client of a machine makes of its address, the same for HTTP, FTP and the Apollo server.
TEST(MachineAddress, EachFormReadsOnceForEveryClient) {
    // Outer spaces are trimmed, and a trailing dot or a zone such as %eth0 stays in the host. An
    // IPv6 host is stored without brackets and gets them back when a port is joined on: fe80::1
    // becomes [fe80::1]:80, since a bare fe80::1:80 would read as a longer address. Ports run from
    // 1 to 65535, digits only, so 0, 65536 and +80 are refused.
    const std::vector<AddressCase> cases = {
        {"c64u", "c64u", std::nullopt, "c64u:80"},
        {"  192.168.1.64\t", "192.168.1.64", std::nullopt, "192.168.1.64:80"},
        {"127.0.0.1:2121", "127.0.0.1", 2121, "127.0.0.1:2121"},
        {"ultimate-64.local:8080", "ultimate-64.local", 8080, "ultimate-64.local:8080"},
        {"c64u.lan.", "c64u.lan.", std::nullopt, "c64u.lan.:80"},
        {"fe80::1", "fe80::1", std::nullopt, "[fe80::1]:80"},
        {"fe80::1%eth0", "fe80::1%eth0", std::nullopt, "[fe80::1%eth0]:80"},
        {"[fe80::1]:8080", "fe80::1", 8080, "[fe80::1]:8080"},
        {"[::1]", "::1", std::nullopt, "[::1]:80"},
        {"127.0.0.1:65535", "127.0.0.1", 65535, "127.0.0.1:65535"},
        // Refused: what no client could connect to.
        {"", std::nullopt, std::nullopt, ""},
        {"   ", std::nullopt, std::nullopt, ""},
        {"127.0.0.1:", std::nullopt, std::nullopt, ""},
        {":2121", std::nullopt, std::nullopt, ""},
        {"c64u:0", std::nullopt, std::nullopt, ""},
        {"c64u:65536", std::nullopt, std::nullopt, ""},
        {"c64u:99999999999", std::nullopt, std::nullopt, ""},
        {"c64u:+80", std::nullopt, std::nullopt, ""},
        {"c64u:80x", std::nullopt, std::nullopt, ""},
        {"http://c64u", std::nullopt, std::nullopt, ""},
        {"c64u/v1", std::nullopt, std::nullopt, ""},
        {"my c64", std::nullopt, std::nullopt, ""},
        {"c64u..lan", std::nullopt, std::nullopt, ""},
        {"-c64u", std::nullopt, std::nullopt, ""},
        {"[fe80::1", std::nullopt, std::nullopt, ""},
        {"[c64u]:80", std::nullopt, std::nullopt, ""},
        {"[::1]x", std::nullopt, std::nullopt, ""},
        {"fe80::zz", std::nullopt, std::nullopt, ""},
        {"fe80::1%", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // The quotes make the blank and space-padded cases visible in a failure report.
        SCOPED_TRACE("typed: \"" + c.typed + "\"");
        auto read = parse_machine_address(c.typed);
        if (!c.host) {
            ASSERT_FALSE(read) << read->host;
            EXPECT_FALSE(read.error().empty());
            // A refusal must be one line without a final full stop, so callers can place it inside
            // a sentence of their own.
            EXPECT_EQ(read.error().find('\n'), std::string::npos);
            EXPECT_FALSE(read.error().ends_with('.')) << "callers end the sentence";
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->host, *c.host);
        // Stays empty when no port was typed, so the caller can tell that apart from a typed 80
        // and supply its own default.
        EXPECT_EQ(read->port, c.port);
        EXPECT_EQ(read->with_port(80), c.for_http);
    }
}

TEST(MachineAddress, RefusalsQuoteTheTextAndSayWhatAnAddressIs) {
    // The quoted text is the trimmed one: the outer spaces are gone, the dangling colon remains.
    EXPECT_EQ(parse_machine_address(" 127.0.0.1: ").error(),
              "“127.0.0.1:” is not a machine address: type a host name or an IPv4 address, optionally followed by a "
              "colon and a port number, like 192.168.1.64 or c64u.local:8080");
    // A numeric port out of range gets its own message naming the number, not the general
    // description of an address.
    EXPECT_EQ(parse_machine_address("c64u:70000").error(),
              "“c64u:70000” names port 70000, but a port number is from 1 to 65535");
}

} // namespace
} // namespace transfer
