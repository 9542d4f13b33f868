#pragma once

// A scripted FTP peer on 127.0.0.1 for what a friendly server never sends: multi-line greetings, broken
// passive replies, short or endless replies, a 451 after the data.

#include <transfer/ultimate/ftp.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace transfer::ultimate::ftp::scripted {

inline int listen_on_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Answers each command line it reads with the next scripted text; the greeting goes first. A reply text
// of "<data>" opens the data port announced by "PASV" and sends `data` on it before the next reply.
class ScriptedPeer {
  public:
    ScriptedPeer(std::string greeting, std::vector<std::string> replies, std::string data = {})
        : listener_(listen_on_loopback(port_)), data_listener_(listen_on_loopback(data_port_)) {
        thread_ = std::thread([this, greeting = std::move(greeting), replies = std::move(replies),
                               data = std::move(data)] { serve(greeting, replies, data); });
    }
    ~ScriptedPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        ::shutdown(data_listener_, SHUT_RDWR);
        thread_.join();
        ::close(data_listener_);
    }
    std::uint16_t port() const { return port_; }
    std::uint16_t data_port() const { return data_port_; }
    // Whether a "<trickle-data>" reply sent all of its data before the client left.
    bool trickled_all() const { return trickled_all_; }
    std::vector<std::string> received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

  private:
    void serve(const std::string& greeting, const std::vector<std::string>& replies, const std::string& data) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        send(client, greeting);
        std::string pending;
        for (const auto& reply : replies) {
            std::size_t newline;
            while ((newline = pending.find('\n')) == std::string::npos) {
                char chunk[256];
                const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) {
                    ::close(client);
                    return;
                }
                pending.append(chunk, static_cast<std::size_t>(got));
            }
            received_.push_back(pending.substr(0, newline - 1));
            pending.erase(0, newline + 1);
            std::string text = reply;
            if (const auto at = text.find("{P}"); at != std::string::npos) {
                text.replace(at, 3, std::to_string(data_port_ / 256) + "," + std::to_string(data_port_ % 256));
            }
            if (text.starts_with("<trickle>")) {
                // "<trickle>N": a reply of N lines, one every 50 ms, then its last line; each line comes well
                // within the per-read limit. It stops once the client has gone.
                const int lines = std::stoi(text.substr(9));
                bool open = send(client, "250-start\r\n");
                for (int i = 0; i < lines && open; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    open = send(client, " type=file; x\r\n");
                }
                send(client, "250 end\r\n");
                continue;
            }
            if (text.starts_with("<trickle-data>")) {
                // "<trickle-data>before|after": as "<data>", but one byte of the data every 100 ms, each well
                // within the per-read limit, until the data ends or the client has gone.
                const std::size_t bar = text.find('|');
                send(client, text.substr(14, bar - 14));
                const int channel = ::accept(data_listener_, nullptr, nullptr);
                bool open = true;
                for (std::size_t i = 0; i < data.size() && open; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    open = send(channel, data.substr(i, 1));
                }
                trickled_all_ = trickled_all_ || open;
                ::close(channel);
                if (bar != std::string::npos) {
                    send(client, text.substr(bar + 1));
                }
                continue;
            }
            if (text.starts_with("<data>")) {
                // "<data>before|after": the reply, the data on its own connection, then the closing reply.
                const std::size_t bar = text.find('|');
                send(client, text.substr(6, bar - 6));
                const int channel = ::accept(data_listener_, nullptr, nullptr);
                send(channel, data);
                ::close(channel);
                if (bar != std::string::npos) {
                    send(client, text.substr(bar + 1));
                }
                continue;
            }
            send(client, text);
        }
        char rest[256];
        while (::recv(client, rest, sizeof rest, 0) > 0) {
        }
        ::close(client);
    }
    static bool send(int fd, const std::string& text) {
        return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    std::uint16_t port_ = 0;
    std::uint16_t data_port_ = 0;
    int listener_;
    int data_listener_;
    std::thread thread_;
    std::vector<std::string> received_;
    std::atomic<bool> trickled_all_ = false;
};

inline const std::string login_replies[] = {"331 Password please\r\n", "230 In\r\n", "200 Binary\r\n"};

inline std::vector<std::string> after_login(std::vector<std::string> more) {
    std::vector<std::string> all(std::begin(login_replies), std::end(login_replies));
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

inline const Timeouts quick{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000),
                            std::chrono::milliseconds(2000)};

} // namespace transfer::ultimate::ftp::scripted
