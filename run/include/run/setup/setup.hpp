#pragma once

#include "run/setup/kind.hpp"
#include "run/setup/machine.hpp"
#include "run/setup/setup_error.hpp"

#include <core/json/value.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace run::setup {

// The outcome of offering a tool value found outside the set-up.
struct ToolAdoption {
    enum class Outcome { Adopted, Unchanged, Differs };
    Outcome outcome = Outcome::Unchanged;
    std::string current; // the value already set, for Differs
    bool operator==(const ToolAdoption&) const = default;
};

// The whole shared set-up document: one JSON object, every member kept, also those this program does not
// know. Queries parse what they need on each call.
class Setup {
  public:
    Setup() : root_(core::json::Value::Object{}) {}
    explicit Setup(core::json::Value root) : root_(std::move(root)) {}

    const core::json::Value& root() const { return root_; }
    bool operator==(const Setup& other) const { return root_ == other.root_; }

    // The document exactly as written to the file: pretty, two-space indent, keys in byte order, final line
    // feed.
    std::string to_json() const;

    // Tools.
    std::optional<std::string> tool(std::string_view id, std::string_view key) const;
    std::optional<std::string> managed(std::string_view id, std::string_view key) const;
    void set_tool(std::string_view id, std::string_view key, const std::optional<std::string>& value);
    void set_managed(std::string_view id, std::string_view key, const std::optional<std::string>& value);
    ToolAdoption adopt_tool(std::string_view id, std::string_view key, std::string_view value);
    void patch(std::string_view id, const std::vector<std::string>& keys, const std::optional<std::string>& value);

    // Machine queries.
    std::vector<Machine> machines() const;
    std::vector<Machine> machines_of(Kind kind) const;
    std::optional<Machine> machine(std::string_view id) const;
    std::optional<Machine> machine_named(std::string_view name) const;
    std::optional<Machine> default_machine(Kind kind) const;

    // Machine changes; a refused change leaves the Setup as it was.
    std::expected<std::string, SetupError> add_machine(Kind kind, std::string_view name,
                                                       const std::optional<std::string>& address);
    std::expected<std::pair<std::string, bool>, SetupError>
    adopt_machine(Kind kind, const std::optional<std::string>& address, std::string_view name);
    std::expected<void, SetupError> rename_machine(std::string_view id, std::string_view name);
    std::expected<void, SetupError> set_address(std::string_view id, const std::optional<std::string>& address);
    std::expected<void, SetupError> set_drawer(std::string_view id, const std::optional<std::string>& drawer);
    std::expected<void, SetupError> set_default(std::string_view id);
    void write_default(Kind kind, const std::optional<std::string>& id);
    std::expected<void, SetupError> set_has_password(std::string_view id, bool has_password);
    std::expected<void, SetupError> set_password_trusts(std::string_view id, const std::vector<std::string>& trusts);
    std::expected<Machine, SetupError> remove_machine(std::string_view id);
    std::expected<core::json::Value*, SetupError> entry_mut(std::string_view id);
    std::expected<std::string, SetupError> free_name(std::string_view name,
                                                     const std::optional<std::string>& leave_out = std::nullopt) const;

  private:
    core::json::Value::Object& object();
    core::json::Value::Array& machines_list();
    std::string new_identifier() const;

    core::json::Value root_;
};

namespace tools {
// Sets or removes a text below the parents, creating objects on the way and removing those a removal empties.
void set_at(core::json::Value::Object& object, const std::vector<std::string>& parents, std::string_view key,
            const std::optional<std::string>& value);
} // namespace tools

} // namespace run::setup
