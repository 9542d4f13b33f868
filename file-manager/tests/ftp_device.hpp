#pragma once

// Starts file-manager/tests/data/ftp_device.py (pyftpdlib answering like the C64 Ultimate) on 127.0.0.1; the
// studio's window tests use it too.

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace file_manager::test_support {

// How the peer answers: as the Ultimate does, as pyftpdlib and most servers do out of the box, as the
// Ultimate with listings that also offer names trying to leave their folder, or as the Ultimate over a slow link
// (uploads at 100 KB/s, and each DELE logs "DELETED {size}").
enum class FtpDialect { Ultimate, Stock, Hostile, Throttled };

class FtpDevice {
  public:
    explicit FtpDevice(const std::filesystem::path& folder, FtpDialect dialect = FtpDialect::Ultimate)
        : root_(folder / "root") {
        std::filesystem::create_directories(root_);
        core::process::Command command{
            .program = "/usr/bin/python3",
            .args = {std::string(TAMLORE_SOURCE_DIR) + "/file-manager/tests/data/ftp_device.py", root_.string()}};
        if (dialect != FtpDialect::Ultimate) {
            command.args.push_back(dialect == FtpDialect::Stock     ? "stock"
                                   : dialect == FtpDialect::Hostile ? "hostile"
                                                                    : "throttled");
        }
        command.env["LC_ALL"] = "C";
        auto child = core::process::Child::start(
            command, {core::process::Stdio::Pipe, core::process::Stdio::Pipe, core::process::Stdio::Inherit});
        if (!child) {
            ADD_FAILURE() << child.error().message;
            return;
        }
        child_.emplace(std::move(*child));
        std::string line;
        pollfd ready{child_->stdout_pipe().get(), POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) == 1) {
            char chunk[64];
            const ssize_t got = ::read(child_->stdout_pipe().get(), chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            line.append(chunk, static_cast<std::size_t>(got));
        }
        if (line.empty()) {
            ADD_FAILURE() << "the FTP peer did not start (python3-pyftpdlib missing? run scripts/setup.sh)";
            return;
        }
        port_ = static_cast<std::uint16_t>(std::stoi(line));
    }
    ~FtpDevice() {
        if (child_) {
            child_->stdin_pipe().reset(); // the peer exits when its input closes
            child_->wait();
        }
    }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    std::string commands() const {
        std::ifstream in(root_.parent_path() / "commands.log");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

  private:
    std::filesystem::path root_;
    std::optional<core::process::Child> child_;
    std::uint16_t port_ = 0;
};

} // namespace file_manager::test_support
