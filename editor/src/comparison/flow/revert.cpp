// Reverting the change under the caret of a diff pane: into the buffer, or out of the git index for the
// staged pair of ":gdiff staged".

#include "comparison/flow/flow.hpp"

#include <editor/comparison/repository/git_file.hpp>
#include <editor/comparison/diff/hunk.hpp>
#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

namespace editor::app {
namespace {

// The count comes from compare::revert_lines; 1 gives "1 line" and 3 gives "3 lines".
std::string lines_text(std::size_t n) {
    return n == 1 ? "1 line" : fmt::format("{} lines", n);
}

// Runs on a worker: git may take long and must not stop the window.
compare_msg::StagedReverted unstage(std::string path, std::string snapshot, std::string content, PaneId index_pane,
                                    std::size_t caret, std::string done) {
    // `written` stays empty until the index write has gone through, and staged_reverted takes an
    // empty one to mean that nothing changed. Each early return therefore needs only a status;
    // `attention` marks the refusals, while git's own errors leave it false and show as failures.
    compare_msg::StagedReverted out{index_pane, caret, std::nullopt, {}, false};
    auto current = compare::git::file_bytes(path, true);
    if (!current) {
        out.status = current.error().message();
        return out;
    }
    if (!core::utf8::is_valid(*current)) {
        out.status = "revert: the index copy of this file is not UTF-8 text, so it is left as it is";
        out.attention = true;
        return out;
    }
    // `content` was worked out from `snapshot`, so writing it over an index that has moved on
    // would drop whatever was staged in the meantime.
    if (*current != snapshot) {
        out.status = "revert: the index changed since this diff opened \u2014 reopen :gdiff staged";
        out.attention = true;
        return out;
    }
    if (auto written = compare::git::write_index(path, content); !written) {
        out.status = written.error().message();
        return out;
    }
    out.written = std::move(content);
    out.status = std::move(done);
    return out;
}

} // namespace

Task revert_hunk(EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab() || !app.active_document().text())
        return Task::none();
    const EditorPane& focused = app.active_pane();
    if (!focused.compare_role) {
        app.set_status(Status::attention("revert: not a diff pane"));
        return Task::none();
    }
    // The hunk's line ranges are applied to the live buffers below, so the pair is settled on its
    // current texts before the diff is read.
    settle_pair_diff(app, focused);
    auto diff = render::diff_for_pane(app, focused);
    if (!diff)
        return Task::none();
    const text::TextBuffer& own = app.active_document().text()->buffer();
    auto caret = own.position_at(focused.caret());
    std::size_t c = caret ? caret->line.value : 0;
    const diff::Hunk* hunk = compare::hunk_at(diff->pair->hunks, diff->side, c);
    if (!hunk) {
        app.set_status(Status::attention("revert: the caret is not on a change (]c / [c to reach one)"));
        return Task::none();
    }
    EditorTab& tab = app.active_tab_mut();
    // The change is always undone on the new side, even when the caret is in the old pane, so both
    // panes are worked out from the focused one's role and its partner.
    PaneId new_id = focused.compare_role->old_side ? focused.compare_role->partner : focused.id;
    PaneId old_id = focused.compare_role->old_side ? focused.id : focused.compare_role->partner;
    const EditorPane* new_pane = tab.panes.find(new_id);
    const EditorPane* old_pane = tab.panes.find(old_id);
    if (!new_pane || !old_pane)
        return Task::none();
    DocumentState& new_doc = app.documents.at(new_pane->document);
    const DocumentState& old_doc = app.documents.at(old_pane->document);
    const text::TextBuffer& new_buffer = new_doc.text()->buffer();
    const text::TextBuffer& old_buffer = old_doc.text()->buffer();
    // `b_start` and `b_len` count lines of the new text, `a_start` and `a_len` lines of the old
    // one; each range must be turned into characters with its own buffer.
    compare::CharSpan replaced = compare::span_chars(new_buffer, hunk->b_start, hunk->b_len);
    std::size_t n = compare::revert_lines(*hunk);

