#pragma once

#include <test_support/running_program.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace run::testing {

// A child process for tests that need real peers: the shared runner with standard input and output taken
// from and sent to files, or our own when none is named.
class Child : public test_support::RunningProgram {
  public:
    struct Redirect {
        std::string stdin_file;
        std::string stdout_file;
    };

    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                   const Redirect& redirect = {})
        : RunningProgram(argv, {.env = extra_env,
                                .stdio = {.in = stream(redirect.stdin_file),
                                          .out = stream(redirect.stdout_file),
                                          .err = core::process::Stdio::Inherit}}) {}

  private:
    static core::process::Stream stream(const std::string& file) {
        if (file.empty())
            return core::process::Stdio::Inherit;
        return core::process::Stream::file(file);
    }
};

inline std::string self_executable() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// This test binary again, running only `filter`, inside a private D-Bus session whose home, data,
// config and runtime folders are fresh folders under `scratch`; the inner test finds `scratch` in the
// environment variable `scratch_variable`. Its output goes to `printed` when one is named.
inline Child in_private_session(const std::filesystem::path& scratch, const std::string& filter,
                                const std::string& scratch_variable, const std::string& printed = {}) {
    for (const char* sub : {"home", "data", "config", "runtime"})
        std::filesystem::create_directories(scratch / sub);
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    return Child({"dbus-run-session", "--", self_executable(), "--gtest_filter=" + filter},
                 {scratch_variable + "=" + scratch.string(), "HOME=" + (scratch / "home").string(),
                  "XDG_DATA_HOME=" + (scratch / "data").string(), "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                  "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(), "LC_ALL=C"},
                 {"", printed});
}

} // namespace run::testing
