#pragma once

#include <core/utf8.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers shared by the set-up, the planners and the run service.
namespace run::text {

// True for the characters Unicode calls white space.
bool is_white_space(char32_t c);

// The text without Unicode white space at either end; a broken UTF-8 sequence is not white space.
std::string_view trim(std::string_view text);

bool is_blank(std::string_view text);

// The trimmed text, or nothing when there is no text or it is blank.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& value);

bool is_utf8(std::string_view bytes);

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
std::string lossy_path(const std::filesystem::path& path);

// Full Unicode lower-casing (locale independent).
std::string lower(std::string_view text);

// ASCII letters upper-cased, everything else unchanged.
std::string ascii_upper(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);

// Calls visit(code point, byte offset, byte length) for each character; returns false on invalid UTF-8.
template <typename Visit> bool for_each_char(std::string_view text, Visit visit);

} // namespace run::text

template <typename Visit> bool run::text::for_each_char(std::string_view text, Visit visit) {
    return core::utf8::for_each_char(text, visit);
}
