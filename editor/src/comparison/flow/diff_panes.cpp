// Diff pane pairs: opening a changed file of the comparison, keeping the partner aligned and jumping
// between changes.

#include "comparison/flow/flow.hpp"

#include <editor/comparison/diff/hunk.hpp>
#include <editor/settings/preferences.hpp>
#include <editor/modes/vim.hpp>

#include <core/fatal.hpp>
#include <core/utf8.hpp>

#include <text/codec.hpp>

#include <fmt/format.h>

namespace editor::app {
namespace {

// The first lines of a text, for language detection.
std::vector<std::string> head_lines(std::string_view text, std::size_t count) {
    // A newline at the very end adds no empty line, but empty lines in between are kept:
    // "a\n\nb\n" gives "a", "" and "b". When find returns npos, substr takes the rest of the text,
    // and the loop then ends.
    std::vector<std::string> out;
    while (!text.empty() && out.size() < count) {
        std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// Points into the side, so the result is valid only as long as the side is. Null means the side
// has no content or its content is not text; the callers here show an empty text for it.
const std::string* side_text(const comparison::scan::Side& side) {
    if (auto* content = std::get_if<comparison::scan::side::Content>(&side))
        if (auto* text = std::get_if<comparison::scan::body::Text>(&content->body))
            return &text->text;
    return nullptr;
}

// The document the scan matched is tried first. It may have been closed since, or the file opened
// only after the scan, so the open documents are then searched by path. Both the canonical path
// and the path as opened are compared, because a file can be reached under more than one name.
std::optional<DocumentId> open_document_for(const EditorApp& app, const compare::ChangedFile& file) {
    if (file.live && app.documents.contains(file.live->document))
        return file.live->document;
    for (const auto& [id, doc] : app.documents)
        if ((doc.canonical_path && same_path(*doc.canonical_path, file.absolute.path)) ||
            (doc.path && same_path(*doc.path, file.absolute.path)))
            return id;
    return std::nullopt;
}

// Both installers end here. A source turns the document into a revision view, which live_buffers
// leaves out and open_gdiff takes its path from; the baseline of a comparison is installed without
// one.
DocumentId install_view(EditorApp& app, text::TextDocument text, const text::lang::Language* language,
                        std::optional<RevisionView> source) {
    auto [id, selection] = app.install_document(
        io::LoadedDocument{std::move(text), std::nullopt, std::nullopt, io::load::Loaded{}, std::nullopt});
    DocumentState& doc = app.documents.at(id);
    doc.read_only = true;
    doc.language = language;
    doc.revision_view = std::move(source);
    return id;
}

} // namespace

// For text that is already decoded, such as the bodies a scan returns. Raw bytes from git go
// through install_revision, which decodes them first.
DocumentId install_snapshot(EditorApp& app, std::string_view text, const text::lang::Language* language,
                            std::optional<RevisionView> source) {
    return install_view(app, display_document(text), language, std::move(source));
}

DocumentId install_revision(EditorApp& app, std::string bytes, const text::lang::Language* language,
                            RevisionView source) {
    return install_view(app, text::TextDocument::from_decoded(text::codec::decode(std::move(bytes))), language,
                        std::move(source));
}

// Builds a pane without placing it in a tab. Each call takes exactly one id from next_pane_id, and
// callers rely on that to work out the partner's id in advance. The document must already be
// installed and hold text; anything else ends the program.
EditorPane EditorApp::diff_pane(DocumentId document, std::size_t first_line, float scroll_x, std::size_t visible,
                                CompareRole role) {
    auto found = documents.find(document);
    if (found == documents.end())
        core::fatal("no entry found for key");
    if (!found->second.text())
        core::fatal("text-only path reached for a byte document");
    EditorPane pane;
    pane.id = next_pane_id++;
    pane.document = document;
    pane.scroll_line = first_line;
    pane.scroll_x = scroll_x;
    pane.visible_lines = visible;
    pane.compare_role = role;
    return pane;
}

void push_diff_tab(EditorApp& app, EditorPane new_pane, EditorPane old_pane, std::string title) {
    // Recorded before the push, because the new tab becomes the active one. git_diff_cycle uses
    // the pair to go back to the same tab and pane.
    if (!app.tabs.empty())
        if (auto id = app.active_tab_id())
            app.return_point = std::pair(*id, app.active_pane().id);
    // Both ids are read first because the panes are moved from below.
    PaneId root = new_pane.id;
    PaneId right = old_pane.id;
    EditorTab tab{ui::panel::PaneNode<EditorPane>(std::move(new_pane), root), std::move(title), root, true};
    std::optional<std::pair<EditorPane, PaneId>> leaf{std::pair(std::move(old_pane), right)};
    tab.panes.split_leaf(root, ui::panel::SplitAxis::LeftRight, leaf);
    app.tabs.push_in_group(std::move(tab), std::nullopt);
}

// Opens the selected file as a pair in a new tab: the live document on the left, a snapshot of the
// baseline on the right. Every check that can refuse comes before the first install, so a refusal
// leaves no stray document behind.
void open_compare_diff(EditorApp& app) {
    if (!app.comparison)
        return;
    const compare::ChangedFile* selected = app.comparison->selected();
    if (!selected)
        return;
    // Copied so that nothing below depends on the session's list staying as it is.
    compare::ChangedFile file = *selected;
    if (app.refuse_external_write(file.absolute.path))
        return;
    std::string caption = app.comparison->label();
    std::string shown_path = core::utf8::to_lossy(file.path.path);
    // The baseline is checked first, so when both sides are refused the message names the
    // baseline.
    for (auto [side, name] : {std::pair(&file.old_side, "baseline"), std::pair(&file.new_side, "current")})
        if (auto refusal = compare::refusal(*side)) {
            app.set_status(Status::failure(fmt::format("{}: the {} side is {}", shown_path, name, *refusal)));
            return;
        }
    const std::string* old_text = side_text(file.old_side);
    const std::string* new_text = side_text(file.new_side);
    // Detection sees at most 200 lines of the current side. When that side has no text, only the
    // path is left to go by.
    const auto* language =
        detect_language(file.path.path, head_lines(new_text ? *new_text : "", 200), app.syntax_rules);

    auto live = open_document_for(app, file);
    bool pending = false;
    if (live && app.documents.at(*live).is_bytes()) {
        app.set_status(
            Status::failure(fmt::format("{} is open as a byte buffer", core::utf8::to_lossy(file.absolute.path))));
        return;
    }
    // A file that is not open gets a placeholder, so that the pane has a document id to refer to.
    // Its contents are read once the tab is in place.
    if (!live) {
        live = app.install_document(io::LoadedDocument::pending(file.absolute.path)).first;
        pending = true;
    }
    // A side without text becomes an empty snapshot, so a file the baseline does not have is
    // compared with nothing.
    DocumentId snapshot = install_snapshot(app, old_text ? *old_text : "", language, std::nullopt);

    // With no text pane to copy the height from, 40 lines serve as a first value until
    // recompute_visible_lines runs at the end.
    std::size_t visible = app.tabs.empty() || app.active_is_host_tab() ? 40 : app.active_pane().visible_lines;
    // Each pane must name the other before both exist, so the ids are worked out in advance. If
    // next_pane_id is 7, current becomes 7 with partner 8, and baseline becomes 8 with partner 7.
    // Nothing may take a pane id between these lines.
    PaneId p = app.next_pane_id;
    EditorPane current = app.diff_pane(*live, 0, 0, visible, CompareRole{p + 1, false, compare::DiffKind::Comparison});
    EditorPane baseline = app.diff_pane(snapshot, 0, 0, visible, CompareRole{p, true, compare::DiffKind::Comparison});
    std::string name = file_name_text(file.path.path).value_or(shown_path);
    // follow_comparison_tabs finds the caption again by the last " [" and the closing "]", so the
    // form of the title must change in both places together.
    push_diff_tab(app, std::move(current), std::move(baseline), fmt::format("{} [{}]", name, caption));
    if (pending)
        app.queue_file_read(file.absolute.path, io::read_purpose::LoadDocument{file.absolute.path, *live, false});
    config::recompute_visible_lines(app);
}

// Works in two passes. The first goes through the tabs, renames them and only notes the baseline
// panes; the second installs and drops documents, which is kept out of the walk over the panes.
void follow_comparison_tabs(EditorApp& app) {
    if (!app.comparison)
        return;
    const std::string caption = app.comparison->label();
    struct Stale {
        PaneId pane;
        DocumentId snapshot;
        DocumentId live;
    };
    std::vector<Stale> stale;
    for (auto& entry : app.tabs.entries_mut()) {
        bool comparing = false;
        entry.item.panes.for_each_mut([&](EditorPane& pane) {
            if (!pane.compare_role || pane.compare_role->kind != compare::DiffKind::Comparison)
                return;
            comparing = true;
            // Only the baseline pane is noted, together with the document of its partner. If the
            // partner is gone there is no pair left to bring up to date.
            if (pane.compare_role->old_side)
                if (const EditorPane* live = app.find_pane(pane.compare_role->partner))
                    stale.push_back({pane.id, pane.document, live->document});
        });
        std::string& title = entry.item.title;
        // Only the last bracket is replaced: "a [1].txt [old]" becomes "a [1].txt [new]". A title
        // without the bracketed ending stays as it is.
        if (std::size_t open = title.rfind(" ["); comparing && open != std::string::npos && title.ends_with(']'))
            title = fmt::format("{} [{}]", title.substr(0, open), caption);
    }
    for (const Stale& pair : stale) {
        // The ids are looked up again for each pair, as an earlier round may have dropped a
        // document.
        auto live = app.documents.find(pair.live);
        auto snapshot = app.documents.find(pair.snapshot);
        if (live == app.documents.end() || snapshot == app.documents.end() || !live->second.text())
            continue;
        // A file the new commit holds as it stands is no longer listed: its baseline is the text itself.
        std::string text = live->second.text()->buffer().text().to_string();
        for (const compare::ChangedFile& file : app.comparison->files()) {
            // The same test as in open_document_for: the document the scan matched, or else either
            // of its paths.
            const bool same =
                (file.live && file.live->document == pair.live) ||
                (live->second.canonical_path && same_path(*live->second.canonical_path, file.absolute.path)) ||
                (live->second.path && same_path(*live->second.path, file.absolute.path));
            if (!same)
                continue;
            // A side that cannot be shown empties the baseline here, whereas open_compare_diff
            // refuses to open such a file. The tab is already open and stays.
            if (compare::refusal(file.old_side))
                text.clear();
            else if (const std::string* old_text = side_text(file.old_side))
                text = *old_text;
            else
                text.clear();
            break;
        }
        // The language is read from the old snapshot before the new document is added. Adding may
        // invalidate both iterators, so the lines after this use only the ids.
        DocumentId fresh = install_snapshot(app, text, snapshot->second.language, std::nullopt);
        if (EditorPane* pane = app.find_pane_mut(pair.pane))
            pane->document = fresh;
        // Comes after the pane was given its new document, since until then the pane still shows
        // the old snapshot.
        app.drop_if_orphaned(pair.snapshot);
    }
}

// The focused pane leads and its partner follows. Without a diff for the pair there is no mapping
// between the lines, and the partner stays where it is.
void EditorApp::sync_diff_scroll() {
    if (tabs.empty() || active_is_host_tab())
        return;
    const EditorPane& focused = active_pane();
    if (!focused.compare_role)
        return;
    auto diff = render::diff_for_pane(*this, focused);
    if (!diff)
        return;
    // The same line number would drift apart after the first insertion or deletion, so the line is
    // mapped through the diff to its counterpart on the other side.
    std::size_t line = compare::partner_line(diff->pair->diff, diff->side, focused.scroll_line);
    float offset = focused.smooth_offset;
    PaneId partner = focused.compare_role->partner;
    if (EditorPane* other = find_pane_mut(partner)) {
        other->scroll_line = line;
        // A wrapped row of one side means nothing on the other, where the line may wrap
        // differently, so the partner starts at the line's first row.
        other->wrap_row = 0;
        other->smooth_offset = offset;
    }
}

void jump_to_hunk(EditorApp& app, bool forward) {
    if (app.tabs.empty() || app.active_is_host_tab() || !app.active_document().text())
        return;
    // The diffs are normally refreshed by jobs and may lag behind the text. Without this the jump
    // could go to a line of an earlier state.
    settle_pair_diff(app, app.active_pane());
    auto diff = render::diff_for_pane(app, app.active_pane());
    if (!diff)
        return;
    modes::EditContext ctx = app.context();
    std::size_t caret_line = ctx.line_of(ctx.caret());
    auto target = compare::jump_target(diff->pair->diff, diff->side, caret_line, forward);
    if (!target)
        return;
    auto offset = ctx.buffer().offset_at(text::LineNo(*target), 0);
    if (!offset)
        return;
    modes::vim::set_caret(ctx, *offset);
    // The order matters: auto_scroll first moves the focused pane to the caret, then the partner
    // is aligned to that new position.
    app.auto_scroll();
    app.sync_diff_scroll();
}

} // namespace editor::app
