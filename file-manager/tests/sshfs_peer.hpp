#pragma once

// A real sshd on 127.0.0.1 with key login, and an sshfs that reaches it. ssh reads its configuration
// from the passwd home, not $HOME, so the mount program is a wrapper that adds "-F <config>".
// The remote folder is `folder / "remote"` (holding "a.txt" and "sub"), the mount point `folder / "mnt"`.

#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sources/mounts.hpp>
#include <file_manager/sshfs/sshfs.hpp>

#include "test_support.hpp"

#include <test_support/file_wait.hpp>
#include <test_support/processes.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <map>
#include <sstream>
#include <vector>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace file_manager::sshfs_testing {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

inline std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline void write_program(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

using ::test_support::descendants;

class SshfsPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path dir = folder.path();
        for (const char* key : {"hostkey", "userkey"}) {
            auto made =
                testing::run_tool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / key).string()}, dir);
            ASSERT_EQ(made.exit_code, 0) << made.output;
        }
        fs::copy_file(dir / "userkey.pub", dir / "authorized_keys");
        port = free_port();
        // internal-sftp runs inside sshd: no login shell, whose start-up files may be slow or wait on
        // something, stands between the mount and the server.
        std::ofstream(dir / "sshd_config") << fmt::format(
            "Port {}\nListenAddress 127.0.0.1\nHostKey {}\nAuthorizedKeysFile {}\nPasswordAuthentication no\n"
            "StrictModes no\nUsePAM no\nPidFile {}\nSubsystem sftp internal-sftp\n",
            port, (dir / "hostkey").string(), (dir / "authorized_keys").string(), (dir / "sshd.pid").string());
        std::ofstream(dir / "ssh_config")
            << fmt::format("Host testhost\n  HostName 127.0.0.1\n  Port {}\n  User {}\n  IdentityFile {}\n"
                           "  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n  LogLevel ERROR\n",
                           port, std::getenv("USER") ? std::getenv("USER") : "root", (dir / "userkey").string());
        fs::create_directories("/run/sshd");
        core::process::Command sshd{
            .program = "/usr/sbin/sshd",
            .args = {"-D", "-f", (dir / "sshd_config").string(), "-E", (dir / "sshd.log").string()},
            .own_process_group = true};
        // sshd writes "Server listening on ..." to its log once it listens: the log's change wakes each look.
        ::test_support::ChangeNotices notices({dir});
        auto started = core::process::Child::start(sshd, {});
        ASSERT_TRUE(started) << started.error().message;
        server.emplace(std::move(*started));
        // Wait until sshd accepts a connection; the limit only guards against one that never comes up.
        bool up = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!up && std::chrono::steady_clock::now() < deadline) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (!up) {
                notices.wait(std::chrono::seconds(1));
            }
        }
        ASSERT_TRUE(up) << "sshd did not come up; see " << (dir / "sshd.log");
        write_program(dir / "sshfs",
                      fmt::format("#!/bin/sh\nexec /usr/bin/sshfs -F {} \"$@\"\n", (dir / "ssh_config").string()));
        programs.mount = {(dir / "sshfs").string()};
        fs::create_directories(dir / "remote" / "sub");
        std::ofstream(dir / "remote" / "a.txt") << "alpha";
        fs::create_directory(dir / "mnt");
    }
    void TearDown() override {
        if (mounted(folder / "mnt")) {
            (void)sshfs::disconnect(folder / "mnt", programs);
        }
        server.reset();
    }
    static bool mounted(const fs::path& point) {
        auto root = mounts::remote_mount_root(point);
        return root && *root && **root == point;
    }

    testing::TempFolder folder;
    std::uint16_t port = 0;
    std::optional<core::process::Child> server;
    sshfs::Programs programs;
};

} // namespace file_manager::sshfs_testing
