#pragma once

// python3's http.server on 127.0.0.1, serving a folder on a port the system picks.

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace studio::manifest::testing {

class LoopbackServer {
  public:
    explicit LoopbackServer(const std::filesystem::path& folder) {
        core::process::Command c{.program = "python3",
                                 .args = {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                          folder.string(), "0"}};
        c.env["LC_ALL"] = "C";
        auto started = core::process::Child::start(
            c, {.in = core::process::Stdio::Null, .out = core::process::Stdio::Pipe, .err = core::process::Stdio::Null});
        if (!started) {
            ADD_FAILURE() << "cannot start python3: " << started.error().message;
            return;
        }
        child_.emplace(std::move(*started));
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        std::string line;
        char c1;
        while (::read(child_->stdout_pipe().get(), &c1, 1) == 1 && c1 != '\n')
            line += c1;
        auto at = line.find(" port ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "http.server said: " << line;
            return;
        }
        port_ = std::stoi(line.substr(at + 6));
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

  private:
    std::optional<core::process::Child> child_;
    int port_ = 0;
};

// A server on 127.0.0.1 that promises a file's full length, sends only its first `sent` bytes and hangs up:
// a transfer that fails half-way. Every path answers the same way; it serves at most `connections` requests.
class TruncatingServer {
  public:
    TruncatingServer(const std::filesystem::path& file, std::size_t sent, int connections = 4) {
        static constexpr const char* program = R"(
import socket, sys
data = open(sys.argv[1], 'rb').read()
sent = int(sys.argv[2])
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(4)
s.settimeout(60)
print(s.getsockname()[1], flush=True)
for _ in range(int(sys.argv[3])):
    try:
        c, _ = s.accept()
    except OSError:
        break
    c.settimeout(10)
    request = b''
    while b'\r\n\r\n' not in request:
        chunk = c.recv(4096)
        if not chunk:
            break
        request += chunk
    c.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n' % len(data) + data[:sent])
    c.close()
)";
        core::process::Command c{.program = "python3",
                                 .args = {"-u", "-c", program, file.string(), std::to_string(sent),
                                          std::to_string(connections)}};
        c.env["LC_ALL"] = "C";
        auto started = core::process::Child::start(
            c, {.in = core::process::Stdio::Null, .out = core::process::Stdio::Pipe, .err = core::process::Stdio::Null});
        if (!started) {
            ADD_FAILURE() << "cannot start python3: " << started.error().message;
            return;
        }
        child_.emplace(std::move(*started));
        std::string line;
        char c1;
        while (::read(child_->stdout_pipe().get(), &c1, 1) == 1 && c1 != '\n')
            line += c1;
        if (line.empty()) {
            ADD_FAILURE() << "the truncating server did not start";
            return;
        }
        port_ = std::stoi(line);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    std::string server() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::optional<core::process::Child> child_;
    int port_ = 0;
};

} // namespace studio::manifest::testing
