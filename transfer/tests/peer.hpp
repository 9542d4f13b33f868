/*
 * Holds what the transfer tests share for working with outside programs: a scratch folder, a
 * reader for whole files and a Python peer run as a child process. The Peer constructor blocks
 * until the script's first line gives host and port, so a test can connect once it returns. A
 * failed start is recorded as a test failure and leaves the host empty and the port 0.
 */
#pragma once

#include <core/process.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace transfer::testing {

inline std::string peer_script(std::string_view name) {
    return std::string(TAMLORE_SOURCE_DIR) + "/transfer/tests/peers/" + std::string(name);
}

using Scratch = test_support::TempFolder;

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A peer program on the loopback network: started with Debian's python3 (LC_ALL=C), it prints
// "LISTEN host port" once it listens. Dropping it ends its process group.
class Peer {
  public:
    Peer(std::string_view script, std::vector<std::string> args) {
        core::process::Command command;
        command.program = "/usr/bin/python3";
        command.args = {peer_script(script)};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.env["LC_ALL"] = "C";
        command.own_process_group = true;
        // Only standard output is piped, for the LISTEN line; standard error is inherited, so a
        // Python traceback shows up in the test's own output.
        auto child = core::process::Child::start(
            command, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Inherit});
        if (!child) {
            ADD_FAILURE() << child.error().message;
            return;
        }
        child_.emplace(std::move(*child));
        const std::string line = first_line(child_->stdout_pipe().get());
        char host[64] = {};
        int port = 0;
        if (std::sscanf(line.c_str(), "LISTEN %63s %d", host, &port) != 2) {
            ADD_FAILURE() << "the peer did not start listening: " << line;
            return;
        }
        host_ = host;
        port_ = port;
    }

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    std::string address() const { return host_ + ":" + std::to_string(port_); }

    // Waits for the peer to end on its own (it ends after its script).
    int wait() {
        // The value -1 stands for a peer that never started and also for one that ended without an
        // exit code.
        if (!child_)
            return -1;
        return child_->wait().code.value_or(-1);
    }

  private:
    // Reads byte by byte so that nothing after the newline is taken from the pipe. The 20 seconds
    // apply to each byte, not to the whole line. On a timeout, an error or the end of the stream
    // it returns what has arrived, and the constructor rejects that if it is no LISTEN line.
    static std::string first_line(int fd) {
        std::string line;
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20000) <= 0)
                return line;
            char c = 0;
            if (::read(fd, &c, 1) != 1 || c == '\n')
                return line;
            line.push_back(c);
        }
    }

    std::optional<core::process::Child> child_;
    std::string host_;
    int port_ = 0;
};

} // namespace transfer::testing
