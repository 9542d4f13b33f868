/*
 * Carries preferences between the stored EditorConfig and the running EditorApp, and keeps the
 * text panes' row counts in step with the font and window size. adopt_user_preferences loads a
 * file, applies it and remembers its path; until that has happened, save_config does nothing.
 * save_config reads the file again, lays the editor's current values over it and writes the
 * result. set_font_size ties both halves together: it measures the font, recounts the rows and
 * saves.
 */
#include <editor/settings/preferences.hpp>

#include <editor/app/editor_app.hpp>

#include <core/config/paths.hpp>
#include <core/config/settings_file.hpp>
#include <core/theme/measure_cell.hpp>
#include <core/theme/themes.hpp>

#include <gui/embedded_fonts.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace core::json {

// A new preference needs an entry here, and also a line in apply_preferences and in
// write_preferences to reach the editor and come back from it.
const Record<editor::config::EditorConfig>& Schema<editor::config::EditorConfig>::record() {
    using C = editor::config::EditorConfig;
    static const Record<C> r{"EditorConfig",
                             {
                                 optional("tabs", &C::tabs, Write::Never),
                                 optional("active_tab", &C::active_tab, Write::Never),
                                 optional("groups", &C::groups, Write::Never),
                                 optional("font_size", &C::font_size),
                                 optional("keymap_profile", &C::keymap_profile),
                                 optional("theme", &C::theme),
                                 optional("indent_width", &C::indent_width),
                                 optional("wrap", &C::wrap),
                                 optional("asm_extensions", &C::asm_extensions),
                                 optional("basic_auto_line_numbers", &C::basic_auto_line_numbers),
                                 optional("show_menu_bar", &C::show_menu_bar),
                                 optional("recent_files", &C::recent_files),
                                 optional("settings_page", &C::settings_page),
                                 optional("help_page", &C::help_page),
                                 optional("windows", &C::windows, Write::Never),
                                 optional("focused_window", &C::focused_window, Write::Never),
                             }};
    return r;
}

} // namespace core::json

namespace editor::config {

namespace {

constexpr std::array<std::string_view, 7> help_keys{"general", "tabs",     "windows", "workspace",
                                                    "review",  "standard", "vim"};

// Has to follow each change of font_size, since recompute_visible_lines divides by the cell height
// stored here.
void measure(app::EditorApp& editor) {
    editor.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), editor.font_size);
}

} // namespace

bool is_help_page_key(std::string_view key) {
    return std::ranges::find(help_keys, key) != help_keys.end();
}

// A field missing from the config leaves the editor's value alone. The theme is the exception: one
// is loaded in either case, with neon-retro as the default name.
void apply_preferences(app::EditorApp& editor, const EditorConfig& config) {
    if (config.font_size) {
        // Same range as in set_font_size: a stored 72 becomes 40 and a stored 3 becomes 8.
        editor.font_size = std::clamp(*config.font_size, 8.0f, 40.0f);
        measure(editor);
    }
    if (config.keymap_profile)
        editor.keymap_profile =
            *config.keymap_profile == KeymapName::Vim ? app::KeymapProfile::Vim : app::KeymapProfile::Standard;
    auto [theme, error] = core::theme::load_or_default(
        tool_name, config.theme ? std::optional<std::string_view>(*config.theme) : std::nullopt, "neon-retro");
    // The message reads theme.name, so it has to come before the theme is moved into the editor.
    if (error)
        std::fprintf(stderr, "tamlore-editor: %s; using '%s'\n", error->text().c_str(), theme.name.c_str());
    editor.theme = std::move(theme);
    // Clamped while still 64 bits wide, so a huge value can't be cut short by the cast: 0 becomes
    // 1 and 12 becomes 8.
    if (config.indent_width)
        editor.indent_width = static_cast<std::size_t>(std::clamp<std::uint64_t>(*config.indent_width, 1, 8));
    if (config.wrap)
        editor.wrap = *config.wrap;
    // An empty list is treated like a missing one, and the current extensions stay.
    if (config.asm_extensions && !config.asm_extensions->empty())
        editor.syntax_rules.asm_extensions = *config.asm_extensions;
    if (config.basic_auto_line_numbers)
        editor.basic_auto_line_numbers = *config.basic_auto_line_numbers;
    if (config.help_page && is_help_page_key(*config.help_page))
        editor.help_page = *config.help_page;
}

// Fields not assigned here, such as recent_files, keep what the caller loaded into config.
void write_preferences(const app::EditorApp& editor, EditorConfig& config) {
    config.font_size = editor.font_size;
    config.keymap_profile = editor.keymap_profile == app::KeymapProfile::Vim ? KeymapName::Vim : KeymapName::Standard;
    config.theme = editor.theme.name;
    config.indent_width = editor.indent_width;
    config.wrap = editor.wrap;
    config.asm_extensions = editor.syntax_rules.asm_extensions;
    config.basic_auto_line_numbers = editor.basic_auto_line_numbers;
    config.help_page = editor.help_page;
}

