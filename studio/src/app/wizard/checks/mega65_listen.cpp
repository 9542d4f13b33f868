/*
 * Listens for a given time for UDP announcements from MEGA65 machines on the local IPv6 network
 * and returns each sender as an address with its interface. The socket is bound first, then joined
 * to the all-nodes group on the interfaces that allow it, and datagrams are gathered until the
 * deadline. A failure on the way returns a message in place of the list; hearing nothing gives an
 * empty list. The calling thread is blocked meanwhile.
 */
#include <studio/app/wizard/checks.hpp>

#include <core/unique_fd.hpp>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>

namespace studio::wizard::mega65_connection {
namespace {

std::string system_text(int code) {
    return std::strerror(code);
}

// Orders senders by address, port and scope. The scope has to count, because the same link-local
// address can appear on two interfaces.
struct SenderOrder {
    bool operator()(const sockaddr_in6& a, const sockaddr_in6& b) const {
        int c = std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr);
        if (c != 0)
            return c < 0;
        if (a.sin6_port != b.sin6_port)
            return ntohs(a.sin6_port) < ntohs(b.sin6_port);
        return a.sin6_scope_id < b.sin6_scope_id;
    }
};

} // namespace

Heard listen(std::chrono::milliseconds time, std::uint16_t port) {
    core::UniqueFd socket_fd(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(port);
    // If the socket could not be made, bind is skipped, so errno still tells why.
    if (!socket_fd || ::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return fmt::format("Could not listen for the MEGA65: {}. Close any other Ethernet transfer tool and try again.",
                           system_text(errno));
    struct if_nameindex* names = ::if_nameindex();
    if (names == nullptr)
        return fmt::format("Could not list network interfaces: {}", system_text(errno));
    std::map<unsigned, std::string> interfaces;
    // The system's array ends with an entry of index 0 and a null name. The names are copied
    // because the array is freed next.
    for (struct if_nameindex* n = names; n->if_index != 0 || n->if_name != nullptr; ++n)
        interfaces.emplace(n->if_index, n->if_name);
    ::if_freenameindex(names);

    ipv6_mreq group{};
    ::inet_pton(AF_INET6, "ff02::1", &group.ipv6mr_multiaddr);
    // An interface that refuses the group is passed over; one that joins is enough to go on.
    int joined = 0;
    for (const auto& [index, name] : interfaces) {
        group.ipv6mr_interface = index;
        if (::setsockopt(socket_fd.get(), IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group) == 0)
            ++joined;
    }
    if (joined == 0)
        return std::string("No network interface could listen for IPv6 announcements. Check this computer's network "
                           "connection and that it allows IPv6 on the local network.");

    std::set<sockaddr_in6, SenderOrder> senders;
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (true) {
        // The time left is worked out afresh each round, so steady traffic cannot prolong the
        // wait. Stopping at zero matters too: a zero receive timeout would mean waiting without
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // With 1500000 microseconds left this is 1 second and 500000 microseconds.
        timeval limit{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
        if (::setsockopt(socket_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
            return fmt::format("Could not finish listening for the MEGA65: {}", system_text(errno));
        // One byte more than the announcement, so a longer datagram yields 7 and fails the length
        // test below.
        char buffer[7];
        sockaddr_storage from{};
        socklen_t from_size = sizeof from;
        ssize_t n =
            ::recvfrom(socket_fd.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0) {
            // The receive timeout ran out, which means the deadline has come.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EINTR)
                continue;
            return fmt::format("Could not finish listening for the MEGA65: {}", system_text(errno));
        }
        if (n == 6 && std::memcmp(buffer, "mega65", 6) == 0 && from.ss_family == AF_INET6)
            senders.insert(*reinterpret_cast<const sockaddr_in6*>(&from));
    }
    std::vector<std::string> heard;
    std::set<std::string> seen;
    for (const sockaddr_in6& sender : senders) {
        // A sender whose scope matches no listed interface is left out, as it could not be named.
        auto name = interfaces.find(sender.sin6_scope_id);
        if (name == interfaces.end())
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &sender.sin6_addr, text, sizeof text);
        std::string address = fmt::format("{}%{}", text, name->second);
        // Senders that differ only in port give the same text, and it is listed once.
        if (seen.insert(address).second)
            heard.push_back(std::move(address));
    }
    return heard;
}

} // namespace studio::wizard::mega65_connection
