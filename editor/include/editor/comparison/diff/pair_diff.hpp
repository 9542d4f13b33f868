#pragma once

// The line diff of a pair of diff panes. Drawing a frame or handling a key asks for it many times, and a
// large pair takes long to diff, so it is kept with the lines it was made from. A newly shown pair is diffed
// by a job off the window's thread, and is drawn undiffed until the answer comes; after an edit only the
// stretch the edit touched is diffed again, by a job too, while the last diff stays drawn.

#include <diff/diff.hpp>

#include <editor/comparison/diff/side_lines.hpp>

#include <text/rope.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace text {
class TextBuffer;
}

namespace editor::compare {

struct PairDiff {
    diff::Diff diff;
    std::vector<diff::Hunk> hunks;                // with no context lines: one stretch of adjacent changes each
    bool whole = true;                            // diffed from scratch rather than from an earlier diff of the pair
    std::shared_ptr<const diff::DiffTrace> trace; // how it was made, for the next diff of the pair
};

// The diff of two texts with the lines it was made from. Never changed once made, so a job may make the next
// one from it while the window draws it.
struct PairState {
    std::shared_ptr<const SideLines> old_side; // shared with the next state while that side is unchanged
    std::shared_ptr<const SideLines> new_side;
    std::shared_ptr<const PairDiff> diff;

    bool holds(const text::Rope& old_text, const text::Rope& new_text) const {
        return old_side->text().same_tree(old_text) && new_side->text().same_tree(new_text);
    }
};

// The diff of two texts, from `base` (an earlier state of the same pair) when there is one.
std::shared_ptr<const PairState> diff_pair(const text::Rope& old_text, const text::Rope& new_text,
                                           const PairState* base);

class DiffMemo {
  public:
    // What to draw: the diff of exactly these texts when it is known, else the last diff of the pair, until a
    // job brings it up to date; nothing before the pair's first job has answered.
    std::shared_ptr<const PairDiff> get(const text::TextBuffer& old_text, const text::TextBuffer& new_text);
    // Whether the diff drawn for the pair is that of exactly these texts.
    bool current(const text::TextBuffer& old_text, const text::TextBuffer& new_text) const;
    // The diff of exactly these texts, brought up to date here when it lags.
    std::shared_ptr<const PairDiff> settle(const text::TextBuffer& old_text, const text::TextBuffer& new_text);

    // The work for a job when the pair's diff lags its texts (or the pair is new) and no job for it runs; the
    // pair counts as running until `finish`. A new pair's job has no base.
    struct Job {
        std::shared_ptr<const PairState> base;
        text::Rope old_text;
        text::Rope new_text;
    };
    std::optional<Job> start_job(const text::TextBuffer& old_text, const text::TextBuffer& new_text);
    // A job's answer. Drawn when its texts are still the pair's; one for texts edited since is not drawn, only
    // kept to make the next diff from.
    void finish(const text::TextBuffer& old_text, const text::TextBuffer& new_text,
                std::shared_ptr<const PairState> result);
    // A job's answer for a pair that is gone.
    void abandon(const void* old_key, const void* new_key);
    // Forgets every pair but these (buffer addresses, old side first).
    void keep_only(const std::vector<std::pair<const void*, const void*>>& pairs);

  private:
    struct Entry {
        const void* old_key = nullptr; // the buffers' addresses: compared, never followed
        const void* new_key = nullptr;
        std::shared_ptr<const PairState> drawn;  // none until the first diff of the pair is made
        std::shared_ptr<const PairState> latest; // the newest diff made, drawn or not
        bool running = false;
    };
    Entry* find(const text::TextBuffer& old_text, const text::TextBuffer& new_text);
    Entry& entry(const text::TextBuffer& old_text, const text::TextBuffer& new_text);
    std::vector<Entry> entries_;
};

} // namespace editor::compare
