// Who owns the keyboard, and the small mode operations the key maps share.

#include <editor/app/editor_app.hpp>
#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <core/fatal.hpp>
#include <core/utf8.hpp>
#include <core/utf8_edit.hpp>

#include <algorithm>

namespace editor::app {

namespace {

// Decides from application state whether a document may take key presses, and carries out small
// mode changes and edits for the key maps. The ownership tests build on has_modal. Edits go
// through the EditContext from context(), which demands a text document, while byte documents are
// served by handle_byte_navigation. Entering and leaving insert mode must pair up, because one
// opens an undo group and the other closes it.
std::size_t clamp_byte(std::int64_t value, std::size_t last) {
    if (value < 0)
        return 0;
    return std::min(static_cast<std::size_t>(value), last);
}

} // namespace

bool EditorApp::has_modal() const {
    if (!tabs.empty() && !active_is_host_tab() && active_document().changed_on_disk)
        return true;
    return prompt.has_value() || settings_shown || help_open || legal_page != LegalPage::Closed;
}

// Unlike document_owns_keyboard, this leaves out the find bar, the standard prompt and sidebar
// focus. A host command line counts once something is typed in it, so one that is open but still
// empty does not.
bool EditorApp::owns_keyboard() const {
    return has_modal() || color_menu.has_value() || compare_picker.has_value() || repo_picker.has_value() ||
           rename.has_value() || workspace_rename.has_value() ||
           !std::holds_alternative<ui::menu::bar_state::Closed>(menu_state) ||
           (host_command_line.has_value() && !host_command_line->empty());
}

bool EditorApp::active_document_locked() const {
    if (tabs.empty() || active_is_host_tab())
        return false;
    return document_write_locked(active_pane().document);
}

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

modes::EditContext EditorApp::context(bool extend) {
    EditorPane& pane = active_pane_mut();
    DocumentState& document = active_document_mut();
    // Callers must rule out byte documents beforehand, since reaching this point with one is a
    // fatal error.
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

bool EditorApp::enter_insert_mode() {
    DocumentState& document = active_document_mut();
    // Tested before the text check, so a read-only byte document is refused instead of hitting the
    // fatal error, and a refusal leaves no undo group open.
    if (document.read_only)
        return false;
    text::TextDocument* text = document.text();
    if (text == nullptr)
        core::fatal("text-only path reached for a byte document");
    text->begin_undo_group();
    active_pane_mut().vim_mode = VimMode::Insert;
    return true;
}

void EditorApp::leave_insert_mode() {
    EditorPane& pane = active_pane_mut();
    DocumentState& document = active_document_mut();
    if (document.text() == nullptr)
        return;
    if (pane.block_insert) {
        modes::BlockInsert insert = std::move(*pane.block_insert);
        pane.block_insert.reset();
        modes::EditContext ctx = context();
        modes::vim::replicate_block_insert(ctx, insert);
    }
    // Closed after the replication, so the typed text and its copies fall into the same undo
    // group.
    document.text()->end_undo_group();
    pane.vim_mode = VimMode::Normal;
}

void EditorApp::insert_editing_key(const ui::keys::KeyPress& key) {
    modes::EditContext ctx = context();
    if (key.is(gui::NamedKey::Delete)) {
        if (!ctx.read_only() && ctx.caret().value < ctx.length())
            ctx.edit(ctx.caret(), ctx.caret() + 1, "");
        ctx.set_caret(ctx.caret());
    } else if (key.is(gui::NamedKey::Backspace)) {
        // Auto-pair removal is skipped in a block insert, where the recorded text loses one
        // character per Backspace and must stay in step with the pane.
        if (!ctx.pane.block_insert && modes::standard::auto_pair_backspace(ctx))
            return;
        text::CharOffset caret = ctx.caret();
        if (caret.value == 0)
            return;
        // A refused edit leaves both the caret and the recorded block text alone, so
        // replicate_block_insert later gets text that matches the pane.
        if (ctx.edit(caret - 1, caret, "")) {
            ctx.select(caret - 1, caret - 1);
            if (ctx.pane.block_insert)
                core::utf8::drop_last_char(ctx.pane.block_insert->text);
        }
    } else if (key.is(gui::NamedKey::Enter)) {
        modes::standard::insert_newline(ctx);
    }
}

void EditorApp::clear_pending_input() {
    if (tabs.empty() || active_is_host_tab())
        return;
    EditorPane& pane = active_pane_mut();
    pane.completion_candidates.clear();
    pane.completion_typed.clear();
    pane.vim_pending = {};
}

void EditorApp::enter_visual_for_drag() {
    EditorPane& pane = active_pane_mut();
    // The >= relies on the visual modes being declared last in VimMode; a visual mode already
    // running is kept.
    if (pane.vim_mode == VimMode::Command || pane.vim_mode == VimMode::Search || pane.vim_mode >= VimMode::Visual)
        return;
    if (pane.vim_mode == VimMode::Insert)
        leave_insert_mode();
    active_pane_mut().vim_mode = VimMode::Visual;
}

// Returns whether the key was consumed. For a byte document that is true even for keys without a
// meaning here; a typed ":" gives false and is left to the caller.
bool EditorApp::handle_byte_navigation(const ui::keys::KeyPress& key) {
    const DocumentState& document = active_document();
    const auto* bytes = std::get_if<io::ByteContent>(&document.content);
    if (bytes == nullptr)
        return false;
    EditorPane& pane = active_pane_mut();
    std::size_t length = bytes->bytes.size();
    std::size_t last = length == 0 ? 0 : length - 1;
    // The stored caret may lie beyond the content, so it is clamped first. Signed arithmetic lets
    // a step before the start go negative, which clamp_byte turns into 0.
    auto o = static_cast<std::int64_t>(std::min(pane.byte_caret, last));
    auto b = static_cast<std::int64_t>(byte_columns_for_pane(pane));
    auto v = static_cast<std::int64_t>(pane.visible_lines);
    std::string text = key.text;
    bool one = !text.empty() && core::utf8::char_count(text) == 1;
    auto is = [&](gui::NamedKey named, std::string_view c) {
        return key.is(named) || (one && !c.empty() && text == c);
    };
    // With 16 columns and the caret at 37, Home gives 37 - 5 = 32 and End gives 32 + 15 = 47; if
    // the last byte is 40, End is clamped to 40.
    std::optional<std::int64_t> target;
    if (is(gui::NamedKey::ArrowDown, "j"))
        target = o + b;
    else if (is(gui::NamedKey::ArrowUp, "k"))
        target = o - b;
    else if (is(gui::NamedKey::ArrowLeft, "h"))
        target = o - 1;
    else if (is(gui::NamedKey::ArrowRight, "l"))
        target = o + 1;
    else if (is(gui::NamedKey::Home, "0"))
        target = o - (o % b);
    else if (is(gui::NamedKey::End, "$"))
        target = o - (o % b) + b - 1;
    else if (key.is(gui::NamedKey::PageDown))
        target = o + b * v;
    else if (key.is(gui::NamedKey::PageUp))
        target = o - b * v;
    else if (one && text == "G")
        target = static_cast<std::int64_t>(last);
    else if (one && text == "g") {
        // The first g is just remembered in the pane; a second one finds it there and jumps to the
        // start.
        if (!std::holds_alternative<modes::pending::G>(pane.vim_pending)) {
            pane.vim_pending = modes::pending::G{};
            return true;
        }
        target = 0;
    } else if (one && text == ":") {
        return false;
    }
    if (!target)
        return true;
    pane.vim_pending = {};
    pane.byte_caret = clamp_byte(*target, last);
    auto_scroll();
    return true;
}

} // namespace editor::app
