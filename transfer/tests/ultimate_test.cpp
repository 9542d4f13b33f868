/*
 * Runs Device against peers that play the machine and checks both the results and the bytes sent.
 * Most tests load a ScriptedPeer with replies that are used up in order, so the calls on the
 * device must follow the order of the steps; the requests are then read back by index. The other
 * tests use a port that refuses connections, a Python HTTP server that records what it gets, or
 * the acme assembler, whose output must equal the built-in autostart program.
 */
#include "scripted.hpp"

#include "transfer/ultimate/device.hpp"

#include <core/process.hpp>
#include <fmt/format.h>
#include <test_support/refused_port.hpp>

#include <gtest/gtest.h>

namespace transfer::ultimate {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedPeer;
using testing::Step;

const Limits quick{3000ms, 10000ms, 10000ms};

// Content-Length is taken from the body, so an empty or binary body is framed correctly too. The
// reason phrase is the same X for each status, so the expected messages cannot come from it.
std::string reply(int status, std::string body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

TEST(UltimateDevice, StatusRules) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // The 403 row shows that the status wins over the body's own errors. The two 404 rows differ
    // only in the body: an errors list supplies the message, while a page that is not JSON gives
    // the hint about the service. A 200 still fails when its errors list has entries, and these
    // are joined with "; ".
    const std::vector<Case> cases = {
        {403, R"({"errors":["x"]})", "the device rejected the network password — check it in Settings ▸ Machine"},
        {404, R"({"errors":["not found"]})", "not found"},
        {404, "<html>no</html>",
         "reached the host, but it is not answering the Ultimate API (HTTP 404) — check that \"Web Remote Control "
         "Service\" is enabled on the machine"},
        {500, "", "the device refused the request (HTTP 500)"},
        {200, R"({"errors":["No disk","Bad image"]})", "No disk; Bad image"},
        {200, "plain text", "unexpected answer from the device: no errors field in the reply"},
    };
    std::vector<Step> steps;
    for (const auto& c : cases)
        steps.push_back({reply(c.status, c.body)});
    // One more step than there are cases: an empty errors list is what counts as success, and the
    // mount after the loop uses it up.
    steps.push_back({reply(200, R"({"errors": []})")});
    ScriptedPeer peer(steps);
    const Device device(peer.address(), quick);
    for (const auto& c : cases) {
        // Two rows share 404 and two share 200, so the trace alone does not name the row; the
        // message in the failed comparison does.
        SCOPED_TRACE(c.status);
        auto got = device.mount_disk("image", DiskKind::D71);
        // This has to stop the test, because the next line reads error(), which needs a failed
        // result.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), c.message);
    }
    EXPECT_TRUE(device.mount_disk("image", DiskKind::D71));
    EXPECT_TRUE(peer.request(0).starts_with("POST /v1/drives/a:mount?type=d71 HTTP/1.1\r\n"));
}

TEST(UltimateDevice, VersionParsing) {
    struct Case {
        std::string value;
        std::optional<ApiVersion> version;
    };
    // Spaces around either number are accepted. A missing minor part, a trailing letter and a
    // third part each make the whole value unusable rather than being cut off.
    const std::vector<Case> cases = {
        {"3.12", ApiVersion{3, 12}}, {" 3 . 12 ", ApiVersion{3, 12}}, {"0.1", ApiVersion{0, 1}},
        {"3", std::nullopt},         {"3.12a", std::nullopt},         {"1.2.3", std::nullopt},
    };
    std::vector<Step> steps;
    // The value is pasted into the JSON unescaped, so a new case must not hold a quote or a
    // backslash.
    for (const auto& c : cases)
        steps.push_back({reply(200, R"({"version": ")" + c.value + R"(", "errors": []})")});
    // This last reply has no version field at all; the call after the loop expects the same error
    // for it as for a malformed value.
    steps.push_back({reply(200, R"({"errors": []})")});
    ScriptedPeer peer(steps);
    const Device device(peer.address(), quick);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto got = device.version();
        if (c.version) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, *c.version);
            // text() is built from the parsed numbers, not the received string: " 3 . 12 " comes
            // back as "3.12".
            EXPECT_EQ(got->text(), fmt::format("{}.{}", c.version->major, c.version->minor));
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), "unexpected answer from the device: no version field");
        }
    }
    EXPECT_EQ(device.version().error().message(), "unexpected answer from the device: no version field");
    // The whole request is compared, so an added, missing or reordered header fails here.
    EXPECT_EQ(peer.request(0), "GET /v1/version HTTP/1.1\r\nHost: " + peer.address() +
                                   "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

TEST(UltimateDevice, ArgumentsAreCheckedBeforeAnythingIsSent) {
    // Nothing listens on the port the test holds: an operation that got past its tests would fail to connect
    // instead.
    const test_support::RefusedPort refused;
    const Device device(refused.address(), quick);
    // Results of different types are reduced to one string. A success becomes "sent", which
    // matches none of the expectations below.
    const auto message = [](const auto& result) { return result ? std::string("sent") : result.error().message(); };
    EXPECT_EQ(message(device.read_mem(0x0801, 0)), "unexpected answer from the device: asked for zero bytes");
    // Sixteen bytes from 0xFFF0 fill 0xFFF0 to 0xFFFF exactly, so the write passes the check and
    // fails only at connecting. A seventeenth byte would land past the end.
    const std::string sixteen(16, 'x');
    EXPECT_TRUE(message(device.write_mem(0xFFF0, sixteen)).starts_with("cannot reach"));
    EXPECT_EQ(message(device.write_mem(0xFFF0, sixteen + "x")),
              "unexpected answer from the device: a write must be at least one byte and end inside the address space");
    EXPECT_EQ(message(device.write_mem(0x1000, "")),
              "unexpected answer from the device: a write must be at least one byte and end inside the address space");
    EXPECT_EQ(message(device.run_prg("\x01\x08")),
              "not a loadable PRG: a PRG is a two-byte load address followed by at least one byte");
    // The two bytes are the load address 0x0801, low byte first. From 2049 there are 65536 - 2049
    // = 63487 bytes left, so this program ends on 0xFFFF and one more byte is refused.
    std::string fits("\x01\x08");
    fits.append(63487, '\xEA');
    EXPECT_TRUE(message(device.run_prg(fits)).starts_with("cannot reach"));
    EXPECT_EQ(message(device.run_prg(fits + "x")),
              "not a loadable PRG: the program does not fit in the C64's address space from its load address");
}

TEST(UltimateDevice, ReadMemNeedsTheAskedLength) {
    // Both replies are a 200; the second is one byte short, and a short read must be an error
    // instead of a shorter string.
    ScriptedPeer peer({{reply(200, "abcd")}, {reply(200, "abc")}});
    const Device device(peer.address(), quick);
    EXPECT_EQ(device.read_mem(0xD020, 4), "abcd");
    EXPECT_EQ(device.read_mem(0x0801, 4).error().message(),
              "unexpected answer from the device: the device returned a different number of bytes than asked for");
    // The address goes out as four hex digits without a prefix, so 0x0801 keeps its leading zero.
    EXPECT_TRUE(peer.request(0).starts_with("GET /v1/machine:readmem?address=D020&length=4 HTTP/1.1\r\n"));
    EXPECT_TRUE(peer.request(1).starts_with("GET /v1/machine:readmem?address=0801&length=4 HTTP/1.1\r\n"));
}

TEST(UltimateDevice, PasswordHeaderOnlyWhenNotEmpty) {
    ScriptedPeer peer({{reply(200, R"({"errors":[]})")}, {reply(200, R"({"errors":[]})")}});
    const Device device(peer.address(), quick);
    // with_password gives back a device of its own and leaves the const one as it was, so the two
    // calls do not affect each other.
    ASSERT_TRUE(device.with_password("").machine("reset"));
    ASSERT_TRUE(device.with_password("s3cret").machine("menu_button"));
    EXPECT_EQ(peer.request(0), "PUT /v1/machine:reset HTTP/1.1\r\nHost: " + peer.address() +
                                   "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(peer.request(1), "PUT /v1/machine:menu_button HTTP/1.1\r\nHost: " + peer.address() +
                                   "\r\nConnection: close\r\nX-Password: s3cret\r\nContent-Length: 0\r\n\r\n");

    // A password with a line break would smuggle headers in; it is refused and never shown.
    auto refused = device.with_password("pw\r\nX-Evil: 1").machine("reset");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message().find("pw"), std::string::npos);
}

