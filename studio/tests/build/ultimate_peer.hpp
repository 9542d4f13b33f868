#pragma once

// The C64 Ultimate stand-in of peers/ultimate_memory.py, started on a loopback port.

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::build::testing {

// A stand-in started on a loopback port, which it names on its first line of output ("LISTEN 127.0.0.1 {port}").
class LoopbackPeer {
  public:
    explicit LoopbackPeer(core::process::Command command) {
        command.env["LC_ALL"] = "C";
        command.own_process_group = true;
        auto child = core::process::Child::start(
            command, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Inherit});
        EXPECT_TRUE(child) << child.error().message;
        if (!child)
            return;
        child_.emplace(std::move(*child));
        std::string line;
        pollfd watched{child_->stdout_pipe().get(), POLLIN, 0};
        char c = 0;
        while (::poll(&watched, 1, 20'000) > 0 && ::read(watched.fd, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        int port = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "LISTEN 127.0.0.1 %d", &port), 1) << line;
        host_ = "127.0.0.1:" + std::to_string(port);
    }
    const std::string& host() const { return host_; }

  private:
    std::optional<core::process::Child> child_;
    std::string host_;
};

// The stand-in of peers/ultimate_memory.py on a loopback port: it logs each request and keeps the last body.
class UltimatePeer : public LoopbackPeer {
  public:
    // `port` 0: a free one.
    explicit UltimatePeer(const std::filesystem::path& log, std::vector<std::string> options = {},
                          std::uint16_t port = 0)
        : LoopbackPeer(command(log, std::move(options), port)) {}

  private:
    static core::process::Command command(const std::filesystem::path& log, std::vector<std::string> options,
                                          std::uint16_t port) {
        core::process::Command command;
        command.program = "/usr/bin/python3";
        command.args = {std::string(TAMLORE_SOURCE_DIR) + "/studio/tests/build/peers/ultimate_memory.py", log.string()};
        command.args.insert(command.args.end(), options.begin(), options.end());
        if (port != 0)
            command.env["ULTIMATE_PORT"] = std::to_string(port);
        return command;
    }
};

// transfer's stand-in (transfer/tests/peers/ultimate_peer.py), which answers only requests carrying `password` and
// records each one in `records`.
class PasswordedUltimatePeer : public LoopbackPeer {
  public:
    PasswordedUltimatePeer(const std::filesystem::path& records, const std::string& password)
        : LoopbackPeer(core::process::Command{
              .program = "/usr/bin/python3",
              .args = {std::string(TAMLORE_SOURCE_DIR) + "/transfer/tests/peers/ultimate_peer.py", "127.0.0.1", "0",
                       records.string(), password}}) {}
};

} // namespace studio::build::testing
