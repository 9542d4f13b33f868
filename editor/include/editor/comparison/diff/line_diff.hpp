#pragma once

// The line diff of two text buffers, line by line as the buffers number their lines.

#include <diff/diff.hpp>

namespace text {
class TextBuffer;
}

namespace editor::compare {

diff::Diff line_diff(const text::TextBuffer& old_text, const text::TextBuffer& new_text);

} // namespace editor::compare
