/*
 * Opens a connection to the server and runs its short requests over it. Opening takes two steps:
 * the first socket only delivers a port number, and a second socket to that port carries the
 * requests. Messages in both directions have a 12-byte header of magic, type and total length,
 * big-endian, followed by the payload. A request is one send and then the reading of its reply,
 * whose type is checked before its payload is used; since the header carries no request number,
 * one exchange must end before the next begins.
 */
#include "apollo/replies.hpp"
#include <core/try.hpp>

#include <core/io_error.hpp>
#include "net/socket.hpp"
#include "transfer/apollo/apollo.hpp"
#include "transfer/machine_address.hpp"

#include <cerrno>

namespace transfer::apollo {

namespace {

using net::Clock;

constexpr char magic[] = {'\xAA', '\xBB', '\xCC', '\xDD'};

ApolloError io_error(int code) {
    return ApolloError{.kind = ApolloError::Kind::Io, .error = core::os_error_text(code), .code = code};
}

ApolloError stopped(std::string_view activity) {
    return ApolloError{.kind = ApolloError::Kind::StoppedAnswering, .text = std::string(activity)};
}

ApolloError protocol(std::string_view expected, std::uint32_t number) {
    return ApolloError{.kind = ApolloError::Kind::Protocol, .text = std::string(expected), .number = number};
}

// A wait that ran out becomes StoppedAnswering, whose message names the activity; other codes are
// reported as plain socket errors.
ApolloError socket_failure(int code, std::string_view activity) {
    if (code == ETIMEDOUT || code == EAGAIN || code == EWOULDBLOCK)
        return stopped(activity);
    return io_error(code);
}

// Big-endian, highest byte first: 258 goes out as 00 00 01 02.
void put32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// Reads exactly the buffer's size; the whole read must end by the deadline.
std::expected<void, ApolloError> read_exactly(int fd, char* buffer, std::size_t size, const Limits& limits,
                                              Clock::time_point deadline, std::string_view activity) {
    std::size_t got = 0;
    // TCP may deliver a message in pieces, so one receive can return less than was asked for.
    while (got < size) {
        auto n = net::receive(fd, buffer + got, size - got, limits.read, deadline);
        if (!n)
            return std::unexpected(socket_failure(n.error(), activity));
        // Zero bytes means the peer closed its side; without this check the loop would not
        // advance.
        if (*n == 0)
            return std::unexpected(
                ApolloError{.kind = ApolloError::Kind::Io, .error = std::string("the server closed the connection")});
        got += *n;
    }
    return {};
}

std::expected<void, ApolloError> configure(int fd) {
    // Limits are kept by every call on the socket; only the no-delay option is the socket's own.
    if (auto set = net::set_no_delay(fd); !set)
        return std::unexpected(io_error(set.error()));
    return {};
}

} // namespace

Result<Connection::Message> Connection::read_message(int fd, const Limits& limits, std::string_view activity,
                                                     std::size_t limit) {
    // The read limit bounds the whole message, so a peer that trickles bytes cannot hold the caller.
    const auto deadline = Clock::now() + limits.read;
    char head[12];
    TAMLORE_TRY_VOID(read_exactly(fd, head, sizeof head, limits, deadline, activity));
    const std::string_view header(head, sizeof head);
    // Checked before the length is used, as a stream out of step would supply a meaningless one.
    // The error carries the four bytes found instead.
    if (header.substr(0, 4) != std::string_view(magic, 4))
        return std::unexpected(protocol("the magic token", replies::be32(header, 0)));
    const std::uint32_t length = replies::be32(header, 8);
    // The length counts the header, so 12 is an empty payload and anything less would wrap around
    // in length - 12 below. The upper limit caps what is allocated on the peer's word.
    if (length < 12 || length > limit)
        return std::unexpected(protocol("a sane message length", length));
    Message message{replies::be32(header, 4), std::string(length - 12, '\0')};
    TAMLORE_TRY_VOID(read_exactly(fd, message.payload.data(), message.payload.size(), limits, deadline, activity));
    return message;
}

Result<Connection> Connection::open(std::string_view typed, const Limits& limits) {
    auto address = parse_machine_address(typed);
    if (!address)
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::Invalid, .text = std::move(address.error())});
    const std::string& host = address->host;
    auto resolved = net::resolve(host, address->port_or(server_port));
    if (!resolved)
        return std::unexpected(
            ApolloError{.kind = ApolloError::Kind::Resolve, .text = host, .error = resolved.error().error});
    std::optional<core::UniqueFd> first;
    net::SocketAddress peer;
    int last_error = 0;
    // Addresses are tried in order and the first that accepts is kept. If none does, the error
    // carries the code of the last attempt.
    for (const auto& candidate : *resolved) {
        auto fd = net::connect(candidate, limits.connect);
        if (fd) {
            first.emplace(std::move(*fd));
            peer = candidate;
            break;
        }
        last_error = fd.error();
    }
    if (!first)
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::Connect,
                                           .text = address->with_port(server_port),
                                           .error = core::os_error_text(last_error),
                                           .code = last_error});
    TAMLORE_TRY_VOID(configure(first->get()));

    // The server speaks first: nothing is sent before this read.
    auto announced = TAMLORE_TRY(read_message(first->get(), limits, "waiting for the reconnect port", message_limit));
    if (announced.type != 1 || announced.payload.size() < 2)
        return std::unexpected(protocol("NEW_CLIENT_PORT", announced.type));
    // Big-endian, so 1F 90 is port 8080. The casts to unsigned char keep a byte above 7F from
    // being sign-extended into the result.
    const auto port = static_cast<std::uint16_t>(static_cast<unsigned char>(announced.payload[0]) << 8 |
                                                 static_cast<unsigned char>(announced.payload[1]));
    // The second connection goes to the very address that accepted the first, since a name may
    // resolve to several.
    const auto second_address = peer.with_port(port);
    auto second = net::connect(second_address, limits.connect);
    if (!second) {
        // The address as the IP and port alone, IPv6 without brackets.
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::Connect,
                                           .text = second_address.ip_text() + ":" + std::to_string(port),
                                           .error = core::os_error_text(second.error()),
                                           .code = second.error()});
    }
    first.reset();
    TAMLORE_TRY_VOID(configure(second->get()));
    return Connection(std::move(*second), limits);
}