TEST(UltimateDevice, AgainstHttpServer) {
    // The scratch directory is handed to the server, which writes each request there for the
    // checks below.
    testing::Scratch record;
    testing::Peer server("ultimate_peer.py", {"127.0.0.1", "0", record.path().string(), "pw"});
    const Device device(server.address(), quick);
    EXPECT_EQ(device.info().error().message(),
              "the device rejected the network password — check it in Settings ▸ Machine");
    const Device open = device.with_password("pw");
    auto info = open.info();
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->product, "C64 Ultimate");
    EXPECT_EQ(info->firmware_version, "1.1.0");
    EXPECT_EQ(info->fpga_version, "");
    EXPECT_EQ(info->core_version, std::nullopt);
    EXPECT_EQ(info->hostname, "c64u");
    // The body is 2 + 38912 bytes, and comparing it with the recorded file shows that a large
    // upload arrives whole and in order.
    const std::string prg = std::string("\x01\x08", 2) + std::string(38 * 1024, '\x60');
    ASSERT_TRUE(open.run_prg(prg));
    // The file names carry a running request number, so another request made before this one would
    // shift the numbers expected here.
    EXPECT_EQ(testing::slurp(record / "0002.body"), prg);
    EXPECT_EQ(testing::slurp(record / "0002.line"), "POST /v1/runners:run_prg pw\n");
    ASSERT_TRUE(open.play_sid("PSID"));
    EXPECT_EQ(testing::slurp(record / "0003.line"), "POST /v1/runners:sidplay pw\n");
    auto memory = open.read_mem(0, 300);
    ASSERT_TRUE(memory) << memory.error().message();
    EXPECT_EQ(memory->size(), 300u);
}

