#pragma once

// What a pair of linked diff panes compares, and which side of the diff one pane shows.

#include <cstdint>

namespace editor::compare {

enum class DiffSide : std::uint8_t { Old = 0, New = 1 };

// Head: HEAD snapshot against the live document; Staged: HEAD against the index snapshot; Unstaged: the
// index snapshot against the live document; Comparison: a baseline snapshot against the live document.
enum class DiffKind : std::uint8_t { Head = 0, Staged = 1, Unstaged = 2, Comparison = 3 };

} // namespace editor::compare
