// Who owns the keyboard, and the small mode operations the key maps share.

#include <editor/app/editor_app.hpp>
#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <core/fatal.hpp>
#include <core/utf8.hpp>
#include <core/utf8_edit.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace editor::app {

namespace {

// Negative values are caught before the cast: as a std::size_t, -1 would become a huge number and
// the minimum would give the last byte instead of the first.
std::size_t clamp_byte(std::int64_t value, std::size_t last) {
    if (value < 0)
        return 0;
    return std::min(static_cast<std::size_t>(value), last);
}

// The byte view's keys, in either key map: a named key, a character or both, and where each moves the caret
// from where it is, by the bytes of a row and the rows shown; "gg" and ":" are read apart.
struct ByteView {
    // The numbers are signed so that a move may run past the start and be clamped afterwards:
    // caret 5 less a row of 16 gives -11, which clamp_byte turns into 0.
    std::int64_t caret = 0;
    std::int64_t row = 1;
    std::int64_t rows = 1;
    std::int64_t last = 0;
};

// Either half can match on its own. An absent name or an empty string never matches, so a row may
// leave one of them out.
struct ByteKey {
    std::optional<gui::NamedKey> named;
    std::string_view typed;
    std::int64_t (*move)(const ByteView&);
};

using gui::NamedKey;

// The moves do no range checks of their own; handle_byte_navigation clamps what they return. Home
// and End work from the start of the row: with rows of 16 and the caret at 37, 37 % 16 is 5, so
// Home goes to 32 and End to 47, or to the last byte if the row is shorter.
constexpr std::array kByteKeys{
    ByteKey{NamedKey::ArrowDown, "j", [](const ByteView& v) { return v.caret + v.row; }},
    ByteKey{NamedKey::ArrowUp, "k", [](const ByteView& v) { return v.caret - v.row; }},
    ByteKey{NamedKey::ArrowLeft, "h", [](const ByteView& v) { return v.caret - 1; }},
    ByteKey{NamedKey::ArrowRight, "l", [](const ByteView& v) { return v.caret + 1; }},
    ByteKey{NamedKey::Home, "0", [](const ByteView& v) { return v.caret - v.caret % v.row; }},
    ByteKey{NamedKey::End, "$", [](const ByteView& v) { return v.caret - v.caret % v.row + v.row - 1; }},
    ByteKey{NamedKey::PageDown, "", [](const ByteView& v) { return v.caret + v.row * v.rows; }},
    ByteKey{NamedKey::PageUp, "", [](const ByteView& v) { return v.caret - v.row * v.rows; }},
    ByteKey{std::nullopt, "G", [](const ByteView& v) { return v.last; }},
};

} // namespace

// The disk question counts only for the tab in front and only when that is not a host tab, so a
// file changed behind another tab does not block this one.
bool EditorApp::has_modal() const {
    if (!tabs.empty() && !active_is_host_tab() && active_document().changed_on_disk)
        return true;
    return prompt.has_value() || settings_shown || help_open || legal_page != LegalPage::Closed;
}

// Wider than has_modal(): menus, pickers and rename fields count too. A host command line counts
// only once it holds some text.
bool EditorApp::owns_keyboard() const {
    return has_modal() || color_menu.has_value() || compare_picker.has_value() || repo_picker.has_value() ||
           rename.has_value() || workspace_rename.has_value() ||
           !std::holds_alternative<ui::menu::bar_state::Closed>(menu_state) ||
           (host_command_line.has_value() && !host_command_line->empty());
}

// No tab and a host tab both answer false, so a caller that needs a document must test for one
// separately, as document_owns_keyboard() does.
bool EditorApp::active_document_locked() const {
    if (tabs.empty() || active_is_host_tab())
        return false;
    return document_write_locked(active_pane().document);
}

// The opposite view of ownership: one reason against is enough to refuse. The tab test comes
// before the Vim test because active_pane() is asked for there. In Vim's Command and Search modes
// the keys belong to the line being typed, not to the text.
bool EditorApp::document_owns_keyboard() const {
    if (!window_focused || !keyboard_granted || has_modal())
        return false;
    if (rename || workspace_rename || color_menu || find_bar || standard_prompt || compare_picker || repo_picker)
        return false;
    if (!std::holds_alternative<ui::menu::bar_state::Closed>(menu_state) || sidebar_focused)
        return false;
    if (tabs.empty() || active_is_host_tab() || active_document_locked())
        return false;
    if (keymap_profile == KeymapProfile::Vim) {
        VimMode mode = active_pane().vim_mode;
        if (mode == VimMode::Command || mode == VimMode::Search)
            return false;
    }
    return true;
}

// Callers must make sure that the active document is text, because a byte document ends the
// program here. The wrap width is worked out for this pane at each call, so a context should be
// made for the key at hand and not kept.
modes::EditContext EditorApp::context(bool extend) {
    EditorPane& pane = active_pane_mut();
    DocumentState& document = active_document_mut();
    if (document.text() == nullptr)
        core::fatal("text-only path reached for a byte document");
    modes::EditContext ctx{pane, document, registers, last_search, search_highlight, status};
    ctx.indent_width = indent_width;
    ctx.extend = extend;
    ctx.wrap = wrap;
    ctx.wrap_columns = visible_columns_for_pane(pane);
    ctx.basic_auto_line_numbers = basic_auto_line_numbers;
    return ctx;
}

