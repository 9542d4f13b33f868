// The standard key map's command chords, its clipboard helpers and its one-line prompts.

#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <core/utf8_edit.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace editor::modes::standard {

namespace {

using gui::NamedKey;

void undo_or_redo(EditContext& ctx, bool redo) {
    text::TextDocument& doc = ctx.doc();
    bool changed = redo ? doc.redo() : doc.undo();
    vim::restore_step(ctx, changed);
}

// Accepts one optional plus sign and then digits up to the end: "+12" gives 12, while "12a", "-3"
// and a number too large for size_t give nothing. Zero passes; prompt_key raises it to 1.
std::optional<std::size_t> parse_line(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Strips ASCII white space at both ends. Text of nothing else returns early, because there is no
// first character to cut from.
std::string trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\n\r\f\v");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

void select_all(EditContext& ctx) {
    ctx.select(text::CharOffset(0), text::CharOffset(ctx.length()));
}

void select_caret_line(EditContext& ctx) {
    ctx.select(line_start(ctx), line_content_end(ctx));
}

// What the copy and cut chords take, by priority: the visual range, the plain selection, or else
// the caret's whole line. A block selection gives nothing.
std::optional<std::string> clipboard_text(const EditContext& ctx) {
    if (ctx.pane.vim_mode == app::VimMode::Visual || ctx.pane.vim_mode == app::VimMode::VisualLine) {
        auto range = vim::visual_range(ctx);
        if (!range || range->range.empty())
            return std::nullopt;
        return ctx.slice(range->range.start(), range->range.end());
    }
    if (ctx.pane.vim_mode == app::VimMode::VisualBlock)
        return std::nullopt;
    text::CharOffset start = std::min(ctx.anchor(), ctx.caret()), end = std::max(ctx.anchor(), ctx.caret());
    if (start != end)
        return ctx.slice(start, end);
    // `next` rather than `end` takes the line break along, so an empty line in the middle still
    // copies its break. Only a line without even that, the empty last one, gives nothing.
    text::LineExtent extent = ctx.extent(ctx.line_of(ctx.caret()));
    if (extent.next == extent.start)
        return std::nullopt;
    return ctx.slice(extent.start, extent.next);
}

// Removes the text that clipboard_text would return, but does not return it, so a caller must read
// the text first. Its cases must stay in step with the ones there.
void cut(EditContext& ctx) {
    if (ctx.read_only())
        return;
    if (ctx.pane.vim_mode == app::VimMode::Visual || ctx.pane.vim_mode == app::VimMode::VisualLine) {
        // visual_range works from ctx, which also holds the mode, so the range is taken before the
        // mode goes back to Normal.
        auto range = vim::visual_range(ctx);
        ctx.pane.vim_mode = app::VimMode::Normal;
        if (range)
            vim::run_operator(ctx, *range, text::Operator::Delete);
        return;
    }
    if (ctx.pane.vim_mode == app::VimMode::VisualBlock)
        return;
    if (ctx.anchor() != ctx.caret()) {
        delete_selection(ctx);
        return;
    }
    text::LineExtent extent = ctx.extent(ctx.line_of(ctx.caret()));
    if (extent.next == extent.start)
        return;
    vim::operator_key(ctx, text::Operator::Delete, 1, "d");
}

// Caret moves and edits are done here; pane, file, prompt and clipboard work is returned as an
// outcome for the caller to carry out. Chords that can't edit a read-only document are still
// reported as handled.
ShortcutOutcome handle_shortcut(EditContext& ctx, const ui::keys::KeyPress& key) {
    // Must come before ctx.doc(), as the active document may have no text.
    if (ctx.document.text() == nullptr)
        return outcome::NotHandled{};
    text::TextDocument& doc = ctx.doc();
    // Home and End are left out, unlike in extends, because this function moves the caret with
    // arrows only.
    ctx.extend = key.mods.shift && (key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowLeft) ||
                                    key.is(NamedKey::ArrowRight) || key.is(NamedKey::ArrowUp));
    // Closes the typing run before any chord acts, so that undo sees a finished group and later
    // typing starts a new one.
    doc.end_undo_group();
    bool shift = key.mods.shift, alt = key.mods.alt;
    bool writable = !ctx.read_only();
    if (key.is(NamedKey::Enter)) {
        if (writable)
            open_line(ctx, !shift);
        return outcome::Handled{};
    }
    if (key.is(NamedKey::ArrowUp) || key.is(NamedKey::ArrowDown)) {
        ctx.set_caret(text::CharOffset(key.is(NamedKey::ArrowUp) ? 0 : ctx.length()));
        return outcome::Handled{};
    }
    if (key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowRight)) {
        bool right = key.is(NamedKey::ArrowRight);
        if (alt)
            return outcome::Action{ActionKind::FocusPane, right};
        ctx.set_caret(right ? line_content_end(ctx) : line_start(ctx));
        return outcome::Handled{};
    }
    if (key.named())
        return outcome::NotHandled{};
    char letter = key.chord_letter();
    if (letter == 0)
        return outcome::NotHandled{};
    switch (letter) {
    case '\\':
    case '|':
        return outcome::Action{ActionKind::Split, !shift};
    case 'a':
        select_all(ctx);
        return outcome::Handled{};
    case 'c':
        // With nothing to copy, the chord is handled without a CopyText, so no empty text is sent
        // to the clipboard.
        if (auto text = clipboard_text(ctx))
            return outcome::CopyText{std::move(*text)};
        return outcome::Handled{};
    case 'd':
        if (!shift)
            return outcome::NotHandled{};
        return outcome::Action{ActionKind::ToggleGitDiff, false};
    case 'f':
        return outcome::Action{ActionKind::OpenFindBar, alt};
    case 'g':
        return outcome::Action{ActionKind::FindStep, !shift};
    case 'k':
        if (!shift)
            return outcome::NotHandled{};
        if (writable)
            vim::operator_key(ctx, text::Operator::Delete, 1, "d");
        return outcome::Handled{};
    case 'l':
        if (shift) {
            select_caret_line(ctx);
            return outcome::Handled{};
        }
        return outcome::OpenPrompt{PromptKind::GoToLine};
    case 'm':
        // The two arms have different types, so one is wrapped in ShortcutOutcome to give the
        // conditional a common type.
        return alt ? ShortcutOutcome(outcome::OpenPrompt{PromptKind::SetMark}) : outcome::NotHandled{};
    case 'j':
        return alt ? ShortcutOutcome(outcome::OpenPrompt{PromptKind::JumpToMark}) : outcome::NotHandled{};
    case 's':
        return shift ? ShortcutOutcome(outcome::Action{ActionKind::SaveAs, false}) : outcome::NotHandled{};
    case 'v':
        // No read-only test is needed at this point, since paste makes its own.
        return outcome::ReadClipboard{};
    case 'x': {
        // Read before cut removes it. In a read-only document the chord only copies, and a block
        // selection never reaches cut because its text is empty.
        auto text = clipboard_text(ctx);
        if (!text)
            return outcome::Handled{};
        if (!writable)
            return outcome::CopyText{std::move(*text)};
        cut(ctx);
        return outcome::CopyText{std::move(*text)};
    }
    case 'z':
        if (writable)
            undo_or_redo(ctx, shift);
        return outcome::Handled{};
    default:
        return outcome::NotHandled{};
    }
}

