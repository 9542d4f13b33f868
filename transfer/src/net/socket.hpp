#pragma once

#include <core/unique_fd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

// Blocking-style socket calls over non-blocking sockets, so that every wait honours both its own limit and the
// exchange's deadline. Writes never raise SIGPIPE.
namespace transfer::net {

using Clock = std::chrono::steady_clock;

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string text() const;    // 192.168.1.64:80, [fe80::1%2]:80
    std::string ip_text() const; // without the port; IPv6 without brackets
    SocketAddress with_port(std::uint16_t port) const;
};

struct ResolveFailure {
    std::optional<std::string> error; // none: the resolver returned no addresses
};

// Splits "host:port" (or "[v6]:port") for the resolver and resolves it.
std::expected<std::vector<SocketAddress>, ResolveFailure> resolve(std::string_view address);
std::expected<std::vector<SocketAddress>, ResolveFailure> resolve(std::string_view host, std::uint16_t port);

// Connects within the limit; the error is an errno value (ETIMEDOUT when the limit passed).
std::expected<core::UniqueFd, int> connect(const SocketAddress& address, std::chrono::milliseconds limit);

std::expected<void, int> set_no_delay(int fd);

// Sends every byte; each wait lasts at most `limit` and ends at `deadline`. ETIMEDOUT when either passed.
// With `stop`, a wait for the peer to take more is given up within 50 ms of it being set: ECANCELED.
std::expected<void, int> send_all(int fd, std::string_view bytes, std::chrono::milliseconds limit,
                                  Clock::time_point deadline, const std::atomic<bool>* stop = nullptr);

// Reads what is there, waiting as send_all does; 0 at the end of the stream.
std::expected<std::size_t, int> receive(int fd, char* buffer, std::size_t size, std::chrono::milliseconds limit,
                                        Clock::time_point deadline);

} // namespace transfer::net
