#pragma once

#include <studio/project/manifest.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace studio::project {

// One starting point of the New Project dialog: one machine and toolchain pair with its starter file.
struct ProjectTemplate {
    std::string_view label;
    std::string_view id; // the target's name, also the default target
    std::string_view machine;
    std::string_view language;
    std::string_view dialect;
    std::string_view toolchain;
    std::string_view run_target;
    std::string_view entry;    // the starter file, relative to the project folder
    std::string_view contents; // the starter file's text
};

// In the dialog's order; its choice is an index into this table.
extern const std::array<ProjectTemplate, 7> templates;

// The table row for a dialog choice, clamped to the last row.
const ProjectTemplate& template_at(std::size_t index);

// The run target that reaches the real machine, for machines that have one.
std::optional<std::string_view> hardware_run_target(std::string_view machine);

// The target a template makes: its values, nothing else.
Target template_target(const ProjectTemplate& from);

// A copy of the target built by another toolchain; when a template pairs the target's machine with that
// toolchain, the copy takes the template's language and dialect.
Target with_toolchain(const Target& target, std::string_view toolchain);

} // namespace studio::project
