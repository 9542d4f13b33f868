#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace core::platform {

// The system locale identifier ("en_GB"), worked out once per process from LC_ALL, LC_MESSAGES or LANG
// (the first that is set and not empty): the text before any "." codeset or "@" modifier, trimmed.
// None when it is empty, "C" or "POSIX".
std::optional<std::string> os_locale_identifier();

// The same rule over given values, for callers and tests that do not want the process's cache.
std::optional<std::string> locale_identifier_from(const char* lc_all, const char* lc_messages, const char* lang);

// Hands the path to xdg-open (folders open in the file manager, files in their default program)
// without waiting; true when it started.
bool reveal_in_file_manager(const std::filesystem::path& path);

// Linux windows have no application menu whose Quit item owns a key equivalent: Ctrl+Q already reaches
// the studio's own key routing, so there is nothing to release.
void release_menu_quit_shortcut();

} // namespace core::platform
