#pragma once

#include <string>

// Editing steps on UTF-8 text that fields and prompts share.
namespace core::utf8 {

// Removes the last character (its whole byte sequence); nothing when the text is empty.
void drop_last_char(std::string& text);

} // namespace core::utf8