    if (focused.compare_role->kind != compare::DiffKind::Staged) {
        // Tested on the new side's document, not the focused one, since the caret may be in the
        // old pane.
        if (new_doc.read_only) {
            app.set_status(Status::attention("revert: the side this would change is read-only"));
            return Task::none();
        }
        std::string restored =
            compare::span_text(old_buffer, compare::span_chars(old_buffer, hunk->a_start, hunk->a_len));
        // The focus moves before the context is taken, because the edit and the caret go through
        // `ctx` and have to land in the new side's pane.
        tab.focused = new_id;
        modes::EditContext ctx = app.context();
        // The revert is one undo step of its own, apart from any typing run still open.
        if (ctx.doc().undo_group_open())
            ctx.doc().end_undo_group();
        ctx.doc().begin_undo_group();
        auto applied = ctx.doc().replace(text::CharRange::ordered(replaced.start, replaced.end), restored);
        // Closed before the result is looked at, so a failed edit does not leave an undo group
        // open.
        ctx.doc().end_undo_group();
        if (!applied) {
            app.set_status(Status::failure("revert: edit did not apply"));
            return Task::none();
        }
        modes::vim::set_caret(ctx, replaced.start);
        app.set_status(Status::neutral(fmt::format("reverted {} at {} (undo to keep them)", lines_text(n), c + 1)));
        return Task::none();
    }

    if (!new_doc.revision_view) {
        app.set_status(Status::failure("the index side of :gdiff staged is a snapshot"));
        return Task::none();
    }
    // The worker gets strings of its own: the buffers belong to the interface thread and may be
    // edited or closed while git runs.
    std::string path = new_doc.revision_view->path;
    std::string snapshot = new_buffer.text().to_string();
    // This is the whole index text with the one hunk put back, not just the hunk, as unstage
    // writes the file's full content.
    std::string content = compare::reverted_text(*hunk, old_buffer, new_buffer);
    std::string done = fmt::format("unstaged {} at {}", lines_text(n), c + 1);
    std::size_t caret_at = replaced.start.value;
    return gui::blocking(
        [path = std::move(path), snapshot = std::move(snapshot), content = std::move(content), new_id, caret_at,
         done = std::move(done)]() mutable {
            return unstage(std::move(path), std::move(snapshot), std::move(content), new_id, caret_at, std::move(done));
        },
        [](compare_msg::StagedReverted outcome) -> Message { return msg::Comparison{std::move(outcome)}; });
}

// Takes the worker's answer back on the interface thread. The status is shown even when the pane
// has been closed since; by then the index is already written, and just the display update is
// skipped.
void staged_reverted(EditorApp& app, compare_msg::StagedReverted outcome) {
    app.set_status(outcome.written     ? Status::neutral(outcome.status)
                   : outcome.attention ? Status::attention(outcome.status)
                                       : Status::failure(outcome.status));
    if (!outcome.written)
        return;
    auto index = app.tab_index_of_pane(outcome.index_pane);
    if (!index)
        return;
    EditorTab& tab = app.tabs.entries_mut()[*index].item;
    EditorPane* pane = tab.panes.find_mut(outcome.index_pane);
    DocumentState& doc = app.documents.at(pane->document);
    // The pane now holds what was written, so the next revert from it takes this text as its
    // snapshot. The saved revision follows, so the new content does not count as an unsaved edit.
    doc.content = display_document(*outcome.written);
    doc.saved_revision = doc.revision();
    tab.focused = pane->id;
    const text::TextBuffer& buffer = doc.text()->buffer();
    // The offset was taken before the revert and the text may have become shorter: offset 120 in a
    // text that now has 100 characters becomes 100.
    text::CharOffset caret(std::min(outcome.caret, buffer.len_chars()));
    if (auto selection = buffer.selection(caret, caret))
        pane->selection = *selection;
}

} // namespace editor::app
