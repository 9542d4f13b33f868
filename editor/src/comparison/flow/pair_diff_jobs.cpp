// The diffs of the diff pane pairs kept up to date off the interface thread: after each message, a pair in
// the active tab whose texts changed gets a job that diffs again what the edit touched; its answer comes back
// as a message and is drawn from then on.

#include "comparison/flow/flow.hpp"

#include <editor/comparison/diff/pair_diff.hpp>

#include <text/text_buffer.hpp>

namespace editor::app {
namespace {

struct PanePair {
    DocumentId old_document = 0;
    DocumentId new_document = 0;
    const text::TextBuffer* old_text = nullptr;
    const text::TextBuffer* new_text = nullptr;
};

const text::TextBuffer* text_buffer_of(const EditorApp& app, DocumentId id) {
    auto found = app.documents.find(id);
    if (found == app.documents.end() || !found->second.text())
        return nullptr;
    return &found->second.text()->buffer();
}

// The pair a pane belongs to, as the renderer finds it: the partner in any tab, both documents text.
std::optional<PanePair> pair_of(const EditorApp& app, const EditorPane& pane) {
    if (!pane.compare_role)
        return std::nullopt;
    const EditorPane* partner = nullptr;
    for (const auto& entry : app.tabs.entries())
        if ((partner = entry.item.panes.find(pane.compare_role->partner)))
            break;
    if (!partner)
        return std::nullopt;
    const EditorPane& old_pane = pane.compare_role->old_side ? pane : *partner;
    const EditorPane& new_pane = pane.compare_role->old_side ? *partner : pane;
    PanePair out{old_pane.document, new_pane.document, text_buffer_of(app, old_pane.document),
                 text_buffer_of(app, new_pane.document)};
    if (!out.old_text || !out.new_text)
        return std::nullopt;
    return out;
}

template <typename Visit> void for_each_pair(const EditorApp& app, bool active_only, Visit&& visit) {
    const auto& entries = app.tabs.entries();
    for (std::size_t t = 0; t < entries.size(); ++t) {
        if (active_only && t != app.tabs.active())
            continue;
        for (PaneId id : entries[t].item.pane_ids())
            if (const EditorPane* pane = entries[t].item.panes.find(id))
                if (auto pair = pair_of(app, *pane))
                    visit(*pair);
    }
}

} // namespace

Task refresh_pair_diffs(EditorApp& app) {
    std::vector<std::pair<const void*, const void*>> live;
    for_each_pair(app, false, [&](const PanePair& pair) { live.emplace_back(pair.old_text, pair.new_text); });
    app.diff_memo.keep_only(live);
    if (app.tabs.empty() || app.active_is_host_tab())
        return Task::none();
    std::vector<Task> jobs;
    for_each_pair(app, true, [&](const PanePair& pair) {
        auto job = app.diff_memo.start_job(*pair.old_text, *pair.new_text);
        if (!job)
            return;
        compare_msg::PairDiffed answer{pair.old_document, pair.new_document, pair.old_text, pair.new_text, nullptr};
        jobs.push_back(gui::blocking(
            [job = std::move(*job), answer]() mutable {
                answer.result = compare::diff_pair(job.old_text, job.new_text, job.base.get());
                return answer;
            },
            [](compare_msg::PairDiffed done) -> Message { return msg::Comparison{std::move(done)}; }));
    });
    return Task::batch(std::move(jobs));
}

void pair_diffed(EditorApp& app, compare_msg::PairDiffed answer) {
    const text::TextBuffer* old_text = text_buffer_of(app, answer.old_document);
    const text::TextBuffer* new_text = text_buffer_of(app, answer.new_document);
    if (old_text != answer.old_key || new_text != answer.new_key) {
        app.diff_memo.abandon(answer.old_key, answer.new_key);
        return;
    }
    app.diff_memo.finish(*old_text, *new_text, std::move(answer.result));
}

void settle_pair_diff(EditorApp& app, const EditorPane& pane) {
    if (auto pair = pair_of(app, pane))
        app.diff_memo.settle(*pair->old_text, *pair->new_text);
}

} // namespace editor::app
