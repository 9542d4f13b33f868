#pragma once

// What the Search in Files messages do.

#include <studio/app/update.hpp>

namespace studio::app::search_in_files {

struct Handler {
    StudioApp& app;

    Task operator()(msg::SearchInFiles);
    Task operator()(msg::Search m);
};

} // namespace studio::app::search_in_files
