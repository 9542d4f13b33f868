/*
 * Keeps a line diff for each pair of buffers and updates it from the previous one where it can.
 * `start_job` hands out what `diff_pair` needs, and `finish` takes the new state back; `settle`
 * does the same work in one call. An entry holds `latest`, the newest state accepted, and `drawn`,
 * the one `get` returns, which may lag behind the text. Entries are keyed by buffer address, so
 * `keep_only` has to drop a pair before its address can belong to another buffer.
 */
#include <editor/comparison/diff/line_diff.hpp>
#include <editor/comparison/diff/pair_diff.hpp>

#include <text/text_buffer.hpp>

#include <algorithm>
#include <utility>

namespace editor::compare {
namespace {

std::shared_ptr<const PairDiff> pair_diff_of(diff::Rediff made) {
    auto out = std::make_shared<PairDiff>();
    // The hunks are computed first because the next line moves the diff away.
    out->hunks = made.diff.hunks(0);
    out->diff = std::move(made.diff);
    out->whole = made.whole;
    out->trace = std::move(made.trace);
    return out;
}

// An unchanged rope shares the existing side instead of copying it, and the empty edit tells
// `rediff` that nothing changed there.
std::shared_ptr<const SideLines> follow_side(const std::shared_ptr<const SideLines>& side, const text::Rope& text,
                                             std::optional<diff::LineEdit>* edit) {
    if (side->text().same_tree(text)) {
        *edit = std::nullopt;
        return side;
    }
    return std::make_shared<const SideLines>(side->follow(text, edit));
}

} // namespace

// Without a base, both sides are read whole. With one, the line edits are relative to the base's
// sides, so its diff and trace must belong to those same sides.
std::shared_ptr<const PairState> diff_pair(const text::Rope& old_text, const text::Rope& new_text,
                                           const PairState* base) {
    auto state = std::make_shared<PairState>();
    if (!base) {
        state->old_side = std::make_shared<const SideLines>(SideLines::read(old_text));
        state->new_side = std::make_shared<const SideLines>(SideLines::read(new_text));
        state->diff = pair_diff_of(diff::diff_traced(state->old_side->lines(), state->new_side->lines()));
        return state;
    }
    std::optional<diff::LineEdit> old_edit, new_edit;
    state->old_side = follow_side(base->old_side, old_text, &old_edit);
    state->new_side = follow_side(base->new_side, new_text, &new_edit);
    state->diff = pair_diff_of(diff::rediff(base->diff->diff, base->diff->trace, state->old_side->lines(),
                                            state->new_side->lines(), old_edit, new_edit));
    return state;
}

DiffMemo::Entry* DiffMemo::find(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& e) { return e.old_key == &old_text && e.new_key == &new_text; });
    return found == entries_.end() ? nullptr : &*found;
}

DiffMemo::Entry& DiffMemo::entry(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    if (Entry* found = find(old_text, new_text))
        return *found;
    entries_.push_back(Entry{&old_text, &new_text, nullptr, nullptr, false});
    return entries_.back();
}

// Starts no diff and returns null until a first state exists. `drawn` is replaced only when it no
// longer fits the texts and `latest` does, so one outdated diff is not swapped for another.
std::shared_ptr<const PairDiff> DiffMemo::get(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    Entry* e = find(old_text, new_text);
    if (!e || !e->latest)
        return nullptr;
    if (!e->drawn ||
        (!e->drawn->holds(old_text.text(), new_text.text()) && e->latest->holds(old_text.text(), new_text.text())))
        e->drawn = e->latest;
    return e->drawn->diff;
}

// Looks at `drawn` alone: a fitting `latest` that has not been adopted yet does not count.
bool DiffMemo::current(const text::TextBuffer& old_text, const text::TextBuffer& new_text) const {
    return std::ranges::any_of(entries_, [&](const Entry& e) {
        return e.old_key == &old_text && e.new_key == &new_text && e.drawn &&
               e.drawn->holds(old_text.text(), new_text.text());
    });
}

// Leaves `running` as it is, so a job may still be under way; `finish` then drops its result if
// the state made here still fits.
std::shared_ptr<const PairDiff> DiffMemo::settle(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    Entry& e = entry(old_text, new_text);
    if (!e.latest || !e.latest->holds(old_text.text(), new_text.text()))
        e.latest = diff_pair(old_text.text(), new_text.text(), e.latest.get());
    e.drawn = e.latest;
    return e.drawn->diff;
}

// Allows one job per pair at a time. `running` stays set until `finish` or `abandon` clears it,
// and until then the pair gets no further job. The Job holds the ropes as they are now, so later
// edits show up as a mismatch in `holds`.
std::optional<DiffMemo::Job> DiffMemo::start_job(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    Entry& e = entry(old_text, new_text);
    if (e.running)
        return std::nullopt;
    if (e.latest && e.latest->holds(old_text.text(), new_text.text())) {
        e.drawn = e.latest;
        return std::nullopt;
    }
    e.running = true;
    return Job{e.latest, old_text.text(), new_text.text()};
}

void DiffMemo::finish(const text::TextBuffer& old_text, const text::TextBuffer& new_text,
                      std::shared_ptr<const PairState> result) {
    Entry* e = find(old_text, new_text);
    if (!e)
        return;
    e->running = false;
    // An empty result only ends the job. A result is also dropped when `latest` already fits the
    // current texts, since it could be the older of the two.
    if (!result || (e->latest && e->latest->holds(old_text.text(), new_text.text())))
        return;
    e->latest = std::move(result);
    // The first diff of a pair is drawn even when the texts were edited while it was made: the next job
    // brings it up to date, as after any edit.
    if (!e->drawn || e->latest->holds(old_text.text(), new_text.text()))
        e->drawn = e->latest;
}

// Compares addresses without following them, so it also works once the buffers are gone.
void DiffMemo::abandon(const void* old_key, const void* new_key) {
    for (Entry& e : entries_)
        if (e.old_key == old_key && e.new_key == new_key)
            e.running = false;
}

void DiffMemo::keep_only(const std::vector<std::pair<const void*, const void*>>& pairs) {
    std::erase_if(entries_, [&](const Entry& e) {
        return std::find(pairs.begin(), pairs.end(), std::pair{e.old_key, e.new_key}) == pairs.end();
    });
}

} // namespace editor::compare
