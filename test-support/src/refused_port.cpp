/*
 * Holds a TCP port of the loopback bound but not listening, so a connection to it is refused while
 * the object lives. A port the system picks must be had, or the constructor calls core::fatal; a
 * port asked for by number may fail, which leaves fd_ at -1.
 */
#include <test_support/refused_port.hpp>

#include <core/fatal.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

namespace {

// A socket bound to the loopback's `port` (0: one the system picks), never listening; -1 when it cannot be.
int bound_socket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // With port 0 the number is known only after the bind, so it is read back and handed to the
    // caller through `port`.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

RefusedPort::RefusedPort() {
    fd_ = bound_socket(port_);
    if (fd_ < 0)
        core::fatal("cannot bind a port of the loopback for a refused connection");
}

RefusedPort::RefusedPort(std::uint16_t port) : port_(port) {
    // On failure port_ keeps the number asked for, which why_not_held puts in its message.
    fd_ = bound_socket(port_);
}

std::string RefusedPort::why_not_held() const {
    return "port " + std::to_string(port_) + " of the loopback is taken by another program";
}

RefusedPort::~RefusedPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string RefusedPort::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

} // namespace test_support
