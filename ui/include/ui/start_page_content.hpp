#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ui {

// What the start page shows (drawn by `start_page` in ui/start_page.hpp): a banner, two lists of entries
// and a few lines of help. Data alone, so that a tool can fill it in without the toolkit.
template <class Message> struct StartPage {
    std::string title;
    std::string version;
    std::string tagline;
    std::string recent_heading;
    std::vector<std::pair<std::string, Message>> recent;
    std::string recent_empty;
    std::string samples_heading;
    std::vector<std::pair<std::string, Message>> samples;
    std::string notes_heading;
    std::string notes;
    std::string footer;
};

} // namespace ui
