/*
 * Looks up the settings that toolchains and run adapters offer, works out which value a setting
 * falls back to, and reads and edits the JSON objects that hold settings by tool. The fields come
 * from the adapters' own schemas through schema_of, on which find_field, adapter_fields and,
 * through the latter, installed_paths are built. The fallback functions return a value together
 * with a label for its source. No state is kept here: callers pass in the set-up and the drafts.
 */
#include <studio/app/settings/dialog/setting_store.hpp>

#include <studio/build/run_adapter.hpp>
#include <studio/build/toolchain.hpp>

#include <core/json/codec.hpp>
#include <core/utf8.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace studio::app::dialogs {

namespace {

// Takes the error_code form of exists, so a path that cannot be examined counts as not there
// instead of throwing.
bool path_exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

// Absent, empty and all-blank text are one case, nullopt; other text loses the white space around
// it.
std::optional<std::string> trimmed_setting(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto t = core::utf8::trim(*text);
    if (t.empty())
        return std::nullopt;
    return std::string(t);
}

// Toolchains are tried before run adapters. An unknown id gives an empty span, so a loop over its
// fields does nothing.
std::span<const build::SettingField> schema_of(std::string_view adapter) {
    if (const auto* toolchain = build::toolchain(adapter))
        return toolchain->settings_schema();
    if (const auto* run = build::run_adapter(adapter))
        return run->settings_schema();
    return {};
}

} // namespace

// The order of these two lists is the order in which adapter_fields returns its fields, toolchains
// first.
const std::vector<std::string> toolchain_ids{"kickassembler", "petcat", "acme", "vasm", "vbcc"};
const std::vector<std::string> run_target_ids{"vice-x64sc", "c64-ultimate", "xemu-xmega65", "mega65-etherload",
                                              "amiberry",   "fs-uae",       "apollo"};

// The first source that has a value wins: the shared setting, then the installed path, then the
// default. A blank shared value is passed over, so “  ” with an installed path gives that path.
std::optional<Fallback> fallback(bool shared_applies, const std::optional<std::string>& shared_value,
                                 const std::optional<std::string>& installed_path,
                                 const std::optional<std::string>& default_value,
                                 const std::optional<std::set<std::string>>& missing_installs) {
    if (shared_applies)
        if (auto shared = trimmed_setting(shared_value))
            return Fallback{*shared, std::string(from_shared)};
    if (installed_path) {
        // A missing install is still returned and just gets another label. While missing_installs
        // is unset, no path is called missing.
        const bool missing = missing_installs && missing_installs->contains(*installed_path);
        return Fallback{*installed_path, std::string(missing ? recorded_missing : installed_by_studio)};
    }
    if (default_value)
        return Fallback{*default_value, std::string(studio_default)};
    return std::nullopt;
}

std::vector<std::string> installed_paths(const ::run::setup::Setup& setup) {
    std::vector<std::string> paths;
    // The two scopes split a schema's fields between them, so this loop meets each field once. A
    // path recorded for several fields is kept at its first place.
    for (Scope scope : {Scope::Shared, Scope::Target})
        for (const auto& [adapter, info] : adapter_fields(scope))
            if (auto path = setup.managed(adapter, info.key); path && std::ranges::find(paths, *path) == paths.end())
                paths.push_back(std::move(*path));
    return paths;
}

// Asks the disk about each path, which can be slow; settings_read therefore calls it inside a job.
std::set<std::string> missing_paths(const std::vector<std::string>& paths) {
    std::set<std::string> missing;
    for (const auto& path : paths)
        if (!path_exists(path))
            missing.insert(path);
    return missing;
}

// Adapters not named here have no kind of machine, and machine_fallback gives them nothing.
std::optional<::run::setup::Kind> machine_kind_of(std::string_view adapter) {
    if (adapter == "c64-ultimate")
        return ::run::setup::Kind::C64u;
    if (adapter == "mega65-etherload")
        return ::run::setup::Kind::Mega65;
    if (adapter == "apollo")
        return ::run::setup::Kind::Apollo;
    return std::nullopt;
}

