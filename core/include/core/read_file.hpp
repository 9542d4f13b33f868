#pragma once

// Reading a whole file that the user or a cloned repository put in place: only a regular file is read,
// it is opened without blocking (a FIFO or a device never stalls the reader), and a size limit keeps a
// huge or growing file from taking the memory.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace core {

// The refusals of read_regular_file that are not the system's: their messages are one plain sentence
// ("not a regular file", "the file is too large").
enum class ReadRefusal { NotRegular = 1, TooLarge };
const std::error_category& read_refusal_category();
std::error_code make_error_code(ReadRefusal refusal);

// The file's bytes, at most `max_bytes`; a system error (ENOENT when nothing is there, EISDIR for a
// folder) or a refusal.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

} // namespace core

template <> struct std::is_error_code_enum<core::ReadRefusal> : std::true_type {};
