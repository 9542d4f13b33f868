/*
 * Lets tests talk to a real vsftpd without a fixed port. The constructor writes the configuration,
 * opens the listening socket and starts a thread; that thread gives each connection a child
 * process and keeps it in sessions_. The destructor goes the other way: it ends the thread, closes
 * the socket, then stops the children. If the socket cannot be set up, port() stays 0, so callers
 * check it before connecting.
 */
#pragma once

// vsftpd, Debian's standard FTP server, on 127.0.0.1 as the test's user: the test holds the listening
// socket and hands each accepted connection to a vsftpd of its own (its inetd mode), so the port is open
// before a client tries it and no fixed port is needed. Anonymous logins may upload, rename and delete.

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace file_manager::test_support {

class VsftpdPeer {
  public:
    static constexpr const char* program = "/usr/sbin/vsftpd";

    explicit VsftpdPeer(const std::filesystem::path& folder) : config_(folder / "vsftpd.conf") {
        std::filesystem::create_directories(folder / "root");
        std::filesystem::create_directories(folder / "empty");
        std::ofstream(config_) << "listen=NO\nlisten_ipv6=NO\nanonymous_enable=YES\nlocal_enable=NO\n"
                                  "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                                  "anon_other_write_enable=YES\nanon_world_readable_only=NO\n"
                                  "run_as_launching_user=YES\nseccomp_sandbox=NO\nisolate=NO\n"
                                  "isolate_network=NO\npasv_enable=YES\npasv_address=127.0.0.1\n"
                                  "xferlog_enable=NO\nanon_root="
                               << (folder / "root").string() << "\nsecure_chroot_dir=" << (folder / "empty").string()
                               << "\n";
        // Close-on-exec keeps the listening socket out of the vsftpd children.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays zero from the initialiser, so the kernel picks a free one and getsockname
        // reads it back into address.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1 for vsftpd";
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, when the port is known and the members are built, including the mutex and
        // the list declared after the thread.
        accepting_ = std::thread([this] { accept_all(); });
    }
    // The socket is closed only after the join, so its number cannot be reused while the thread
    // may still call accept4. After the join nothing adds sessions, so the list is read without
    // the lock.
    ~VsftpdPeer() {
        if (listener_ >= 0)
            ::shutdown(listener_, SHUT_RDWR); // ends the accept loop
        if (accepting_.joinable())
            accepting_.join();
        if (listener_ >= 0)
            ::close(listener_);
        for (auto& session : sessions_)
            session.stop(std::chrono::milliseconds(500));
    }
    // The thread holds this, so the object must stay in place; deleting the copies also rules out
    // moves.
    VsftpdPeer(const VsftpdPeer&) = delete;
    VsftpdPeer& operator=(const VsftpdPeer&) = delete;

    static bool installed() { return ::access(program, X_OK) == 0; }
    std::uint16_t port() const { return port_; }

  private:
    void accept_all() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            core::process::Command command{.program = program, .args = {config_.string()}};
            // One socket serves as both input and output of the child. The parent closes its own
            // copy afterwards even if the start failed, or the client would not see the connection
            // end.
            auto session = core::process::Child::start(command, {core::process::Stream::descriptor(connection),
                                                                 core::process::Stream::descriptor(connection),
                                                                 core::process::Stdio::Null});
            ::close(connection);
            if (!session) {
                ADD_FAILURE() << session.error().message;
                continue;
            }
            std::lock_guard lock(mutex_);
            sessions_.push_back(std::move(*session));
        }
    }

    std::filesystem::path config_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread accepting_;
    std::mutex mutex_;
    std::vector<core::process::Child> sessions_;
};

} // namespace file_manager::test_support
