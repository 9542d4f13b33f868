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

} // namespace studio::manifest::testing
