#pragma once

#include "gui/widget.hpp"

#include <vector>

namespace gui {

// The children of a node with one child. A braced list would copy the child's whole laid-out subtree
// (an initializer list's elements cannot be moved from), at every wrapping widget on every layout.
inline std::vector<Node> single_child(Node&& child) {
    std::vector<Node> children;
    children.push_back(std::move(child));
    return children;
}

} // namespace gui
