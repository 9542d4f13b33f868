// Asking the syntax workers for what the active tab shows, and collecting their results.

#include <editor/app/editor_app.hpp>

#include <text/context/ranges.hpp>
#include <text/context/syntax_state.hpp>

#include <algorithm>
#include <tuple>

namespace editor::app {

namespace {

// Asks for syntax results covering what the active tab shows and picks up those that are ready.
// Each text pane adds a Region with its visible lines and caret; sorting puts regions of the same
// document side by side, because document is the first field compared, and each such run becomes a
// single request. syntax_pending looks more widely, at every open document rather than just the
// visible ones.
struct Region {
    DocumentId document = 0;
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t caret = 0;
    auto operator<=>(const Region&) const = default;
};

// An override wins over the document's own language: a forced choice is returned as it is, and
// plain text gives null, meaning no language.
const text::lang::Language* effective_language(const DocumentState& doc) {
    if (const auto* forced = std::get_if<syntax_choice::Forced>(&doc.syntax_override))
        return forced->language;
    if (std::holds_alternative<syntax_choice::Plain>(doc.syntax_override))
        return nullptr;
    return doc.language;
}

} // namespace

// Returns true if the poll reported a change for at least one document. Host tabs have no panes to
// ask for.
bool EditorApp::sync_syntax() {
    if (tabs.empty() || active_is_host_tab())
        return false;
    std::vector<Region> regions;
    const EditorTab& tab = active_tab();
    for (PaneId id : tab.pane_ids()) {
        const EditorPane& pane = *tab.panes.find(id);
        auto doc = documents.find(pane.document);
        if (doc == documents.end() || !doc->second.text())
            continue;
        // Without soft wrap every visible row is one line; folded lines are asked for too, which
        // only widens the request.
        regions.push_back(
            Region{pane.document, pane.scroll_line, pane.scroll_line + pane.visible_lines, pane.caret().value});
    }
    std::ranges::sort(regions);
    bool changed = false;
    for (auto it = regions.begin(); it != regions.end();) {
        DocumentId id = it->document;
        auto end = std::find_if(it, regions.end(), [&](const Region& r) { return r.document != id; });
        DocumentState& doc = documents.at(id);
        text::TextDocument* text = doc.text();
        if (text) {
            text::context::select_language(*text, effective_language(doc));
            const text::TextBuffer& buffer = text->buffer();
            std::size_t last = buffer.len_lines() - 1;
            text::context::ScalarRanges ranges;
            for (auto r = it; r != end; ++r) {
                std::size_t first = std::min(r->first, last);
                std::size_t final_line = std::max(std::min(r->end, last), first);
                auto extent_start = buffer.line_extent(text::LineNo(first));
                auto extent_end = buffer.line_extent(text::LineNo(final_line));
                ranges.push_back({extent_start.start.value, extent_end.end.value});
                std::size_t caret = std::min(r->caret, buffer.len_chars());
                // The caret may be scrolled out of view, so its character is requested separately;
                // at the end of the text this range is empty.
                ranges.push_back({caret, std::min(caret + 1, buffer.len_chars())});
            }
            ranges = text::context::normalize_ranges(ranges, buffer.len_chars());
            syntax_service->request(text->buffer(), ranges);
            // The poll stands left of the || so that it runs for every document, even after an
            // earlier one has changed.
            changed = syntax_service->poll(text->buffer()) || changed;
        }
        it = end;
    }
    return changed;
}

// A document without syntax state counts as not pending, as does one without text.
bool EditorApp::syntax_pending() const {
    for (const auto& [id, doc] : documents)
        if (const auto* text = doc.text())
            if (const auto* state = text::context::SyntaxState::of(text->buffer()))
                if (state->status().kind == text::context::SyntaxStatus::Kind::Pending)
                    return true;
    return false;
}

} // namespace editor::app
