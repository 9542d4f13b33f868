#pragma once

namespace gui {

// Qt's compose input context looks for the user's compose file at the first key press, on the window's thread;
// with the home folder on a slow mount that press would wait for it. The file libxkbcommon would take is found
// once before the window opens and named in XCOMPOSEFILE, which it reads first: the press then opens that file
// and asks the home nothing.
void pin_compose_file();

} // namespace gui
