#pragma once

// Which lines hold a given text after their indentation (what names a fold's header), kept current while
// the text is edited: a hash of every line, in line order, and a count per hash. An update reads only the
// lines the edit changed (found by the nodes the new text shares with the last one); a text not made from
// the last by edits, or an edit over more lines than a bounded window, is read whole. A search walks
// outwards from a line comparing hashes and stops once it has passed every line with that hash, so a text
// no line holds is answered at once and a near one costs its distance, whatever the text's length.

#include <text/rope.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace text::fold {

class LineTextIndex {
  public:
    void update(const Rope& text);
    std::size_t line_count() const { return lines_; }
    // The line nearest to `line` whose text after its indentation is `text` and that `accept` takes; on
    // equal distance the earlier. None when no line holds the text.
    std::optional<std::size_t> nearest(std::size_t line, std::string_view text,
                                       const std::function<bool(std::size_t)>& accept) const;

  private:
    // Where a line's hash is kept: a block and the place in it.
    struct Place {
        std::size_t block = 0;
        std::size_t at = 0;
    };
    void rebuild(const Rope& text);
    void splice(std::size_t first, std::size_t removed, const std::vector<std::uint64_t>& added);
    Place place_of(std::size_t line) const;
    void add(std::uint64_t hash) { ++counts_[hash]; }
    void forget(std::uint64_t hash);

    std::optional<Rope> text_; // the text indexed
    std::vector<std::vector<std::uint64_t>> blocks_;
    std::unordered_map<std::uint64_t, std::size_t> counts_;
    std::size_t lines_ = 0;
};

} // namespace text::fold
