#pragma once

namespace term {

// Display columns of a character: 0 for controls, combining and other zero-width characters, 2 for East
// Asian wide and fullwidth characters and emoji presentation, 1 for everything else.
int char_width(char32_t c);

} // namespace term
