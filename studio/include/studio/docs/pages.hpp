#pragma once

// The Markdown of the studio's built-in reference pages.

#include <string_view>

namespace studio::docs::pages {

std::string_view amiga_exec();
std::string_view amiga_intuition();
std::string_view c64_quick_reference();
std::string_view c64_screen_memory();
// Empty for a toolchain without pages.
std::string_view tool_reference(std::string_view toolchain);
std::string_view tool_command_line(std::string_view toolchain);
std::string_view c_stdio();
std::string_view c_stdlib();
std::string_view c_string();
std::string_view theme_guide();

} // namespace studio::docs::pages
