#pragma once

#include <span>
#include <utility>

namespace core::theme {

// The monospace cell of a font at `size`: (advance of "M", ascender − descender + line gap), both
// scaled from font units by size / units-per-em, unrounded. The vertical metrics are the horizontal
// header's unless the face asks for its typographic ones (OS/2 USE_TYPO_METRICS). A face without "M"
// is three fifths of an em wide. A font that does not parse stops the program.
std::pair<float, float> measure_cell(std::span<const unsigned char> font, float size);

} // namespace core::theme