// A read-only document is refused before the text test, so a read-only byte document gives false
// and does not reach the fatal call. On success an undo group is left open, which
// leave_insert_mode() must close.
bool EditorApp::enter_insert_mode() {
    DocumentState& document = active_document_mut();
    if (document.read_only)
        return false;
    text::TextDocument* text = document.text();
    if (text == nullptr)
        core::fatal("text-only path reached for a byte document");
    text->begin_undo_group();
    active_pane_mut().vim_mode = VimMode::Insert;
    return true;
}

// The undo group is closed last, so that the text a block insert copies to its other rows belongs
// to the same group as the typing.
void EditorApp::leave_insert_mode() {
    EditorPane& pane = active_pane_mut();
    DocumentState& document = active_document_mut();
    if (document.text() == nullptr)
        return;
    pane.insert_repeat.reset();
    if (pane.block_insert) {
        // The record is moved out and cleared on the pane before the copying starts, so the edits
        // that follow do not run with a block insert still under way.
        modes::BlockInsert insert = std::move(*pane.block_insert);
        pane.block_insert.reset();
        modes::EditContext ctx = context();
        modes::vim::replicate_block_insert(ctx, insert);
    }
    document.text()->end_undo_group();
    pane.vim_mode = VimMode::Normal;
}

void EditorApp::insert_editing_key(const ui::keys::KeyPress& key) {
    modes::EditContext ctx = context();
    if (key.is(gui::NamedKey::Delete)) {
        // At the end of the text there is no character after the caret, so nothing is deleted.
        if (!ctx.read_only() && ctx.caret().value < ctx.length())
            ctx.edit(ctx.caret(), ctx.caret() + 1, "");
        ctx.set_caret(ctx.caret());
    } else if (key.is(gui::NamedKey::Backspace)) {
        // Removing a pair is left out during a block insert: it would return before the step below
        // that keeps the recorded text in line with the document.
        if (!ctx.pane.block_insert && modes::standard::auto_pair_backspace(ctx))
            return;
        text::CharOffset caret = ctx.caret();
        if (caret.value == 0)
            return;
        // The caret and the recorded text change only if the edit went through. A block insert
        // drops its last character too, or the other rows would later receive a character that was
        // deleted here.
        if (ctx.edit(caret - 1, caret, "")) {
            ctx.select(caret - 1, caret - 1);
            if (ctx.pane.block_insert)
                core::utf8::drop_last_char(ctx.pane.block_insert->text);
        }
    } else if (key.is(gui::NamedKey::Enter)) {
        modes::standard::insert_newline(ctx);
    }
}

// Only the prefix of a Vim command is dropped, along with the completion lists; a count is not
// touched here.
void EditorApp::clear_pending_input() {
    if (tabs.empty() || active_is_host_tab())
        return;
    EditorPane& pane = active_pane_mut();
    pane.completion_candidates.clear();
    pane.completion_typed.clear();
    pane.vim_pending.prefix = {};
}

void EditorApp::enter_visual_for_drag() {
    EditorPane& pane = active_pane_mut();
    // The comparison relies on the order of VimMode: Visual and whatever follows it must be the
    // modes that a drag leaves as they are.
    if (pane.vim_mode == VimMode::Command || pane.vim_mode == VimMode::Search || pane.vim_mode >= VimMode::Visual)
        return;
    // Insert mode has to be left through its own function, or its undo group would stay open and a
    // block insert would not be copied.
    if (pane.vim_mode == VimMode::Insert)
        leave_insert_mode();
    active_pane_mut().vim_mode = VimMode::Visual;
}

// True means that the key is used up, even if it moved nothing. False comes back for a text
// document and for ":", and pane_key then goes on with its later steps.
bool EditorApp::handle_byte_navigation(const ui::keys::KeyPress& key) {
    const DocumentState& document = active_document();
    const auto* bytes = std::get_if<io::ByteContent>(&document.content);
    if (bytes == nullptr)
        return false;
    EditorPane& pane = active_pane_mut();
    const std::size_t length = bytes->bytes.size();
    // An empty file has no last byte, and 0 - 1 would wrap round, so 0 stands in and the caret
    // stays at 0.
    const std::size_t last = length == 0 ? 0 : length - 1;
    const ByteView view{static_cast<std::int64_t>(std::min(pane.byte_caret, last)),
                        static_cast<std::int64_t>(byte_columns_for_pane(pane)),
                        static_cast<std::int64_t>(pane.visible_lines), static_cast<std::int64_t>(last)};
    // Counts characters and not bytes, so a single accented letter is still one character, while
    // longer input matches no typed key.
    const bool one = !key.text.empty() && core::utf8::char_count(key.text) == 1;
    const auto row = std::ranges::find_if(kByteKeys, [&](const ByteKey& r) {
        return (r.named && key.is(*r.named)) || (one && !r.typed.empty() && key.text == r.typed);
    });
    std::optional<std::int64_t> target;
    if (row != kByteKeys.end()) {
        target = row->move(view);
    } else if (one && key.text == "g") {
        // The first "g" waits for the second, which goes to the first byte.
        if (!std::holds_alternative<modes::pending::G>(pane.vim_pending.prefix)) {
            // The prefix outlives this key press because pane_key clears prefixes only in a later
            // step, which it does not reach when this function returns true.
            pane.vim_pending.prefix = modes::pending::G{};
            return true;
        }
        target = 0;
    } else if (one && key.text == ":") {
        return false; // the command line
    }
    // Every other key does nothing here.
    if (!target)
        return true;
    pane.vim_pending.prefix = {};
    pane.byte_caret = clamp_byte(*target, last);
    auto_scroll();
    return true;
}

} // namespace editor::app
