#pragma once

// The editor's help: a modal with a rail of seven pages of keys and what they do.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>
#include <editor/help/rows.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor::help {

std::optional<HelpPage> page_from_key(std::string_view key);
std::string_view page_key(HelpPage page);
std::string_view page_label(HelpPage page);
// "editor-help-" and the page key: each page keeps its own scroll position.
std::string scroll_id(HelpPage page);

// The rows of a page as the editor shows them (chords in the Linux word style), through the host's hook.
std::vector<Row> page_rows(const app::EditorApp& editor, HelpPage page);

render::Element page_body(const app::EditorApp& editor);
render::Element help_cmd_row(const app::EditorApp& editor, const std::string& keys, const std::string& description);
render::Element overlay(const app::EditorApp& editor);

} // namespace editor::help