std::optional<Fallback> machine_fallback(const ::run::setup::Setup& setup, std::string_view adapter,
                                         const std::optional<std::string>& machine_name, std::string_view key) {
    auto kind = machine_kind_of(adapter);
    if (!kind)
        return std::nullopt;
    std::optional<::run::setup::Machine> machine;
    if (auto name = trimmed_setting(machine_name)) {
        machine = setup.machine_named(*name);
        // A named machine that is gone or of another kind must not quietly stand in for another one.
        if (!machine || machine->kind != *kind)
            return std::nullopt;
    } else {
        // A blank name is the one case that leads to the default machine of this kind.
        machine = setup.default_machine(*kind);
    }
    if (machine) {
        std::optional<std::string> value;
        // Both keys read the same stored address, as adapters may use either name for it.
        if (key == "host" || key == "address")
            value = machine->address;
        else if (key == "drawer")
            value = machine->drawer;
        if (value)
            return Fallback{*value, std::string(from_machine)};
    }
    // Reached when there is no default machine or the machine found has no drawer recorded. A name
    // that did not fit has already returned above and does not get this default.
    if (adapter == "apollo" && key == "drawer")
        return Fallback{std::string(apollo_default_drawer), std::string(studio_default)};
    return std::nullopt;
}

std::string shell_word(std::string_view word) {
    // An empty word is quoted as well, since it would otherwise vanish from the command line. So
    // my file becomes "my file", while x64sc stays as it is.
    bool white = word.empty();
    core::utf8::for_each_char(word, [&](char32_t c, std::size_t, std::size_t) {
        if (core::utf8::is_white_space(c))
            white = true;
    });
    if (!white)
        return std::string(word);
    return "\"" + std::string(word) + "\"";
}

std::optional<core::json::Value> non_empty(std::string_view text) {
    auto t = core::utf8::trim(text);
    if (t.empty())
        return std::nullopt;
    return core::json::Value(std::string(t));
}

// A value creates the tool's object if needed and overwrites the field; nullopt removes the field.
// A tool entry that is not an object is left alone in both cases.
void set_pref(core::json::Value::Object& tools, std::string_view tool, std::string_view field,
              const std::optional<core::json::Value>& value) {
    auto found = tools.find(tool);
    if (value) {
        if (found == tools.end())
            found = tools.emplace(std::string(tool), core::json::Value::Object{}).first;
        auto* object = found->second.as_object();
        if (object == nullptr)
            return;
        (*object)[std::string(field)] = *value;
        return;
    }
    if (found == tools.end())
        return;
    auto* object = found->second.as_object();
    if (object == nullptr)
        return;
    if (auto entry = object->find(field); entry != object->end())
        object->erase(entry);
    // A tool goes with its last field, so a setting that was typed and then cleared leaves the
    // same object as one never touched.
    if (object->empty())
        tools.erase(found);
}

std::string pref_text(const core::json::Value::Object& tools, std::string_view tool, std::string_view field) {
    auto found = tools.find(tool);
    if (found == tools.end())
        return {};
    const auto* value = found->second.find(field);
    if (value == nullptr)
        return {};
    if (const auto* text = value->as_string())
        return *text;
    // Values other than strings are shown as JSON text, so a stored number 8 gives “8”.
    return core::json::to_text(*value, core::json::Layout::Compact);
}

// Stricter than pref_text: a value that is not a string, or is blank, counts as not set, and the
// text returned is trimmed.
std::optional<std::string> pref_string(const core::json::Value::Object& tools, std::string_view tool,
                                       std::string_view field) {
    auto found = tools.find(tool);
    if (found == tools.end())
        return std::nullopt;
    const auto* value = found->second.find(field);
    if (value == nullptr || value->as_string() == nullptr)
        return std::nullopt;
    return trimmed_setting(*value->as_string());
}

// nullopt means there is no project, while an empty list means a project without targets. Targets
// acme with vice-x64sc and acme with xemu-xmega65 give acme, vice-x64sc, xemu-xmega65.
std::optional<std::vector<std::string>> project_adapter_ids(const project::Project* project) {
    if (project == nullptr)
        return std::nullopt;
    std::vector<std::string> ids;
    auto add = [&](const std::string& id) {
        if (std::ranges::find(ids, id) == ids.end())
            ids.push_back(id);
    };
    for (const auto& target : project->manifest.targets) {
        add(target.toolchain);
        add(target.run_target);
    }
    return ids;
}

std::vector<AdapterField> adapter_fields(Scope scope, const std::optional<AdapterFilter>& filter) {
    std::vector<AdapterField> out;
    auto take = [&](std::string_view adapter) {
        for (const auto& field : schema_of(adapter))
            if (field.per_target == (scope == Scope::Target))
                out.push_back({adapter, field});
    };
    for (const auto& id : toolchain_ids)
        if (!filter || filter->toolchain == id)
            take(id);
    for (const auto& id : run_target_ids)
        if (!filter || filter->run_target == id)
            take(id);
    return out;
}

std::optional<build::SettingField> find_field(std::string_view adapter, std::string_view key) {
    for (const auto& field : schema_of(adapter))
        if (field.key == key)
            return field;
    return std::nullopt;
}

} // namespace studio::app::dialogs
