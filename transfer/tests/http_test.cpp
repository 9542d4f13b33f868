/*
 * Checks the HTTP client against a scripted peer that plays one prepared step per request, in
 * order. The tests cover the exact bytes sent, how odd or broken replies are read, the caps on
 * head and body, time limits, and the kind of error each failure gives. Because steps are used up
 * in order, the requests of a test must follow the order of its steps. Tests of refused
 * connections use a held port that nobody listens on instead of the peer.
 */
#include "scripted.hpp"

#include "transfer/http/http.hpp"

#include <cerrno>
#include <cstring>
#include <test_support/refused_port.hpp>

#include <gtest/gtest.h>

namespace transfer::http {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedPeer;
using testing::Step;

const Limits quick{3000ms, 10000ms, 10000ms};

TEST(HttpRequest, RequestBytesFollowTheLayout) {
    // The first reply answers the GET and the second the POST below; peer.request(n) then returns
    // the bytes received for step n.
    ScriptedPeer peer(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    auto got = request(peer.address(), "GET", "/v1/version", {}, {}, quick);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "ok");
    // A GET without a body still announces Content-Length: 0.
    EXPECT_EQ(peer.request(0), "GET /v1/version HTTP/1.1\r\nHost: " + peer.address() +
                                   "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");

    // The explicit length of 5 keeps the zero byte, which would end a plain literal. The body also
    // ends in CR LF, which must go out unchanged. The caller's headers are expected between
    // Connection and Content-Length, in the order given.
    const std::string body("\x01\x08\x00\r\n", 5);
    got = request(peer.address(), "POST", "/v1/runners:run_prg",
                  {{"Content-Type", "application/octet-stream"}, {"X-Password", "pw"}}, body, quick);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(peer.request(1), "POST /v1/runners:run_prg HTTP/1.1\r\nHost: " + peer.address() +
                                   "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n"
                                   "X-Password: pw\r\nContent-Length: 5\r\n\r\n" +
                                   body);
}

TEST(HttpRequest, HostWithoutPortIsReachedOnPort80) {
    ScriptedPeer peer({{"HTTP/1.0 204 No Content\r\n\r\n"}}, "loopback-any", 80);
    // The request below names no port, so if the peer sat on another port the client would reach
    // something else or nothing.
    ASSERT_EQ(peer.peer().port(), 80);
    auto got = request(peer.peer().host(), "GET", "/", {}, {}, quick);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->status, 204);
    // The Host header spells out :80 even though the caller left the port off.
    EXPECT_NE(peer.request(0).find("\r\nHost: " + peer.peer().host() + ":80\r\n"), std::string::npos);
}

struct ReplyCase {
    const char* name;
    std::string reply;
    int status; // -1: an error is expected
    // Holds the expected body when status is a real code and the expected error text when it is
    // -1.
    std::string body_or_error;
};

TEST(HttpRequest, RepliesAreReadByTheirRules) {
    // The pad fills the head to exactly 16384 bytes: 17 for the status line with its line end, 3
    // for "X: ", 2 for that header's line end and 2 for the closing blank line. The next case adds
    // one byte and must be refused.
    const std::string head_pad(16384 - 17 - 2 - 3 - 2, 'a');
    // The last Content-Length decides: 9 then 2 reads "ab", while 3 then x leaves no length at
    // all, so the body runs to the close and gives "abcdef". Bytes after the announced length are
    // dropped, but a body shorter than announced is an error. The numeric limits are tested one
    // past the edge: 65536 no longer fits 16 bits, and 4194305 is 4 MiB plus one.
    const std::vector<ReplyCase> cases = {
        {"http 1.0, close-delimited", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nhello", 200, "hello"},
        {"mixed-case length", "HTTP/1.1 201 Created\r\ncOnTeNt-LeNgTh: 3\r\n\r\nabcdef", 201, "abc"},
        {"later length replaces", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\ncontent-length:2\r\n\r\nabcdef", 200, "ab"},
        {"bad second length cancels", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: x\r\n\r\nabcdef", 200,
         "abcdef"},
        {"plus sign and no reason", "HTTP/1.1 +404\r\nContent-Length: +1\r\n\r\nz", 404, "z"},
        {"line without colon skipped", "HTTP/1.1 500 Oops\nnonsense\nContent-Length: 1\n\nq", 500, "q"},
        {"head of exactly 16384", "HTTP/1.1 200 OK\r\nX: " + head_pad + "\r\n\r\n", 200, ""},
        {"one byte more", "HTTP/1.1 200 OK\r\nX: " + head_pad + "a\r\n\r\n", -1,
         "not a valid HTTP response: the response head is implausibly large"},
        {"not a status line", "FTP/1.0 200 OK\r\n\r\n", -1,
         "not a valid HTTP response: the first line is not a status line"},
        {"no version", "HTTP 200 OK\r\n\r\n", -1, "not a valid HTTP response: the first line is not a status line"},
        {"status of letters", "HTTP/1.1 OK\r\n\r\n", -1, "not a valid HTTP response: the status code is not a number"},
        {"status above 65535", "HTTP/1.1 65536 Big\r\n\r\n", -1,
         "not a valid HTTP response: the status code is not a number"},
        {"length above the cap", "HTTP/1.1 200 OK\r\nContent-Length: 4194305\r\n\r\n", -1,
         "not a valid HTTP response: the response body is implausibly large"},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", -1,
         "not a valid HTTP response: the body was shorter than Content-Length"},
        {"unterminated head", "HTTP/1.1 200 OK\r\nServer: x\r\n", -1,
         "not a valid HTTP response: the headers were never terminated"},
        {"closed before the status", "", -1, "the request was sent, but the connection closed without an answer"},
    };
    // Built from the same table the loop below walks, so the reply to a request is always that of
    // its own case.
    std::vector<Step> steps;
    for (const auto& c : cases)
        steps.push_back({c.reply});
    ScriptedPeer peer(steps);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = request(peer.address(), "GET", "/", {}, {}, quick);
        if (c.status < 0) {
            // The streamed status is evaluated only if the assertion fails, which is when got does
            // hold a value.
            ASSERT_FALSE(got) << got->status;
            EXPECT_EQ(got.error().message(), c.body_or_error);
        } else {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(got->status, c.status);
            EXPECT_EQ(got->body, c.body_or_error);
        }
    }
}