// A load problem is not looked at here, and the returned value is applied as it is. save_config
// loads the file again and does check the reason before it writes.
void adopt_user_preferences(app::EditorApp& editor, const std::filesystem::path& file) {
    apply_preferences(editor, core::config::load_from_reporting<EditorConfig>(file).value);
    editor.preferences_file = file.string();
    editor.preferences_adopted = true;
}

void adopt_user_preferences(app::EditorApp& editor) {
    adopt_user_preferences(editor, core::config::config_path(tool_name));
}

void save_config(app::EditorApp& editor) {
    if (!editor.preferences_adopted)
        return;
    const std::filesystem::path file = editor.preferences_file;
    // Loaded afresh rather than started from an empty config, so that stored fields the editor
    // doesn't set survive the save.
    auto loaded = core::config::load_from_reporting<EditorConfig>(file);
    // Both failures below share one flag, so the user sees a single message even though later
    // saves still try.
    auto warn_once = [&](std::string text) {
        if (editor.preferences_warned)
            return;
        editor.preferences_warned = true;
        editor.set_status(app::Status::attention(std::move(text)));
    };
    if (loaded.reason) {
        // A damaged or hand-edited file is the user's: it is never replaced by defaults.
        warn_once(fmt::format("Preferences not saved: config.json could not be used ({})", *loaded.reason));
        return;
    }
    write_preferences(editor, loaded.value);
    if (auto written = core::config::save_to(file, loaded.value); !written)
        warn_once(fmt::format("Preferences not saved: {}", written.error().message));
}

namespace {

// The padding above and below a text pane's rows, which the chrome height counts once.
constexpr float kPaneRowsPadding = 16.0f;
// The bar between two panes of a split (ui::pane_divider).
constexpr float kPaneDividerThickness = 4.0f;

// The height each pane of a tree is drawn with, of the `height` the tree has: the two sides of a top-bottom
// split share what its divider leaves.
void pane_heights_in(const ui::panel::PaneNode<app::EditorPane>& node, float height,
                     std::vector<std::pair<app::PaneId, float>>& out) {
    if (const auto* leaf = node.leaf()) {
        out.emplace_back(leaf->id, height);
        return;
    }
    const auto* split = node.split();
    if (split == nullptr)
        return;
    const bool stacked = split->axis == ui::panel::SplitAxis::TopBottom;
    // The sides share the height equally: 404 stacked gives (404 - 4) / 2 = 200 each, while panes
    // side by side get the full 404. The max stops a tree lower than its divider from giving
    // negative heights.
    const float each = stacked ? std::max(height - kPaneDividerThickness, 0.0f) / 2.0f : height;
    pane_heights_in(*split->first, each, out);
    pane_heights_in(*split->second, each, out);
}

} // namespace

// Every pane gets the rows its own height holds, so keeping the caret in view never counts rows that a split
// gives the other pane.
void recompute_visible_lines(app::EditorApp& editor) {
    // Without a known window height the panes keep the counts they have.
    if (!editor.window_height)
        return;
    float s = editor.font_size / 15.0f;
    // Above the 15 point base the chrome grows half as fast as the font: size 30 gives 2.0, which
    // becomes 1.5. Smaller sizes scale directly, so 12 gives 0.8.
    if (s > 1.0f)
        s = (s - 1.0f) * 0.5f + 1.0f;
    float chrome = std::ceil(33.0f * s + (28.8f * s + 8.0f * s) + kPaneRowsPadding);
    if (editor.menu_bar_shown)
        chrome += 26.0f * s;
    // The chrome includes one pane's padding, added back here because each pane takes off its own
    // below. At size 15 without a menu bar the chrome is ceil(85.8) = 86, so a 600 high window
    // leaves 530; with cells 20 high that is floor(514 / 20) = 25 rows.
    const float panes = *editor.window_height - chrome + kPaneRowsPadding;
    std::vector<std::pair<app::PaneId, float>> heights;
    for (auto& entry : editor.tabs.entries_mut()) {
        heights.clear();
        pane_heights_in(entry.item.panes, panes, heights);
        for (const auto& [id, height] : heights) {
            const float rows = std::floor((height - kPaneRowsPadding) / editor.cell_size.second);
            // At least one row, which also keeps a negative count from being converted to an
            // unsigned one.
            if (app::EditorPane* pane = entry.item.panes.find_mut(id))
                pane->visible_lines = static_cast<std::size_t>(std::max(rows, 1.0f));
        }
    }
}

void set_font_size(app::EditorApp& editor, float size) {
    size = std::clamp(size, 8.0f, 40.0f);
    // A size that is in effect already costs no new measuring and no file write.
    if (std::fabs(size - editor.font_size) < 1.1920929e-7f)
        return;
    editor.font_size = size;
    // Measured before the recount, which needs the new cell height.
    measure(editor);
    recompute_visible_lines(editor);
    save_config(editor);
}

} // namespace editor::config
