#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads single fields out of the C64 Ultimate's JSON replies; a scanner over the raw text, not a JSON parser.
namespace transfer::json {

// The raw text of the first string value stored under the key (escapes left as written).
std::optional<std::string> string_field(std::string_view text, std::string_view key);

// The strings of the array stored under the key's first occurrence.
std::optional<std::vector<std::string>> string_array(std::string_view text, std::string_view key);

} // namespace transfer::json
