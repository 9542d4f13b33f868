#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace core::config {

// The value of HOME when it is set and not empty (taken as raw bytes), else none.
std::optional<std::filesystem::path> home_dir();

// HOME (or "." when unset or empty) / ".config" / tool / "config.json". Never fails, touches nothing.
std::filesystem::path config_path(std::string_view tool);

// HOME (or ".") / ".config" / tool: the tool's own settings folder.
std::filesystem::path config_dir(std::string_view tool);

} // namespace core::config
