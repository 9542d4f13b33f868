#pragma once

// The two pickers of "Compare Against…": which repository, and which revision.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <optional>
#include <string>

namespace editor::render {

// The text of one repository row: its root, where HEAD stands and what kind of checkout it is.
std::string repository_row_text(const compare::Repository& repository);
// The first of at most twelve match rows shown, so that the highlighted match is always among them.
std::size_t first_shown_match(std::size_t highlighted);

std::optional<Element> compare_repo_overlay(const app::EditorApp& editor);
std::optional<Element> compare_picker_overlay(const app::EditorApp& editor);

} // namespace editor::render
