// Folds after every update: each pane's collapsed folds follow its text, never hide the caret, and the
// drawing reads the header lines and hidden ranges mirrored onto the pane.

#include "app/keys/input.hpp"

#include <editor/app/editor_app.hpp>

#include <algorithm>

namespace editor::app {

namespace {

void settle_pane_folds(EditorPane& pane, const text::TextBuffer& buffer, std::size_t indent_width) {
    modes::Folds& folds = pane.fold_state;
    folds.sync(buffer, indent_width);
    if (!folds.collapsed().empty()) {
        // Opening folds rebuilds the ranges at once; no second sync (and no whole-text scan) is needed.
        if (auto caret = buffer.position_at(std::min(pane.caret(), text::CharOffset(buffer.len_chars()))))
            folds.reveal(caret->line.value);
        if (auto range = folds.hidden_at(pane.scroll_line)) {
            pane.scroll_line = range->first == 0 ? 0 : range->first - 1;
            pane.wrap_row = 0;
        }
    }
    pane.folds = folds.header_lines();
    pane.hidden_lines.clear();
    for (const auto& range : folds.hidden())
        pane.hidden_lines.emplace_back(range.first, range.last);
}

} // namespace

void EditorApp::settle_folds() {
    for (auto& entry : tabs.entries_mut())
        entry.item.panes.for_each_mut([&](EditorPane& pane) {
            auto found = documents.find(pane.document);
            if (found == documents.end() || !found->second.is_loaded() || found->second.text() == nullptr)
                return;
            settle_pane_folds(pane, found->second.text()->buffer(), indent_width);
        });
}

Task toggle_fold_at(EditorApp& app, std::size_t line, PaneId pane_id) {
    EditorPane* pane = app.find_pane_mut(pane_id);
    if (pane == nullptr)
        return Task::none();
    auto found = app.documents.find(pane->document);
    if (found == app.documents.end() || found->second.text() == nullptr)
        return Task::none();
    const text::TextBuffer& buffer = found->second.text()->buffer();
    if (line >= buffer.len_lines())
        return Task::none();
    modes::Folds& folds = pane->fold_state;
    folds.sync(buffer, app.indent_width, true);
    if (!folds.toggle_at(buffer, line))
        return Task::none();
    // A caret inside the body just folded away stands on the header instead.
    if (auto caret = buffer.position_at(std::min(pane->caret(), text::CharOffset(buffer.len_chars()))))
        if (auto hidden = folds.hidden_at(caret->line.value)) {
            const std::size_t header = hidden->first == 0 ? 0 : hidden->first - 1;
            const text::CharOffset start = buffer.line_extent(text::LineNo(header)).start;
            pane->selection = buffer.selection(start, start).value_or(pane->selection);
        }
    app.settle_folds();
    return Task::none();
}

} // namespace editor::app
