#pragma once

// The workspace sidebar's bookmarks: one row per pinned file or folder under the title "BOOKMARKS",
// with the explorer's notice below. Shown only while a workspace is bound.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <optional>

namespace editor::render {

// The BOOKMARKS section; none without an explorer or without bookmarks.
std::optional<Element> bookmarks_section(const app::EditorApp& editor);
// The explorer's one-line notice in the colour of its kind; none without one.
std::optional<Element> explorer_notice(const app::EditorApp& editor);
// The panel at the left of the editor while a workspace is bound.
std::optional<Element> workspace_sidebar(const app::EditorApp& editor);

} // namespace editor::render
