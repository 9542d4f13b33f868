#pragma once

#include <file_manager/sources/provider.hpp>

#include <vector>

namespace file_manager {

// Folders first, then by the lower-cased name (ASCII and Latin-1 letters); equal keys keep their order.
void sort_folders_first_by_lower_name(std::vector<Entry>& entries);

} // namespace file_manager
