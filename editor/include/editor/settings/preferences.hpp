#pragma once

// The editor's preferences file: "config.json" in the "tamlore-editor" settings folder. The same file
// belongs to the standalone editor, so keys this editor does not use are kept as found or dropped.

#include <editor/settings/session.hpp>

#include <core/config/layout.hpp>
#include <core/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editor::app {
class EditorApp;
}

namespace editor::config {

inline constexpr std::string_view tool_name = "tamlore-editor";

enum class KeymapName : std::uint8_t { Standard, Vim };

struct EditorConfig {
    std::vector<TabConfig> tabs;
    std::uint64_t active_tab = 0;
    std::vector<core::config::GroupConfig> groups;
    std::optional<float> font_size;
    std::optional<KeymapName> keymap_profile;
    std::optional<std::string> theme;
    std::optional<std::uint64_t> indent_width;
    std::optional<bool> wrap;
    std::optional<std::vector<std::string>> asm_extensions;
    std::optional<bool> basic_auto_line_numbers;
    std::optional<bool> show_menu_bar;
    std::vector<std::string> recent_files;
    std::optional<std::string> settings_page;
    std::optional<std::string> help_page;
    std::vector<EditorSession> windows;
    std::uint64_t focused_window = 0;
};

// The seven help pages by key, in page order.
bool is_help_page_key(std::string_view key);

void apply_preferences(app::EditorApp& editor, const EditorConfig& config);
void write_preferences(const app::EditorApp& editor, EditorConfig& config);
// Loads the file (defaults when missing or invalid), applies it and turns saving on, into that file.
void adopt_user_preferences(app::EditorApp& editor, const std::filesystem::path& file);
// The same with the user's own file, "config.json" of the "tamlore-editor" settings folder.
void adopt_user_preferences(app::EditorApp& editor);
// Writes the live preferences over the file as read now; a file that cannot be read or is invalid is
// never overwritten, and the status line says so once.
void save_config(app::EditorApp& editor);

void set_font_size(app::EditorApp& editor, float size);
void recompute_visible_lines(app::EditorApp& editor);

} // namespace editor::config

template <> struct core::json::Variants<editor::config::KeymapName> {
    static constexpr std::array list{std::pair{"standard", editor::config::KeymapName::Standard},
                                     std::pair{"vim", editor::config::KeymapName::Vim}};
};

template <> struct core::json::Schema<editor::config::EditorConfig> {
    static const Record<editor::config::EditorConfig>& record();
};