// The announced length includes the header: a payload of 5 bytes is sent with length 17. The
// deadline is taken per message, so a long upload gets a fresh one for each chunk.
Result<void> Connection::send(std::uint32_t type, std::string_view payload, std::string_view activity) {
    std::string message(magic, 4);
    message.reserve(12 + payload.size());
    put32(message, type);
    put32(message, static_cast<std::uint32_t>(payload.size() + 12));
    message.append(payload);
    if (auto sent = net::send_all(fd_.get(), message, limits_.write, Clock::now() + limits_.write); !sent)
        return std::unexpected(socket_failure(sent.error(), activity));
    return {};
}

Result<Connection::Message> Connection::read_message_up_to(std::string_view activity, std::size_t limit) {
    return read_message(fd_.get(), limits_, activity, limit);
}

// Reads one reply that must be an ACK and judges it by its first payload byte. The error text
// names what was refused, while activity serves both a timeout and the general refusal.
Result<void> Connection::expect_ack(std::string_view what, std::string_view activity) {
    auto reply = TAMLORE_TRY(read_message_up_to(activity, message_limit));
    if (reply.type != 5 || reply.payload.empty())
        return std::unexpected(protocol("ACK", reply.type));
    const auto refused = [](std::string text) {
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::Refused, .text = std::move(text)});
    };
    switch (static_cast<unsigned char>(reply.payload[0])) {
    case 1:
        return {};
    case 2:
        return refused("the Apollo refused " + std::string(what) + ": it already exists as a file");
    case 3:
        return refused("the Apollo refused " + std::string(what) + ": it already exists as a directory");
    default:
        return refused("the Apollo refused " + std::string(what) + " while " + std::string(activity));
    }
}

Result<Version> Connection::version() {
    constexpr std::string_view activity = "asking the server version";
    TAMLORE_TRY_VOID(send(3, {}, activity));
    auto reply = TAMLORE_TRY(read_message_up_to(activity, message_limit));
    if (reply.type != 2 || reply.payload.size() < 3)
        return std::unexpected(protocol("VERSION", reply.type));
    return Version{static_cast<std::uint8_t>(reply.payload[0]), static_cast<std::uint8_t>(reply.payload[1]),
                   static_cast<std::uint8_t>(reply.payload[2])};
}

Result<std::vector<std::string>> Connection::volumes() {
    constexpr std::string_view activity = "listing volumes";
    TAMLORE_TRY_VOID(send(25, {}, activity));
    auto reply = TAMLORE_TRY(read_message_up_to(activity, message_limit));
    // volume_names returns an empty list for a payload under 4 bytes, so the size is checked here
    // to tell a broken reply from a machine without volumes.
    if (reply.type != 26 || reply.payload.size() < 4)
        return std::unexpected(protocol("VOLUME_LIST", reply.type));
    auto names = replies::volume_names(reply.payload);
    if (!names)
        return std::unexpected(protocol("VOLUME_LIST", reply.type));
    return std::move(*names);
}

Result<std::vector<DirEntry>> Connection::list_dir(std::string_view path) {
    constexpr std::string_view activity = "listing a drawer";
    auto encoded = TAMLORE_TRY(encode_remote_path(path));
    std::string payload;
    // The count includes the closing NUL that encode_remote_path adds: "Work:" is announced as 6
    // bytes. make_dir sends its path without such a count.
    put32(payload, static_cast<std::uint32_t>(encoded.size()));
    payload += encoded;
    TAMLORE_TRY_VOID(send(20, payload, activity));
    auto reply = TAMLORE_TRY(read_message_up_to(activity, listing_limit));
    // Type 7 is taken as the answer for a missing path and gets its own kind, so that a caller can
    // tell it from a protocol error.
    if (reply.type == 7)
        return std::unexpected(ApolloError{.kind = ApolloError::Kind::NotFound, .text = std::string(path)});
    if (reply.type != 21)
        return std::unexpected(protocol("DIR_LIST", reply.type));
    return replies::drawer_entries(reply.payload);
}

Result<void> Connection::make_dir(std::string_view path) {
    constexpr std::string_view activity = "creating a drawer";
    auto encoded = TAMLORE_TRY(encode_remote_path(path));
    TAMLORE_TRY_VOID(send(19, encoded, activity));
    // An ACK saying that the name already exists comes back as Refused, even when it is a
    // directory.
    return expect_ack(path, activity);
}

} // namespace transfer::apollo
