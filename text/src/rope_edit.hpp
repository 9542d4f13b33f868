#pragma once

// Editing the rope: the path to the edited leaves is copied, everything else is shared with the old tree.

#include "rope_node.hpp"

#include <cstddef>
#include <string_view>

namespace text::detail {

// The root of a new tree holding the old one's bytes with [b0, b1) replaced by `text`; the old tree is
// unchanged. The result may be null (no text left).
Node* edited_tree(Node* root, std::size_t b0, std::size_t b1, std::string_view text);

} // namespace text::detail
