#pragma once

// A key press as the editor's key maps see it. In the standard profile Control stands for ⌘ (Shift for
// ⇧); in the vim profile plain Control keeps vim's meaning and Control+Shift with a character key stands
// for ⌘ (with Alt adding ⇧ or ⌥). A chord's punctuation key is named by where it sits on a US keyboard,
// so Control+Shift+/ is ⌘/ although the layout reports "?".

#include <editor/app/message.hpp>

#include <gui/event.hpp>
#include <ui/keys/key_press.hpp>

namespace editor::modes {

// The toolkit's press read as the profile reads it.
// The toolkit's press read as the profile reads it; Control+[ reads as Escape, as on a terminal. The reading
// points into the press, which must outlive it.
ui::keys::KeyPress key_press(const gui::keyboard::KeyPressed& pressed, app::KeymapProfile profile);
ui::keys::KeyPress key_press(gui::keyboard::KeyPressed&&, app::KeymapProfile) = delete;

} // namespace editor::modes
