#pragma once

// What every key handler works on: the focused pane, its document and the editor state a key may
// touch. Built afresh for every key; it holds references, never copies.

#include <editor/app/document.hpp>
#include <editor/app/pane.hpp>

#include <text/registers.hpp>
#include <text/text_document.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace editor::modes {

struct EditContext {
    app::EditorPane& pane;
    app::DocumentState& document;
    text::Registers& registers;
    std::optional<std::string>& last_search;
    bool& search_highlight;
    std::optional<app::Status>& status;
    std::size_t indent_width = 4;
    bool extend = false;
    bool wrap = false;
    std::size_t wrap_columns = 80;
    bool basic_auto_line_numbers = true;

    // The text document; a byte document here is a broken invariant.
    text::TextDocument& doc() const;
    const text::TextBuffer& buffer() const { return doc().buffer(); }
    bool read_only() const { return document.read_only; }
    bool visual() const { return pane.vim_mode >= app::VimMode::Visual; }

    text::CharOffset caret() const { return pane.selection.head; }
    text::CharOffset anchor() const { return pane.selection.anchor; }
    std::size_t length() const { return buffer().len_chars(); }

    // Stores a selection, both ends clamped to the text.
    void select(text::CharOffset anchor, text::CharOffset caret);
    // Moves the caret; the anchor stays when extending or in a visual mode, else it follows.
    void set_caret(text::CharOffset caret);
    void collapse() { select(caret(), caret()); }

    // Lines and columns; offsets past the end are clamped.
    std::size_t line_of(text::CharOffset offset) const;
    std::size_t column_of(text::CharOffset offset) const;
    std::size_t line_count() const { return buffer().len_lines(); }
    text::LineExtent extent(std::size_t line) const;
    // The offset of a column on a line, clamped to the line's content end.
    text::CharOffset at_column(std::size_t line, std::size_t column) const;
    std::string slice(text::CharOffset start, text::CharOffset end) const;

    // Replaces a range and reports whether the document took the edit.
    bool edit(text::CharOffset start, text::CharOffset end, std::string_view text);
};

// Clamps an offset into a document's text.
inline text::CharOffset clamp_to(const text::TextBuffer& buffer, text::CharOffset offset) {
    return offset.value > buffer.len_chars() ? text::CharOffset(buffer.len_chars()) : offset;
}

} // namespace editor::modes
