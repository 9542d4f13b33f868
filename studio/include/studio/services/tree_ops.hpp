#pragma once

// The Explorer's texts and questions that other parts share: the notice for a path outside every root, a
// path relative to a folder, and the confirmation Source Control's Discard asks first.

#include <studio/app/dialogs/state.hpp>
#include <studio/app/source_control.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::services::tree_ops {

std::string outside_notice(const std::filesystem::path& path);
std::optional<std::filesystem::path> entry_relative_to(const std::filesystem::path& base,
                                                       const std::filesystem::path& path);
app::dialogs::confirm::Confirm discard_confirmation(const std::vector<app::source_control::StatusEntry>& entries,
                                                    const std::string& path, bool root_known);

} // namespace studio::services::tree_ops
