// The vim key map by mode: insert, the command and search lines, the visual modes and normal mode.

#include "input.hpp"

#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace editor::app {

namespace {

using gui::NamedKey;
using modes::EditContext;
namespace vim = modes::vim;

bool is_motion_named(const modes::KeyPress& key) {
    return key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowRight) ||
           key.is(NamedKey::ArrowUp) || key.is(NamedKey::End) || key.is(NamedKey::Home);
}

// Tries the key as an editing key, Escape and a caret move before taking it as text. The read-only
// test comes after the moves, so the caret still travels in a document that cannot be edited.
void insert_key(EditorApp& app, const modes::KeyPress& key) {
    if (key.is(NamedKey::Enter) || key.is(NamedKey::Backspace) || key.is(NamedKey::Delete)) {
        app.insert_editing_key(key);
        return;
    }
    if (key.is(NamedKey::Escape)) {
        app.leave_insert_mode();
        return;
    }
    EditContext ctx = app.context();
    if (key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowUp)) {
        std::size_t line = ctx.line_of(ctx.caret()), column = ctx.column_of(ctx.caret());
        bool down = key.is(NamedKey::ArrowDown);
        // On the last line Down does nothing, and on the first line Up does nothing. The test also
        // keeps line - 1 from wrapping at zero.
        if (down ? line + 1 < ctx.line_count() : line > 0)
            ctx.select(ctx.at_column(down ? line + 1 : line - 1, column),
                       ctx.at_column(down ? line + 1 : line - 1, column));
        return;
    }
    if (key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowRight) || key.is(NamedKey::End) ||
        key.is(NamedKey::Home)) {
        text::Motion motion = key.is(NamedKey::ArrowLeft)    ? text::Motion::Left
                              : key.is(NamedKey::ArrowRight) ? text::Motion::Right
                              : key.is(NamedKey::End)        ? text::Motion::LineEnd
                                                             : text::Motion::LineStart;
        auto target = ctx.buffer().motion(ctx.caret(), motion, 1);
        if (target)
            ctx.select(target->offset, target->offset);
        return;
    }
    auto typed = modes::standard::typed(key);
    if (!typed || ctx.read_only())
        return;
    // Auto pairing is left out during a block insert. It returns before the typed text is added to
    // block_insert, so the record would miss that key.
    if (!ctx.pane.block_insert && modes::standard::auto_pair(ctx, *typed))
        return;
    // The anchor may lie on either side of the caret, so the two are ordered before the selection
    // is replaced by the typed text.
    text::CharOffset start = std::min(ctx.anchor(), ctx.caret()), end = std::max(ctx.anchor(), ctx.caret());
    if (ctx.edit(start, end, *typed)) {
        // Offsets count characters, not bytes: typing "é" at offset 10 puts the caret at 11,
        // though the text is two bytes long.
        text::CharOffset after = start + core::utf8::char_count(*typed);
        ctx.select(after, after);
        if (ctx.pane.block_insert)
            ctx.pane.block_insert->text += *typed;
    }
}

// Pops one character off a line (UTF-8 aware).
void pop_last(std::string& line) {
    if (line.empty())
        return;
    // Steps back over continuation bytes, which have the form 10xxxxxx, to the byte that begins
    // the character. For "aé", bytes 61 C3 A9, cut goes from 2 to 1 and the erase leaves "a".
    std::size_t cut = line.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    line.erase(cut);
}

// The command and search lines cannot grow without bound from a held key or a huge input-method commit.
constexpr std::size_t kLineLimit = 64 * 1024;

// Serves both the command and the search line, which share prompt_line; only Enter treats them
// differently. Backspace on an empty line leaves the prompt, like Escape.
Task prompt_line_key(EditorApp& app, const modes::KeyPress& key) {
    EditorPane& pane = app.active_pane_mut();
    if (key.is(NamedKey::Backspace)) {
        if (app.prompt_line.empty())
            pane.vim_mode = VimMode::Normal;
        else
            pop_last(app.prompt_line);
        return Task::none();
    }
    if (key.is(NamedKey::Escape)) {
        pane.vim_mode = VimMode::Normal;
        app.prompt_line.clear();
        return Task::none();
    }
    if (key.is(NamedKey::Enter)) {
        // The line is taken out and emptied in one step, so the next prompt does not begin with
        // old text.
        std::string line = std::exchange(app.prompt_line, {});
        if (pane.vim_mode == VimMode::Search) {
            // The pattern must be stored before the search runs, since find_match is given only a
            // context and a direction.
            app.last_search = line;
            app.search_highlight = true;
            pane.vim_mode = VimMode::Normal;
            EditContext ctx = app.context();
            vim::find_match(ctx, true);
            return Task::none();
        }
        // The mode is reset before the command runs, so a command that switches modes has the last
        // word.
        pane.vim_mode = VimMode::Normal;
        auto first = line.find_first_not_of(" \t");
        auto last = line.find_last_not_of(" \t");
        // Trims blanks at both ends: for "  w  " first and last are both 2, giving a length of 1
        // and "w". A blank line has to be caught, because substr throws when it starts at npos.
        std::string command = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
        return run_vim_command(app, command);
    }
    std::string text = key.character();
    // Text that would pass the limit is refused whole, not cut: at 65530 bytes, a commit of 10
    // more is dropped.
    if (text.empty() || modes::has_control_character(text) || app.prompt_line.size() + text.size() > kLineLimit)
        return Task::none();
    app.prompt_line += text;
    return Task::none();
}

