/*
 * Works out how each line of a compared pane is tinted: its marker, its background and the
 * characters that changed. diff_for_pane comes first; it finds the partner pane, puts the two
 * buffers in old and new order and fetches their diff from the editor's memo. The other functions
 * take that PaneDiff and look lines up on the pane's own side. diff_row gathers their answers for
 * one drawn row.
 */
#include <editor/render/diff_tint.hpp>

#include <ui/color.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>

namespace editor::render {
namespace {

struct PairBuffers {
    const text::TextBuffer* old_text = nullptr;
    const text::TextBuffer* new_text = nullptr;
};

// The pane must have a compare_role, which pair_buffers checks before calling. Every tab is
// searched, so the partner may sit in another tab; null means it is no longer open.
const app::EditorPane* partner_of(const app::EditorApp& editor, const app::EditorPane& pane) {
    for (const auto& entry : editor.tabs.entries())
        if (const app::EditorPane* found = entry.item.panes.find(pane.compare_role->partner))
            return found;
    return nullptr;
}

// Null when the document is gone or holds no text. The pointer borrows from editor.documents, so
// it must not be kept past a change there.
const text::TextBuffer* buffer_of(const app::EditorApp& editor, const app::EditorPane& pane) {
    auto found = editor.documents.find(pane.document);
    if (found == editor.documents.end() || !found->second.text())
        return nullptr;
    return &found->second.text()->buffer();
}

std::optional<PairBuffers> pair_buffers(const app::EditorApp& editor, const app::EditorPane& pane) {
    if (!pane.compare_role)
        return std::nullopt;
    const app::EditorPane* partner = partner_of(editor, pane);
    if (!partner)
        return std::nullopt;
    const text::TextBuffer* own = buffer_of(editor, pane);
    const text::TextBuffer* other = buffer_of(editor, *partner);
    if (!own || !other)
        return std::nullopt;
    // The diff has a direction, so the pair is always given as old then new, whichever of the two
    // panes asked.
    if (pane.compare_role->old_side)
        return PairBuffers{own, other};
    return PairBuffers{other, own};
}

// In a change, the a fields count lines of the old text and the b fields lines of the new. An
// insertion has length 0 on the old side, and a deletion has length 0 on the new.
std::size_t start_on(const diff::Change& c, compare::DiffSide side) {
    return side == compare::DiffSide::New ? c.b_start : c.a_start;
}
std::size_t len_on(const diff::Change& c, compare::DiffSide side) {
    return side == compare::DiffSide::New ? c.b_len : c.a_len;
}

// The changes are in order on both sides, so the one holding a line is found by bisection.
const diff::Change* change_holding(const std::vector<diff::Change>& changes, compare::DiffSide side, std::size_t line,
                                   std::size_t* index) {
    auto after = std::upper_bound(changes.begin(), changes.end(), line,
                                  [side](std::size_t l, const diff::Change& c) { return l < start_on(c, side); });
    // Empty ranges on this side share their start with the next change; walk back over them.
    for (auto it = after; it != changes.begin();) {
        --it;
        std::size_t start = start_on(*it, side);
        if (start <= line && line < start + len_on(*it, side)) {
            if (index)
                *index = static_cast<std::size_t>(it - changes.begin());
            return &*it;
        }
        // A change that starts before the line yet does not reach it rules out the earlier ones
        // too, since they end sooner still.
        if (start < line)
            break;
    }
    return nullptr;
}

} // namespace

std::optional<PaneDiff> diff_for_pane(const app::EditorApp& editor, const app::EditorPane& pane) {
    auto buffers = pair_buffers(editor, pane);
    if (!buffers)
        return std::nullopt;
    // A pair whose first diff has not come yet is drawn as plain text.
    auto pair = editor.diff_memo.get(*buffers->old_text, *buffers->new_text);
    if (!pair)
        return std::nullopt;
    return PaneDiff{std::move(pair), pane.compare_role->side()};
}

// Empty when no change covers the line, which diff_row draws like an equal line.
std::optional<diff::DiffOp> line_kind(const PaneDiff& diff, std::size_t line) {
    const diff::Change* change = change_holding(diff.pair->diff.changes, diff.side, line, nullptr);
    if (!change)
        return std::nullopt;
    return change->kind;
}

bool hunk_starts_at(const PaneDiff& diff, std::size_t line) {
    const auto& hunks = diff.pair->hunks;
    // Finds the first hunk starting at or after the line, so the line opens a hunk only if that
    // start equals it; a line inside a hunk finds the next one and gives false.
    auto found = std::lower_bound(hunks.begin(), hunks.end(), line, [&diff](const diff::Hunk& h, std::size_t l) {
        return (diff.side == compare::DiffSide::New ? h.b_start : h.a_start) < l;
    });
    if (found == hunks.end())
        return false;
    std::size_t start = diff.side == compare::DiffSide::New ? found->b_start : found->a_start;
    return start == line;
}

std::vector<std::pair<std::size_t, std::size_t>>
changed_characters(const app::EditorApp& editor, const app::EditorPane& pane, const PaneDiff& diff, std::size_t line) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const auto& changes = diff.pair->diff.changes;
    std::size_t index = 0;
    const diff::Change* change = change_holding(changes, diff.side, line, &index);
    if (!change || change->kind == diff::DiffOp::Equal)
        return out;
    const diff::Change* deleted = nullptr;
    const diff::Change* inserted = nullptr;
    // Lines are compared only where a deletion is directly followed by an insertion. From the old
    // side the partner is the next change, from the new side the previous one; the index checks
    // keep both lookups inside the list.
    if (change->kind == diff::DiffOp::Delete && index + 1 < changes.size()) {
        deleted = change;
        inserted = &changes[index + 1];
    } else if (change->kind == diff::DiffOp::Insert && index > 0) {
        deleted = &changes[index - 1];
        inserted = change;
    }
    if (!deleted || deleted->kind != diff::DiffOp::Delete || inserted->kind != diff::DiffOp::Insert ||
        deleted->a_len != inserted->b_len)
        return out;
    auto buffers = pair_buffers(editor, pane);
    if (!buffers)
        return out;
    std::size_t i = line - start_on(*change, diff.side);
    std::size_t old_line = deleted->a_start + i;
    std::size_t new_line = inserted->b_start + i;
    // Line numbers come from the diff but the text from the buffers, so both are checked against
    // the current length before a line is read.
    if (old_line >= buffers->old_text->content_lines() || new_line >= buffers->new_text->content_lines())
        return out;
    std::string old_text = buffers->old_text->line_content(text::LineNo(old_line)).to_string();
    std::string new_text = buffers->new_text->line_content(text::LineNo(new_line)).to_string();
    for (const diff::Change& c : diff::char_diff::diff_chars(old_text, new_text)) {
        // Only ranges with characters on this pane's side are kept, as start and end with the end
        // excluded. For "cat" turned into "cart", the new side gets (2, 3) and the old side
        // nothing.
        if (c.kind == diff::DiffOp::Equal || len_on(c, diff.side) == 0)
            continue;
        out.emplace_back(start_on(c, diff.side), start_on(c, diff.side) + len_on(c, diff.side));
    }
    return out;
}

