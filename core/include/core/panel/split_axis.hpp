#pragma once

namespace core::panel {

// Direction of a pane split: LeftRight puts the first child on the left, TopBottom on top.
enum class SplitAxis { LeftRight, TopBottom };

} // namespace core::panel
