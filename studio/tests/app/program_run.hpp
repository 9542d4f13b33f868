#pragma once

// Runs the real program directly with a chosen environment and keeps its two streams apart.

#include <test_support/run_program.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace studio::app::testing {

struct Ran {
    int status = -1; // exit status; -1 when it did not exit normally or ran past the limit
    std::string out;
    std::string err;
};

// The texts as the null-ended pointer list exec wants; the texts must outlive it.
inline std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const auto& text : texts)
        out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

// `env` is the child's whole environment.
inline Ran run_with_env(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto ran = test_support::run_program(argv, {.env = env, .clear_env = true, .limit = limit});
    return {ran.timed_out ? -1 : ran.exit_status, std::move(ran.out), std::move(ran.err)};
}

} // namespace studio::app::testing