DiffRow diff_row(const app::EditorApp& editor, const app::EditorPane& pane, const PaneDiff& diff, std::size_t line,
                 std::size_t segment) {
    const auto& theme = editor.theme;
    DiffRow row;
    row.marker_color = ui::to_gui(theme.muted);
    auto kind = line_kind(diff, line);
    // An unchanged row keeps only the muted marker colour set above, with no tint, mark or
    // character ranges.
    if (!kind || *kind == diff::DiffOp::Equal)
        return row;
    const bool deleted = *kind == diff::DiffOp::Delete;
    const gui::Color tone = ui::to_gui(deleted ? theme.danger : theme.ok);
    row.background = tone.with_alpha(0.15f);
    row.marker = deleted ? "-" : "+";
    row.marker_color = tone;
    // A hunk's first line shows the revert arrow in place of its plus or minus; if the line is
    // drawn in several segments, only the first carries it.
    if (segment == 0 && hunk_starts_at(diff, line)) {
        row.marker = "\u21b6";
        row.revert_mark = true;
    }
    // The ranges count from the start of the whole line, not of this segment, and every segment of
    // the line gets the same list.
    row.changed = changed_characters(editor, pane, diff, line);
    row.changed_background =
        (diff.side == compare::DiffSide::Old ? ui::to_gui(theme.danger) : ui::to_gui(theme.ok)).with_alpha(0.4f);
    return row;
}

} // namespace editor::render