// Named keys come first, then motions, then the single-character commands. A key that
// vim_motion_key accepts never reaches the commands below it.
void visual_key(EditorApp& app, const modes::KeyPress& key, const modes::VimPending& pending) {
    EditContext ctx = app.context();
    VimMode mode = ctx.pane.vim_mode;
    if (key.named()) {
        if (is_motion_named(key)) {
            vim::vim_motion_key(ctx, key, false, std::nullopt);
            return;
        }
        if (key.is(NamedKey::Delete)) {
            if (mode == VimMode::VisualBlock)
                vim::run_visual_block_delete(ctx);
            else
                vim::run_visual_operator(ctx, text::Operator::Delete);
            return;
        }
        if (key.is(NamedKey::Escape)) {
            ctx.pane.vim_mode = VimMode::Normal;
            ctx.set_caret(ctx.caret());
            return;
        }
        // A named key that also carries a character goes on to be handled as that character.
        if (key.character().empty())
            return;
    }
    if (vim::vim_motion_key(ctx, key, pending.g, pending.mark))
        return;
    std::string text = key.character();
    // The size is in bytes, so this also drops single characters outside ASCII, none of which is a
    // command here.
    if (text.size() != 1)
        return;
    char c = text[0];
    // A zero continues a count that has begun, so 1 then 0 makes 10; with no count it moves to the
    // start of the line.
    if (c == '0' && !ctx.pane.vim_count) {
        vim::move_cursor(ctx, text::Motion::LineStart, 1);
    } else if (c >= '0' && c <= '9') {
        vim::push_count_digit(ctx, static_cast<unsigned>(c - '0'));
    } else if (c == ':') {
        ctx.pane.vim_mode = VimMode::Command;
        // The prompt starts with the range of the selection, so the command typed after it applies
        // to those lines.
        app.prompt_line = "'<,'>";
    } else if (c == '<' || c == '>') {
        modes::standard::indent(ctx, c == '>');
    } else if ((c == 'A' || c == 'I') && mode == VimMode::VisualBlock) {
        vim::enter_block_insert(ctx, c == 'A');
    } else if (c == 'c' && mode != VimMode::VisualBlock) {
        vim::run_visual_operator(ctx, text::Operator::Change);
    } else if (c == 'd' || c == 'x') {
        if (mode == VimMode::VisualBlock)
            vim::run_visual_block_delete(ctx);
        else
            vim::run_visual_operator(ctx, text::Operator::Delete);
    } else if (c == 'y' && mode != VimMode::VisualBlock) {
        vim::run_visual_operator(ctx, text::Operator::Yank);
    } else if (c == 'v') {
        // The key of the current mode leads back to Normal, while the other one switches directly:
        // V in Visual gives VisualLine and leaves the selection's ends alone.
        if (mode == VimMode::Visual) {
            ctx.pane.vim_mode = VimMode::Normal;
            ctx.set_caret(ctx.caret());
        } else {
            ctx.pane.vim_mode = VimMode::Visual;
        }
    } else if (c == 'V') {
        if (mode == VimMode::VisualLine) {
            ctx.pane.vim_mode = VimMode::Normal;
            ctx.set_caret(ctx.caret());
        } else {
            ctx.pane.vim_mode = VimMode::VisualLine;
        }
    }
}

void fold_command(EditorApp& app, char which) {
    EditContext ctx = app.context();
    modes::Folds& folds = ctx.pane.fold_state;
    // The folds are brought in line with the buffer first, because the calls below work with its
    // current line numbers.
    folds.sync(ctx.buffer(), ctx.indent_width, true);
    std::size_t line = ctx.line_of(ctx.caret());
    switch (which) {
    case 'a':
        folds.toggle_at(ctx.buffer(), line);
        break;
    case 'c':
        folds.collapse_at(ctx.buffer(), line);
        break;
    case 'o':
        folds.open_at(line);
        break;
    case 'M':
        folds.collapse_all(ctx.buffer());
        break;
    case 'R':
        folds.open_all();
        break;
    case 'j':
        if (auto next = folds.next_header(line))
            ctx.set_caret(ctx.extent(*next).start);
        break;
    case 'k':
        if (auto previous = folds.previous_header(line))
            ctx.set_caret(ctx.extent(*previous).start);
        break;
    default:
        return;
    }
    std::size_t caret_line = ctx.line_of(ctx.caret());
    if (auto hidden = folds.hidden_at(caret_line))
        ctx.set_caret(ctx.extent(hidden->first == 0 ? 0 : hidden->first - 1).start);
}

