#pragma once

// Helpers of the emulator, run-choice and machine tests: stand-in programs, environment, a set-up context.

#include "support.hpp"

#include <run/context/setup_context.hpp>
#include <run/credentials/memory_keychain.hpp>
#include <run/setup/setup.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace file_manager::test_support {

// Sets or unsets an environment variable for one test, restoring it afterwards.
using EnvironmentVariable = run::testing::ScopedEnv;

// The emulators' own environment overrides, cleared so the set-up alone decides.
struct NoEmulatorEnvironment {
    EnvironmentVariable x64sc{"X64SC", nullptr};
    EnvironmentVariable xmega65{"XMEGA65", nullptr};
    EnvironmentVariable amiberry{"AMIBERRY", nullptr};
    EnvironmentVariable fs_uae{"FS_UAE", nullptr};
    EnvironmentVariable fsuae{"FSUAE", nullptr};
};

inline std::filesystem::path write_file(const std::filesystem::path& path, std::string_view content,
                                        std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_write) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    std::filesystem::permissions(path, perms);
    return path;
}

// A stand-in program that is never run: only its name, kind and execute bits matter.
inline std::filesystem::path stand_in_program(const std::filesystem::path& path) {
    using std::filesystem::perms;
    return write_file(path, "#!/bin/false\n", perms::owner_all | perms::group_read | perms::others_read);
}

inline run::context::SetupContext context_over(run::setup::Setup setup) {
    return run::context::SetupContext(std::nullopt, std::make_shared<run::credentials::MemoryKeychain>(), "Machine",
                                      std::move(setup));
}

} // namespace file_manager::test_support
