/*
 * Resolves host names and does TCP input and output with time limits, reporting socket failures as
 * errno values. An address from resolve goes to connect, whose non-blocking descriptor is then
 * used with send_all and receive. Both try the call first and wait in poll only when the kernel
 * has no room or no data. They depend on the descriptor being non-blocking, since a blocking one
 * would wait inside the call, where neither limit nor deadline reaches.
 */
#include "net/socket.hpp"

#include <core/io_error.hpp>
#include <core/try.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace transfer::net {

std::string SocketAddress::ip_text() const {
    char buffer[INET6_ADDRSTRLEN + 1] = {};
    if (storage.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer);
        // A link-local IPv6 address is only usable together with its interface, so a non-zero
        // scope id is kept.
        if (v6->sin6_scope_id != 0)
            return fmt::format("{}%{}", buffer, v6->sin6_scope_id);
        return buffer;
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
    ::inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer);
    return buffer;
}

std::string SocketAddress::text() const {
    // The brackets keep the port apart from the colons of the address itself. Ports are stored in
    // network byte order, hence ntohs.
    if (storage.ss_family == AF_INET6)
        return fmt::format("[{}]:{}", ip_text(), ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port));
    return fmt::format("{}:{}", ip_text(), ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port));
}

// Changes a copy and leaves this address as it was.
SocketAddress SocketAddress::with_port(std::uint16_t port) const {
    SocketAddress copy = *this;
    if (copy.storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&copy.storage)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in*>(&copy.storage)->sin_port = htons(port);
    return copy;
}

std::expected<std::vector<SocketAddress>, ResolveFailure> resolve(std::string_view host, std::uint16_t port) {
    addrinfo hints{};
    // Asks for IPv4 and IPv6 alike. Fixing the socket type avoids the same address coming back
    // once per type, and AI_NUMERICSERV skips a service name lookup as the port is already digits.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // getaddrinfo needs a terminated string, which a string_view does not promise.
    const std::string name(host);
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        // For EAI_SYSTEM the real cause is in errno, which has to be read before another call
        // changes it.
        if (status == EAI_SYSTEM)
            return std::unexpected(ResolveFailure{core::os_error_text(errno)});
        return std::unexpected(ResolveFailure{std::string(::gai_strerror(status))});
    }
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The copy below goes into a sockaddr_storage, so anything larger is left out.
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (addresses.empty())
        return std::unexpected(ResolveFailure{});
    return addresses;
}

std::expected<std::vector<SocketAddress>, ResolveFailure> resolve(std::string_view address) {
    std::string_view host;
    std::string_view port;
    if (address.starts_with('[')) {
        // An IPv6 address in the form a pinned device names itself with.
        const auto close = address.find(']');
        // In "[::1]:80" the bracket must be followed directly by a colon; "[::1]" alone yields an
        // empty substr and is refused.
        if (close == std::string_view::npos || address.substr(close + 1, 1) != ":")
            return std::unexpected(ResolveFailure{std::string("invalid socket address")});
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        // Without brackets the last colon separates the port.
        const auto colon = address.rfind(':');
        if (colon == std::string_view::npos)
            return std::unexpected(ResolveFailure{std::string("invalid socket address")});
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    std::uint16_t number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The 16-bit type makes from_chars refuse 65536 and above, and text after the digits is
    // refused as well.
    if (port.empty() || error != std::errc() || end != port.data() + port.size())
        return std::unexpected(ResolveFailure{std::string("invalid port value")});
    if (host.empty())
        return std::unexpected(ResolveFailure{std::string("invalid socket address")});
    return resolve(host, number);
}

namespace {

// Milliseconds to wait: the smaller of the limit and what is left before the deadline; 0 when it has passed.
int wait_budget(std::chrono::milliseconds limit, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto budget = std::min(limit, left);
    if (budget.count() <= 0)
        return 0;
    // poll takes an int; the cap of 2^30 ms, about 12 days, keeps the value in range.
    return static_cast<int>(std::min<std::int64_t>(budget.count(), 1 << 30));
}

// Waits for the event; ETIMEDOUT when the budget passes first.
std::expected<void, int> wait_for(int fd, short events, std::chrono::milliseconds limit, Clock::time_point deadline) {
    const auto started = Clock::now();
    // The end is fixed once, so a wait interrupted by signals resumes with the time left instead
    // of starting over.
    const auto end = std::min(deadline, started + limit);
    for (;;) {
        const int budget = wait_budget(limit, end);
        if (budget == 0)
            return std::unexpected(ETIMEDOUT);
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, budget);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        // poll also reports errors and hang-ups here, even though they were not asked for. The
        // caller's next socket call then gets the actual error.
        if (ready > 0)
            return {};
    }
}

} // namespace