TEST(HttpRequest, BodiesWithoutLengthStopAtTheCap) {
    // One peer sends 5 MiB and closes, the other never stops. Without a Content-Length the client
    // cuts the body at the cap and reports success, whereas an announced length above the cap is
    // refused.
    ScriptedPeer peer({{"HTTP/1.1 200 OK\r\n\r\n", "close", 5 << 20}, {"HTTP/1.1 200 OK\r\n\r\n", "endless"}});
    for (int i = 0; i < 2; ++i) {
        auto got = request(peer.address(), "GET", "/", {}, {}, quick);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(got->body.size(), body_limit);
    }
}

TEST(HttpRequest, SilentAndTricklingPeersEndWithinTheLimits) {
    ScriptedPeer peer(std::vector<Step>{{"", "silent"}, {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", "trickle"}});
    // Far shorter than either peer needs: the first never answers and the second would trickle for
    // twenty seconds.
    const Limits limits{500ms, 500ms, 700ms};
    auto got = request(peer.address(), "GET", "/", {}, {}, limits);
    ASSERT_FALSE(got);
    // The text and number are built from ETIMEDOUT because both differ between systems.
    EXPECT_EQ(got.error().message(),
              "the request was sent, but no answer came back: " + std::string(std::strerror(ETIMEDOUT)) +
                  " (os error " + std::to_string(ETIMEDOUT) + ")");

    // Every byte arrives within the read limit, but the exchange as a whole has a deadline: the request ends
    // while the peer is still trickling its reply, which takes it twenty seconds.
    got = request(peer.address(), "GET", "/", {}, {}, limits);
    ASSERT_FALSE(got);
    // The error alone would not show when the client gave up; the peer reports whether it managed
    // to send its whole reply.
    EXPECT_FALSE(peer.trickled_all(1)) << "the request waited for the whole trickle";
}

TEST(HttpRequest, APeerThatHangsUpMidWriteIsAnErrorNotASignal) {
    // Without MSG_NOSIGNAL the write into the reset connection would raise SIGPIPE and end this test binary.
    ScriptedPeer peer(std::vector<Step>{{"", "slam"}});
    // Four MiB keep the client writing long enough to meet the reset.
    const std::string body(4 << 20, 'x');
    auto got = request(peer.address(), "POST", "/v1/runners:run_prg", {}, body, quick);
    // The reset may reach the client while its connection is still being confirmed ("cannot reach") or
    // during the write: either way it is a failure value, and the test binary is still alive.
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().kind == HttpError::Kind::Io || got.error().kind == HttpError::Kind::NoAnswer ||
                got.error().kind == HttpError::Kind::Connect)
        << got.error().message();
}

TEST(HttpRequest, HeaderValuesWithLineBreaksAreRefusedBeforeConnecting) {
    // The port the test holds refuses; a refusal would show that a connection was tried.
    const test_support::RefusedPort refused;
    // The three values cover CR LF, a lone line feed at the end, and a zero byte. The last needs
    // its explicit length of 7, or the string would end at the zero.
    for (const std::string& value : std::vector<std::string>{"se\r\ncret", "secret\n", std::string("sec\0ret", 7)}) {
        auto got = request(refused.address(), "GET", "/", {{"X-Password", value}}, {}, quick);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, HttpError::Kind::Invalid);
        // The value is a password, so the message must not repeat it.
        EXPECT_EQ(got.error().message().find("sec"), std::string::npos) << got.error().message();
    }
}

TEST(HttpRequest, ConnectAndResolveFailuresKeepTheirCause) {
    const test_support::RefusedPort refused;
    auto got = request(refused.address(), "GET", "/", {}, {}, quick);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, HttpError::Kind::Connect);
    // The system's error number survives beside the text, so callers can tell a refusal from other
    // connect failures.
    EXPECT_EQ(got.error().code, ECONNREFUSED);
    EXPECT_TRUE(got.error().message().starts_with("cannot reach " + refused.address() + ": ")) << got.error().message();

    // An address no client could use is refused before any connection, by the one reader of machine addresses.
    got = request("127.0.0.1:http", "GET", "/", {}, {}, quick);
    ASSERT_FALSE(got);
    // A separate kind from Connect: the port is not a number, so the text fails as an address
    // before there is anything to connect to.
    EXPECT_EQ(got.error().kind, HttpError::Kind::Address);
    EXPECT_EQ(got.error().message(), "“127.0.0.1:http” is not a machine address: type a host name or an IPv4 address, "
                                     "optionally followed by a colon and a port number, like 192.168.1.64 or "
                                     "c64u.local:8080");
}

TEST(HttpRequest, AnsweringAddressNamesThePeer) {
    ScriptedPeer peer(std::vector<Step>{{"", "no-read"}});
    // The peer's step has no reply text, so the address must come from the connection itself and
    // not from an answer.
    auto got = answering_address(peer.address(), 1s);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, peer.address());
}

} // namespace
} // namespace transfer::http
