#pragma once

#include <string_view>

namespace core::theme {

// The bytes of a built-in theme's file under core/themes/ ("neon-retro.toml"), compiled in by
// tamlore_embed_files.
std::string_view builtin_theme_file(std::string_view name);

} // namespace core::theme
