/*
 * Shared helpers for the build tests: they turn JSON text into setups and settings, fill in a
 * default target, and bundle both with a project root into the BuildContext that the adapters
 * take. ScopedEnv and finish cover the two other needs, a temporary environment and waiting for a
 * build.
 */
#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/build_service.hpp>

#include <run/credentials/memory_keychain.hpp>
#include <run/setup/setup.hpp>

#include <core/json.hpp>

#include "project/temp_folder.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace studio::build::testing {

using project::testing::read_file;
using project::testing::TempFolder;

// Sets (or with null unsets) an environment variable for the life of the guard.
class ScopedEnv {
  public:
    // The old value is copied because setenv may invalidate the text getenv points to. A variable
    // that was unset leaves old_ empty, and the destructor then unsets it again.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Malformed text aborts the whole test program, so this is meant for JSON the test wrote itself.
inline core::json::Value json(std::string_view text) {
    auto parsed = core::json::from_text<core::json::Value>(text);
    if (!parsed)
        std::abort();
    return std::move(*parsed);
}

inline ::run::setup::Setup setup_from(std::string_view text) {
    return ::run::setup::Setup(json(text));
}

// A target's settings object from JSON text.
inline core::json::Value::Object settings_from(std::string_view text) {
    // The text must hold a JSON object. It is returned by value, so it outlives the parsed
    // temporary.
    return *json(text).as_object();
}

inline BuildContext make_context(const std::filesystem::path& root, project::Target target,
                                 ::run::setup::Setup setup = {},
                                 std::shared_ptr<const ::run::credentials::Keychain> keychain = nullptr) {
    // Without a keychain from the caller, the context gets a fresh in-memory one, shared with no
    // other context.
    if (!keychain)
        keychain = std::make_shared<::run::credentials::MemoryKeychain>();
    return BuildContext(root, std::move(target), std::move(keychain), std::move(setup));
}

inline project::Target acme_target(std::string entry = "main.asm") {
    project::Target target;
    target.name = "Demo";
    target.machine = "c64";
    target.toolchain = "acme";
    target.run_target = "vice-x64sc";
    target.entry = entry;
    return target;
}

// Polls until the build settles; the worker sends exactly one outcome, so this ends.
inline void finish(BuildService& service) {
    while (!service.poll())
        std::this_thread::yield();
}

} // namespace studio::build::testing
