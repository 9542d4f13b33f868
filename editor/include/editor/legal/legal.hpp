#pragma once

// The About page and the licence notices of everything the program ships.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <string_view>

namespace editor::legal {

// The licence page, generated when the program is built from what it links, naming the editor.
std::string_view licences_text();

render::Element overlay(const app::EditorApp& editor, bool licences);

} // namespace editor::legal
