#pragma once

#include "transfer/apollo/apollo.hpp"

#include <string_view>

// Reading the server's list replies, never outside the message.
namespace transfer::apollo::replies {

std::uint32_t be32(std::string_view bytes, std::size_t at);

// A VOLUME_LIST payload; none when a record is too short to hold its fixed part.
std::optional<std::vector<std::string>> volume_names(std::string_view payload);

// A DIR_LIST payload without the listed drawer's own record.
std::vector<DirEntry> drawer_entries(std::string_view payload);

} // namespace transfer::apollo::replies
