#pragma once

// The find and replace row over the focused text document.

#include <editor/modes/key_press.hpp>
#include <editor/modes/search.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace editor::app {
class EditorApp;
}

namespace editor::modes {

struct FindBar {
    std::optional<std::pair<std::size_t, std::size_t>> scope; // first and last line of the selection
    std::optional<std::size_t> current;
    std::string query;
    std::string replacement;
    std::vector<search::Match> matches; // document character offsets
    bool replace_focused = false;
    bool show_replace = false;
    bool match_case = false;
    bool whole_word = false;
    bool regex = false;
    bool in_selection = false;
    // The last search's error (a bad or runaway pattern), shown instead of a count.
    std::optional<std::string> error;

    std::uint32_t flags() const;
    std::string status() const;
};

namespace find_bar {

void open(app::EditorApp& app, bool show_replace);
void close(app::EditorApp& app);
// 0 match case, 1 whole word, 2 in selection, anything else regex.
void toggle(app::EditorApp& app, int which);
void refresh(app::EditorApp& app);
void step(app::EditorApp& app, bool forward);
void replace_current(app::EditorApp& app);
void replace_all(app::EditorApp& app);
std::vector<search::Replacement> replacements_in(const app::EditorApp& app, std::string_view query,
                                                 std::string_view replacement, std::uint32_t flags,
                                                 std::optional<std::pair<std::size_t, std::size_t>> scope);
void handle_key(app::EditorApp& app, const ui::keys::KeyPress& key);

} // namespace find_bar

} // namespace editor::modes
