#pragma once

// The messages of the find and replace row: its toggles, fields and buttons.

#include <string>
#include <variant>

namespace editor::app::find_msg {

// 0 match case, 1 whole word, 2 in selection, 3 regular expression.
struct ToggleOption {
    int which = 0;
};
// The field published its edited text.
struct QueryEdited {
    std::string text;
};
struct ReplacementEdited {
    std::string text;
};
// A press in one of the two fields gives it the typing.
struct FieldPressed {
    bool replacement = false;
};
struct Step {
    bool forward = true;
};
struct ReplaceCurrent {};
struct ReplaceAll {};
struct ClearHighlights {};
struct Close {};

} // namespace editor::app::find_msg

namespace editor::app {

using FindMessage = std::variant<find_msg::ToggleOption, find_msg::QueryEdited, find_msg::ReplacementEdited,
                                 find_msg::FieldPressed, find_msg::Step, find_msg::ReplaceCurrent, find_msg::ReplaceAll,
                                 find_msg::ClearHighlights, find_msg::Close>;

} // namespace editor::app
