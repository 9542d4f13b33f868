#pragma once

// The help card over the token under the pointer: an instruction's help, or a machine register's.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <optional>
#include <string>
#include <vector>

namespace editor::render {

struct HoverText {
    std::string title;
    std::vector<std::string> lines;
};

// What the card says for the token under the hover point; none when the point is on no token with help.
std::optional<HoverText> hover_text(const app::EditorApp& editor);
// The card, placed under the pointer; none when there is nothing to say or a dialog is open.
std::optional<Element> hover_card(const app::EditorApp& editor);

} // namespace editor::render
