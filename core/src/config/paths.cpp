/*
 * Builds configuration paths from HOME, treating an empty value like an unset one.
 */
#include <core/config/paths.hpp>

#include <cstdlib>

namespace core::config {

std::optional<std::filesystem::path> home_dir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(home);
}

// Without a home folder the path is relative to the working directory: "./.config/<tool>".
std::filesystem::path config_dir(std::string_view tool) {
    return home_dir().value_or(std::filesystem::path(".")) / ".config" / std::filesystem::path(tool);
}

std::filesystem::path config_path(std::string_view tool) {
    return config_dir(tool) / "config.json";
}

} // namespace core::config
