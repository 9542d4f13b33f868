#pragma once

// The Target page's editable form of one project target, how it turns into a target, and the target edits
// that act on the open project's manifest in memory (the project file is Save's business).

#include <studio/project/list_editors.hpp>
#include <studio/project/manifest.hpp>

#include <core/json/value.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace studio::app::dialogs {

struct DistributionDraft {
    std::string format; // "D64" or "D81" as filled; anything while typed
    std::string disk_name;
    std::string disk_id;
    std::string program_name;
    friend bool operator==(const DistributionDraft&, const DistributionDraft&) = default;
};

// Plain text as typed; only draft_target judges it.
struct TargetForm {
    std::string name; // the manifest target it edits; changes only by a committed rename
    std::string entry;
    std::string toolchain;
    std::string run_target;
    std::string run_arguments;
    project::distribution_inputs::Draft distribution_rows;
    project::include_paths::Draft include_rows;
    std::string command;
    std::optional<DistributionDraft> distribution;
    core::json::Value::Object settings;

    // The target this form describes over its manifest target, or the first refusal as one sentence.
    std::expected<project::Target, project::ProjectError> draft_target(const project::Target& base) const;
    // Whether the command line is still its toolchain's factory line.
    bool command_is_factory() const;
};

TargetForm form_for(const project::Target& target);

// The adapter's command template, empty for an unknown toolchain.
std::string factory_command(std::string_view toolchain);

// Manifest edits; each checks the changed manifest and leaves it as it was on a refusal.
std::expected<void, project::ManifestError> remove_target(project::ProjectManifest& manifest, std::string_view name);
std::expected<void, project::ManifestError> rename_target(project::ProjectManifest& manifest, std::string_view old_name,
                                                          std::string_view new_name);
std::expected<void, project::ManifestError> set_name(project::ProjectManifest& manifest, std::string_view name);

} // namespace studio::app::dialogs
