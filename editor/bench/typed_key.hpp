#pragma once

// A key press as the window delivers a typed character, for the editor's benchmarks.

#include <gui/event.hpp>

#include <string>

inline gui::keyboard::KeyPressed char_key(std::string text) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character(text);
    press.modified_key = press.key;
    press.text = text;
    return press;
}