TEST(UltimateDevice, PinnedKeepsTheAnsweringAddress) {
    // The first step sends nothing back and serves the connection made by pinned(), which must
    // succeed without a reply. The second answers the pause call.
    ScriptedPeer peer(std::vector<Step>{{"", "no-read"}, {reply(200, R"({"errors":[]})")}}, "::1");
    // An IPv6 address needs the brackets to keep its colons apart from the one before the port;
    // host() must keep both brackets and port.
    const Device device = Device("[::1]:" + std::to_string(peer.peer().port()), quick).with_password("pw");
    auto pinned = device.pinned();
    ASSERT_TRUE(pinned) << pinned.error().message();
    EXPECT_EQ(pinned->host(), "[::1]:" + std::to_string(peer.peer().port()));
    EXPECT_EQ(pinned->password(), "pw");
    EXPECT_TRUE(pinned->machine("pause"));
}

TEST(UltimateDevice, AutostartProgramIsTheAssembledListing) {
    testing::Scratch scratch;
    const auto output = scratch / "autostart.prg";
    // Without a working acme this test fails; it is not skipped. The cbm format puts the two-byte
    // load address in front, so the 83 bytes below include it.
    auto assembled = core::process::run(
        {.program = "acme",
         .args = {"-f", "cbm", "-o", output.string(), std::string(TAMLORE_TEST_DATA_DIR) + "/autostart.asm"},
         .env = {{"LC_ALL", "C"}},
         .timeout = 30s});
    // There are two ways to fail: the run gives no result, and its own error is shown, or acme
    // ends without success, and what it wrote to its error output is shown.
    ASSERT_TRUE(assembled && assembled->success()) << (assembled ? assembled->err : assembled.error().message);
    EXPECT_EQ(testing::slurp(output), std::string(autostart_bytes()));
    EXPECT_EQ(autostart_bytes().size(), 83u);
}

} // namespace
} // namespace transfer::ultimate
