/*
 * Starts a Python FTP server as a child process for the lifetime of one object, so a test can talk
 * to a real socket. The constructor blocks until the child prints its port on stdout. A failed
 * start is recorded as a test failure and leaves port() at 0, so callers check that first. Closing
 * the child's stdin is the signal to end, sent by stop() or the destructor.
 */
#pragma once

// pyftpdlib answering as the C64 Ultimate (file-manager/tests/data/ftp_device.py) on a free loopback port.

#include <test_support/temp_folder.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace studio::app::testing {

// pyftpdlib answering as the C64 Ultimate (file-manager/tests/data/ftp_device.py) on a free loopback port,
// logging every command it receives; it ends when its input closes.
class FtpPeer {
  public:
    explicit FtpPeer(const std::filesystem::path& folder) : root_(folder / "root") {
        std::filesystem::create_directories(root_);
        core::process::Command command{
            .program = "/usr/bin/python3",
            .args = {std::string(TAMLORE_SOURCE_DIR) + "/file-manager/tests/data/ftp_device.py", root_.string()}};
        command.env["LC_ALL"] = "C";
        command.env["FTP_DEVICE_PORT"] = "0";
        auto child = core::process::Child::start(
            command, {core::process::Stdio::Pipe, core::process::Stdio::Pipe, core::process::Stdio::Inherit});
        if (!child) {
            ADD_FAILURE() << child.error().message;
            return;
        }
        child_.emplace(std::move(*child));
        std::string line;
        pollfd ready{child_->stdout_pipe().get(), POLLIN, 0};
        char c = 0;
        // Reads byte by byte up to the newline; the 20 seconds apply to each byte, not the whole
        // line. A timeout or a closed pipe ends the loop too, with whatever came so far.
        while (::poll(&ready, 1, 20000) == 1 && ::read(ready.fd, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        if (line.empty()) {
            ADD_FAILURE() << "the FTP peer did not start (python3-pyftpdlib missing? run scripts/setup.sh)";
            return;
        }
        port_ = static_cast<std::uint16_t>(std::stoi(line));
    }
    ~FtpPeer() { stop(); }
    void stop() {
        if (!child_)
            return;
        // Must come before wait(): the child runs until its input closes, so waiting first would
        // block.
        child_->stdin_pipe().reset();
        child_->wait();
        child_.reset();
    }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    std::string commands() const { return test_support::read_file(root_.parent_path() / "commands.log"); }

  private:
    std::filesystem::path root_;
    std::optional<core::process::Child> child_;
    std::uint16_t port_ = 0;
};

} // namespace studio::app::testing
