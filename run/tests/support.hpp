/*
 * Small helpers that tests build on: reading a file back, changing the environment for a scope,
 * answering a run context from tables, waiting for a condition and taking the process out of a
 * plan. A test fills the public tables of the context, or goes through set_tool, and the const
 * queries then look their keys up there. The environment belongs to the whole process, so nested
 * changes to one variable have to end in the reverse order of their making.
 */
#pragma once

#include "run/context/run_context.hpp"
#include "run/plan_error.hpp"
#include "run/run_plan.hpp"

#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace run::testing {

using TempDir = test_support::TempFolder;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// the same as an empty file.
inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets or unsets an environment variable for one test, restoring it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may go stale once setenv or
        // unsetenv runs.
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value unsets the variable; an empty string sets it to empty, which getenv still
        // finds.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// A run context answered from tables; unset settings answer none.
class TableContext : public context::RunContext {
  public:
    std::map<std::pair<std::string, std::string>, context::Answer> tools;
    std::map<std::pair<std::string, std::string>, context::Answer> machine_settings;
    std::map<std::string, context::Answer> passwords;
    std::string page = "Machine";

    context::Answer tool(std::string_view id, std::string_view key) const override {
        return find(tools, {std::string(id), std::string(key)});
    }
    context::Answer machine_setting(std::string_view destination, std::string_view key) const override {
        return find(machine_settings, {std::string(destination), std::string(key)});
    }
    context::Answer password(std::string_view destination) const override {
        auto found = passwords.find(std::string(destination));
        return found == passwords.end() ? context::Answer(std::nullopt) : found->second;
    }
    std::string setting_page(std::string_view, std::string_view) const override { return page; }

    void set_tool(std::string id, std::string key, std::string value) {
        // A second value for the same id and key replaces the first.
        tools[{std::move(id), std::move(key)}] = std::move(value);
    }

  private:
    static context::Answer find(const std::map<std::pair<std::string, std::string>, context::Answer>& table,
                                const std::pair<std::string, std::string>& key) {
        auto found = table.find(key);
        return found == table.end() ? context::Answer(std::nullopt) : found->second;
    }
};

// Polls the condition until it holds or the limit passes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The condition is tested before the clock, so it runs at least once even with a limit of
    // zero, and one that already holds returns without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The process a plan starts; the test fails when the plan was refused.
inline ProcessPlan process_of(const std::expected<RunPlan, PlanError>& plan) {
    EXPECT_TRUE(plan.has_value()) << (plan ? "" : plan.error().message());
    return std::get<RunPlan::Process>(plan->value).process;
}

} // namespace run::testing