// pending holds what earlier keys left waiting. A branch that still needs part of it must write it
// back to pane.vim_pending, as keep_operator does. The order of the steps matters: a key that
// completes a prefix must be caught before its plain meaning is tried.
void normal_key(EditorApp& app, const modes::KeyPress& key, modes::VimPending pending) {
    EditContext ctx = app.context();
    EditorPane& pane = ctx.pane;
    if (key.named()) {
        if (is_motion_named(key)) {
            vim::vim_motion_key(ctx, key, false, std::nullopt);
            return;
        }
        if (key.is(NamedKey::Enter) || key.is(NamedKey::Backspace) || key.is(NamedKey::Delete)) {
            // If insert mode is refused, the key does nothing.
            if (!app.enter_insert_mode())
                return;
            // The count repeats the key, so 3 followed by Delete sends it three times.
            std::size_t count = vim::take_count(ctx);
            for (std::size_t i = 0; i < count; ++i)
                app.insert_editing_key(key);
            return;
        }
        if (key.is(NamedKey::Escape)) {
            // Escape turns the search highlight off only when no prefix or count was waiting;
            // otherwise it is spent on giving those up.
            if (pending.empty() && !pane.vim_count)
                app.search_highlight = false;
            return;
        }
        if (key.character().empty())
            return;
    }
    std::string text = key.character();
    // Counts characters, not bytes, so r can replace with "é" as well.
    bool one = !text.empty() && core::utf8::char_count(text) == 1;
    // 1. After "g".
    if (pending.g && one) {
        // Other keys after g are not used up here; they go on, and the motion calls further down
        // receive pending.g.
        if (text == "t" || text == "T") {
            app.tabs.cycle_visible(text == "t" ? 1 : -1);
            return;
        }
        if (text == "j" || text == "k") {
            vim::display_row_move(ctx, text == "j" ? 1 : -1);
            return;
        }
        if (text == "d")
            return request_definition(app, app.active_pane().caret());
    }
    // 2. "]c" and "[c" jump between changes of a comparison.
    if (pending.bracket && text == "c")
        return;
    // 3. After "z".
    if (pending.z) {
        // Whatever follows z is consumed, even when it names no fold command.
        if (one)
            fold_command(app, text[0]);
        return;
    }
    // 4. Brackets and "z" start their prefixes.
    if (text == "[" || text == "]") {
        pane.vim_pending.bracket = text[0];
        return;
    }
    // While a mark, an operator or another key is waiting, z belongs to that: r then z replaces
    // with the letter z.
    if (text == "z" && !pending.mark && !pending.op && !pending.key) {
        pane.vim_pending.z = true;
        return;
    }
    // 6. Marks.
    if (pending.mark && one && static_cast<unsigned char>(text[0]) < 0x80 &&
        std::isalpha(static_cast<unsigned char>(text[0]))) {
        // Marks are ASCII letters only; the range test in the condition keeps isalpha from
        // accepting others under some locale.
        vim::vim_motion_key(ctx, key, false, pending.mark);
        return;
    }
    // 7. A key waiting for one more character.
    if (pending.key) {
        // For diw, d set the operator, i set this key with its letter, and w arrives as the text
        // naming the object. The count is raised to at least 1. An object key without an operator
        // does nothing.
        if (pending.key->kind == modes::PendingKey::Kind::Object && pending.op)
            vim::object_key(ctx, *pending.op, std::max<std::size_t>(pending.operator_count, 1), pending.key->letter,
                            text);
        else if (pending.key->kind == modes::PendingKey::Kind::Replace && one)
            vim::replace_characters(ctx, text, pending.key->count);
        return;
    }
    if (!one) {
        vim::vim_motion_key(ctx, key, pending.g, pending.mark);
        return;
    }
    char c = text[0];
    // Carries a waiting operator over to the next key, for digits and object prefixes that come
    // between it and its target.
    auto keep_operator = [&] {
        pane.vim_pending.op = pending.op;
        pane.vim_pending.operator_count = pending.operator_count;
    };
    if (c == 'r') {
        // The count is taken now and kept with the waiting key: 3r followed by x replaces three
        // characters with x.
        if (!ctx.read_only())
            pane.vim_pending.key = modes::PendingKey{modes::PendingKey::Kind::Replace, vim::take_count(ctx), 0};
        return;
    }
    if (c == 'i' || c == 'a') {
        // After an operator, i and a begin a text object; on their own they enter insert mode or
        // append.
        if (pending.op) {
            keep_operator();
            pane.vim_pending.key = modes::PendingKey{modes::PendingKey::Kind::Object, 1, c};
        } else if (c == 'i') {
            app.enter_insert_mode();
        } else {
            vim::enter_append(ctx);
        }
        return;
    }
    // The zero is a target only while no count is open: d0 runs the operator, but in d10w it is
    // the second digit.
    if (c == '0' && pending.op && !pane.vim_count) {
        vim::operator_key(ctx, *pending.op, pending.operator_count, "0");
        return;
    }
    if ((c >= '1' && c <= '9') || (c == '0' && pane.vim_count)) {
        // In 2d3w the 2 went into operator_count when d was pressed, and the 3 builds a new
        // vim_count here. The operator has to be kept, or w would merely move the caret.
        vim::push_count_digit(ctx, static_cast<unsigned>(c - '0'));
        keep_operator();
        return;
    }
    if (c == '0') {
        vim::move_cursor(ctx, text::Motion::LineStart, 1);
        return;
    }
    if (c == '$' || c == 'b' || c == 'e' || c == 'w') {
        if (pending.op)
            vim::operator_key(ctx, *pending.op, pending.operator_count, text);
        else
            vim::vim_motion_key(ctx, key, pending.g, pending.mark);
        return;
    }
    if (c == 'd' || c == 'c' || c == 'y') {
        text::Operator op = c == 'd'   ? text::Operator::Delete
                            : c == 'c' ? text::Operator::Change
                                       : text::Operator::Yank;
        // A second operator key completes the command, as in dd. The first one only stores itself
        // along with the count typed before it, so 3dd reaches operator_key with a count of 3.
        if (pending.op) {
            // "dc" reverts a comparison's change; elsewhere an unmatched pair does nothing.
            vim::operator_key(ctx, *pending.op, pending.operator_count, text);
        } else {
            pane.vim_pending.op = op;
            pane.vim_pending.operator_count = vim::take_count(ctx);
        }
        return;
    }
    switch (c) {
    case '/':
        pane.vim_mode = VimMode::Search;
        app.prompt_line.clear();
        return;
    case ':':
        pane.vim_mode = VimMode::Command;
        app.prompt_line.clear();
        return;
    case '<':
    case '>':
        if (!ctx.read_only())
            modes::standard::indent(ctx, c == '>');
        return;
    case 'A':
    case 'I':
        vim::enter_insert_at_line_edge(ctx, c == 'A');
        return;
    case 'o':
    case 'O':
        vim::open_line_as(ctx, c == 'O');
        return;
    case 'p':
    case 'P':
        vim::paste_register(ctx, c == 'P', vim::take_count(ctx));
        return;
    case 'Y':
        vim::run_object_operator(ctx, text::Operator::Yank, true, vim::take_count(ctx));
        return;
    case 'u':
        if (!ctx.read_only())
            vim::restore_step(ctx, ctx.doc().undo());
        return;
    case 'v':
    case 'V':
        // A count typed before v is dropped, so that it does not apply to the first motion in the
        // visual mode.
        pane.vim_count.reset();
        pane.vim_mode = c == 'v' ? VimMode::Visual : VimMode::VisualLine;
        // The selection starts at the caret, with no leftover anchor from before.
        ctx.select(ctx.caret(), ctx.caret());
        return;
    case 'x':
        vim::delete_character(ctx, vim::take_count(ctx));
        return;
    default:
        // Keys without a case above are tried as motions, with the g and mark prefixes still
        // attached.
        vim::vim_motion_key(ctx, key, pending.g, pending.mark);
        return;
    }
}

} // namespace

// Sends the key to the handler of the active pane's mode. Only the prompt line can return a task
// of its own, from a command it runs, and only the visual and normal modes look at pending.
Task vim_key(EditorApp& app, const modes::KeyPress& key, modes::VimPending pending) {
    switch (app.active_pane().vim_mode) {
    case VimMode::Insert:
        insert_key(app, key);
        break;
    case VimMode::Command:
    case VimMode::Search:
        return prompt_line_key(app, key);
    case VimMode::Visual:
    case VimMode::VisualLine:
    case VimMode::VisualBlock:
        visual_key(app, key, pending);
        break;
    case VimMode::Normal:
        normal_key(app, key, std::move(pending));
        break;
    }
    return Task::none();
}

} // namespace editor::app
