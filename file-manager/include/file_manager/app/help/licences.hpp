#pragma once

// The licence notices of everything the file manager ships.

#include <string_view>

namespace file_manager::chrome {

// The licence page as Markdown, generated when the program is built from what it links, naming the file
// manager.
std::string_view licences_text();

// The licences list's height in a window this high: 160 to 560.
float licences_list_height(float window_height);
// The width the licences card asks for: 80 characters of the monospace face and the card's padding.
float licences_card_width(float text_size);

} // namespace file_manager::chrome
