// Go to definition: the identifier at an offset of the focused text, handed to a host that can search
// the project for it.

#include "app/keys/input.hpp"

#include <core/utf8.hpp>

#include <text/motion.hpp>

namespace editor::app {

std::optional<std::string> identifier_at(const text::TextBuffer& buffer, text::CharOffset offset) {
    if (offset.value >= buffer.len_chars())
        return std::nullopt;
    auto object = buffer.text_object(offset, text::TextObject::InnerWord, 1);
    if (!object || object->range.start() >= object->range.end())
        return std::nullopt;
    for (auto at = object->range.start(); at < object->range.end(); at = at + 1)
        if (text::word_class_of(buffer.char_at(at)) != text::WordClass::Word)
            return std::nullopt;
    return buffer.text().slice(object->range.start(), object->range.end());
}

bool is_definition_click(const gui::Modifiers& held) {
    return held.command() && held.shift && !held.alt;
}

void request_definition(EditorApp& app, text::CharOffset offset) {
    if (app.tabs.empty() || app.active_is_host_tab() || app.active_document().text() == nullptr)
        return;
    const text::TextBuffer& buffer = app.active_document().text()->buffer();
    auto identifier = identifier_at(buffer, offset);
    // Just after a word, on the space behind it, the word counts.
    if (!identifier && offset.value > 0 && offset.value <= buffer.len_chars()) {
        const bool space = offset.value == buffer.len_chars() || core::utf8::is_white_space(buffer.char_at(offset));
        if (space && buffer.char_at(offset - 1) != U'\n')
            identifier = identifier_at(buffer, offset - 1);
    }
    if (!identifier)
        return;
    if (app.host_finds_definitions)
        app.leave_host_request(host_request::GoToDefinition{std::move(*identifier)});
    else
        app.set_status(Status::attention("Go to Definition needs a project — open the file in Corvana"));
}

} // namespace editor::app