// Feeds one key to the open prompt. Enter takes the answer, Escape drops it, and Backspace closes
// the prompt once its text is empty.
void prompt_key(std::optional<Prompt>& prompt, EditContext& ctx, const ui::keys::KeyPress& key) {
    if (!prompt)
        return;
    if (key.is(NamedKey::Enter)) {
        // Moved out and reset first, so each return below leaves the prompt closed, even after an
        // answer that can't be used.
        Prompt taken = std::move(*prompt);
        prompt.reset();
        std::string text = trimmed(taken.text);
        if (taken.kind == PromptKind::GoToLine) {
            if (auto line = parse_line(text))
                vim::goto_line(ctx, std::max<std::size_t>(*line, 1), true);
            return;
        }
        // The size is in bytes, so a letter outside ASCII is refused. The cast is needed because
        // isalpha is undefined for negative values. Case is kept: "a" and "A" are two marks.
        bool letter = text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
        if (!letter) {
            ctx.status = app::Status::attention("A mark must be one letter");
            return;
        }
        char mark = text[0];
        if (taken.kind == PromptKind::SetMark) {
            // Stored as a character offset; setting the same letter again overwrites it.
            ctx.document.marks[mark] = ctx.caret().value;
            ctx.status = app::Status::neutral(fmt::format("Mark {} set", mark));
        } else if (!ctx.document.marks.contains(mark)) {
            ctx.status = app::Status::attention(fmt::format("Mark {} is not set", mark));
        } else {
            vim::jump_to_mark(ctx, mark, false);
            ctx.status = app::Status::neutral(fmt::format("Jumped to mark {}", mark));
        }
        return;
    }
    if (key.is(NamedKey::Backspace)) {
        if (prompt->text.empty()) {
            prompt.reset();
            return;
        }
        core::utf8::drop_last_char(prompt->text);
        return;
    }
    if (key.is(NamedKey::Escape)) {
        prompt.reset();
        return;
    }
    // The limit is in bytes and a key's text is taken whole or not at all: at 4095 bytes a
    // one-byte character fits, a two-byte one is dropped.
    if (auto text = typed(key); text && prompt->text.size() + text->size() <= 4096)
        prompt->text += *text;
}

} // namespace editor::modes::standard