std::expected<core::UniqueFd, int> connect(const SocketAddress& address, std::chrono::milliseconds limit) {
    core::UniqueFd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return std::unexpected(errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0)
        return fd;
    // EINPROGRESS is the normal answer of a non-blocking connect that is still under way.
    if (errno != EINPROGRESS)
        return std::unexpected(errno);
    TAMLORE_TRY_VOID(wait_for(fd.get(), POLLOUT, limit, Clock::now() + limit));
    // A writable socket only means that the attempt has ended. SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return std::unexpected(errno);
    if (error != 0)
        return std::unexpected(error);
    return fd;
}

// Turns off Nagle's algorithm, so a small write is sent without waiting for earlier data to be
// acknowledged.
std::expected<void, int> set_no_delay(int fd) {
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return std::unexpected(errno);
    return {};
}

namespace {

constexpr std::chrono::milliseconds stop_check{50};

// Waits as wait_for does, looking at `stop` between steps of at most 50 ms.
std::expected<void, int> wait_unless_stopped(int fd, short events, std::chrono::milliseconds limit,
                                             Clock::time_point deadline, const std::atomic<bool>* stop) {
    if (!stop)
        return wait_for(fd, events, limit, deadline);
    // Fixed before the loop, so the short steps add up to the limit: 120 ms is waited as about 50,
    // 50 and 20.
    const auto end = std::min(deadline, Clock::now() + limit);
    for (;;) {
        if (stop->load(std::memory_order_relaxed))
            return std::unexpected(ECANCELED);
        const auto now = Clock::now();
        if (now >= end)
            return std::unexpected(ETIMEDOUT);
        const auto step = std::min<Clock::duration>(stop_check, end - now);
        auto ready = wait_for(fd, events, std::chrono::ceil<std::chrono::milliseconds>(step), end);
        // A timeout here ends only one step. Readiness and real errors go back to the caller at
        // once.
        if (ready || ready.error() != ETIMEDOUT)
            return ready;
    }
}

} // namespace

// On an error part of the bytes may already have been sent, and the caller is not told how many.
std::expected<void, int> send_all(int fd, std::string_view bytes, std::chrono::milliseconds limit,
                                  Clock::time_point deadline, const std::atomic<bool>* stop) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return std::unexpected(ECANCELED);
        // send may take fewer bytes than offered: if 4096 of 10000 are taken, the next round
        // starts at 4096. MSG_NOSIGNAL turns a closed connection into EPIPE instead of a signal
        // that would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(errno);
        // Each wait gets the full limit again, while the deadline is shared by the whole transfer.
        if (auto ready = wait_unless_stopped(fd, POLLOUT, limit, deadline, stop); !ready)
            return ready;
    }
    return {};
}

std::expected<std::size_t, int> receive(int fd, char* buffer, std::size_t size, std::chrono::milliseconds limit,
                                        Clock::time_point deadline) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        // Returns after the first successful read, which may hold fewer than size bytes, so a
        // caller that needs more has to call again.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::unexpected(errno);
        TAMLORE_TRY_VOID(wait_for(fd, POLLIN, limit, deadline));
    }
}

} // namespace transfer::net
