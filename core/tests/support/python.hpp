#pragma once

#include <core/process.hpp>

#include <string>

namespace core::testing {

// Runs Debian's python3 (not whatever python3 comes first on PATH) with a script and input; its
// standard output, or "python failed: …" with its standard error.
inline std::string python(const std::string& script, const std::string& input = {}) {
    auto out = core::process::run({.program = "/usr/bin/python3",
                                   .args = {"-c", script},
                                   .stdin_data = input,
                                   .timeout = std::chrono::seconds(30)});
    if (!out) {
        return "python failed: " + out.error().message;
    }
    if (!out->success()) {
        return "python failed: " + out->err;
    }
    return out->out;
}

} // namespace core::testing
