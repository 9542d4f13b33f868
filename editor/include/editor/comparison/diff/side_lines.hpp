#pragma once

// One side of a diff pane pair as lines ready for diffing, kept between diffs so that after an edit only the
// lines the edit touched are read and hashed again.

#include <diff/rediff.hpp>

#include <text/rope.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace editor::compare {

class SideLines {
  public:
    // Every line of the text, read and hashed.
    static SideLines read(const text::Rope& text);
    // The lines of `text`, made from these lines of an earlier state of it: the lines outside the bytes the two
    // share at their ends are read again. `edit` says which lines were replaced (nothing when none were).
    SideLines follow(const text::Rope& text, std::optional<diff::LineEdit>* edit) const;

    const text::Rope& text() const { return text_; }
    // The lines a diff counts, numbered as the buffer numbers them.
    std::span<const diff::Line> lines() const { return {pieces_.data(), line_count_}; }

  private:
    text::Rope text_;
    // The stretches between line breaks, the last one included even when a final line feed makes it no line.
    std::vector<diff::Line> pieces_;
    std::vector<std::size_t> starts_; // the byte each piece starts at
    std::size_t line_count_ = 0;
    // The bytes the pieces view: the text as first read, then the stretches read again after edits.
    std::vector<std::shared_ptr<const std::string>> storage_;
    std::size_t stored_bytes_ = 0;
};

} // namespace editor::compare
