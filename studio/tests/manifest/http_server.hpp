#pragma once

// python3's http.server on 127.0.0.1, serving a folder on a port the system picks.

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

namespace studio::manifest::testing {

// Starts python3 with `args` and reads the first line it prints (how each server says where it listens);
// empty when it did not start or said nothing.
inline std::string start_python(std::optional<core::process::Child>& child, std::vector<std::string> args) {
    core::process::Command c{.program = "python3", .args = std::move(args)};
    c.env["LC_ALL"] = "C";
    auto started = core::process::Child::start(
        c, {.in = core::process::Stdio::Null, .out = core::process::Stdio::Pipe, .err = core::process::Stdio::Null});
    if (!started) {
        ADD_FAILURE() << "cannot start python3: " << started.error().message;
        return {};
    }
    child.emplace(std::move(*started));
    std::string line;
    char c1;
    while (::read(child->stdout_pipe().get(), &c1, 1) == 1 && c1 != '\n')
        line += c1;
    return line;
}

class LoopbackServer {
  public:
    explicit LoopbackServer(const std::filesystem::path& folder) {
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        const std::string line = start_python(
            child_, {"-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder.string(), "0"});
        auto at = line.find(" port ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "http.server said: " << line;
            return;
        }
        port_ = std::stoi(line.substr(at + 6));
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }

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
        const std::string line = start_python(
            child_, {"-u", "-c", program, file.string(), std::to_string(sent), std::to_string(connections)});
        if (line.empty()) {
            ADD_FAILURE() << "the truncating server did not start";
            return;
        }
        port_ = std::stoi(line);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }
    std::string server() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::optional<core::process::Child> child_;
    int port_ = 0;
};

} // namespace studio::manifest::testing
