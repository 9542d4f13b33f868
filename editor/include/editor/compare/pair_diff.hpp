#pragma once

// The line diff of a pair of diff panes, kept while both texts stay as they are: drawing a frame or
// handling a key asks for it many times, and a large pair takes long to diff.

#include <diff/diff.hpp>

#include <text/rope.hpp>

#include <memory>
#include <vector>

namespace text {
class TextBuffer;
}

namespace editor::compare {

struct PairDiff {
    diff::Diff diff;
    std::vector<diff::Hunk> hunks; // with no context lines: one stretch of adjacent changes each
};

class DiffMemo {
  public:
    std::shared_ptr<const PairDiff> get(const text::TextBuffer& old_text, const text::TextBuffer& new_text);

  private:
    // Holding the ropes keeps their trees alive, so a tree seen again is the same text.
    struct Entry {
        text::Rope old_text;
        text::Rope new_text;
        std::shared_ptr<const PairDiff> diff;
    };
    std::vector<Entry> entries_; // most recently used last
};

} // namespace editor::compare
