#pragma once

// The find and replace row under the panes while the find bar is open.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

namespace editor::render {

inline constexpr const char* kFindQueryId = "editor-find-query";
inline constexpr const char* kFindReplacementId = "editor-find-replacement";

// The toggles, the query field, the status and the step and close buttons; below them, while the replace
// row is shown, the replacement field with Replace and All.
Element find_bar_row(const app::EditorApp& editor);

} // namespace editor::render
