#pragma once

// What an empty adapter setting falls back to, and the small helpers the Settings pages share for tool and
// target settings kept as JSON objects (tool or adapter id → field key → value).

#include <studio/build/contract.hpp>
#include <studio/project/project.hpp>

#include <run/setup/setup.hpp>

#include <core/json/value.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace studio::app::dialogs {

// The value an empty field stands for, and where it comes from.
struct Fallback {
    std::string value;
    std::string source;
    friend bool operator==(const Fallback&, const Fallback&) = default;
};

inline constexpr std::string_view from_shared = "From shared tool settings";
inline constexpr std::string_view installed_by_studio = "Installed by Studio";
inline constexpr std::string_view recorded_missing = "Recorded by Studio — missing; run refuses";
inline constexpr std::string_view studio_default = "Studio's default";
inline constexpr std::string_view from_machine = "From selected shared machine";
inline constexpr std::string_view apollo_default_drawer = "Personal:Sources";

// `missing_installs`: the installed paths found missing (none while unknown, which reads as present).
std::optional<Fallback> fallback(bool shared_applies, const std::optional<std::string>& shared_value,
                                 const std::optional<std::string>& installed_path,
                                 const std::optional<std::string>& default_value,
                                 const std::optional<std::set<std::string>>& missing_installs);

// Every tool path the set-up records as installed by the studio.
std::vector<std::string> installed_paths(const ::run::setup::Setup& setup);

// Those of `paths` that are not there; any failure to look counts as missing, as the run refuses such a path.
std::set<std::string> missing_paths(const std::vector<std::string>& paths);

std::optional<Fallback> machine_fallback(const ::run::setup::Setup& setup, std::string_view adapter,
                                         const std::optional<std::string>& machine_name, std::string_view key);

// The machine kind a run adapter deploys to.
std::optional<::run::setup::Kind> machine_kind_of(std::string_view adapter);

// A command-line word as shown: quoted when empty or holding white space, nothing escaped.
std::string shell_word(std::string_view word);

// The trimmed text as a JSON string, none when blank.
std::optional<core::json::Value> non_empty(std::string_view text);

// Sets or removes tools[tool][field]; an emptied tool object goes; a tool entry that is no object is kept.
void set_pref(core::json::Value::Object& tools, std::string_view tool, std::string_view field,
              const std::optional<core::json::Value>& value);

// The text of tools[tool][field]: a string as is, any other value as JSON, a missing one empty.
std::string pref_text(const core::json::Value::Object& tools, std::string_view tool, std::string_view field);
// The trimmed, non-blank string at tools[tool][field].
std::optional<std::string> pref_string(const core::json::Value::Object& tools, std::string_view tool,
                                       std::string_view field);

// The toolchain and run-target ids of the project's targets, first appearance first; none without a project.
std::optional<std::vector<std::string>> project_adapter_ids(const project::Project* project);

struct AdapterField {
    std::string_view adapter;
    build::SettingField field;
};

enum class Scope : std::uint8_t { Shared, Target };

// The offered toolchains and run targets, in list order.
extern const std::vector<std::string> toolchain_ids;
extern const std::vector<std::string> run_target_ids;

struct AdapterFilter {
    std::string toolchain;
    std::string run_target;
};

// The settings fields of that scope, toolchains first; with a filter only of those two adapters.
std::vector<AdapterField> adapter_fields(Scope scope, const std::optional<AdapterFilter>& filter = std::nullopt);

// The field of an adapter's schema with that key.
std::optional<build::SettingField> find_field(std::string_view adapter, std::string_view key);

} // namespace studio::app::dialogs
