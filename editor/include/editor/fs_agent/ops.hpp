#pragma once

// The six things the read helper does for the editor. They only read: nothing is created,
// changed or removed.

#include <editor/fs_agent/held_file.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <cstdint>
#include <expected>
#include <string>

struct stat;

namespace editor::fs_agent::ops {

// The largest file Read returns; a file of exactly this size is read.
inline constexpr std::uint64_t max_read_size = 0x10000000;

ReadResult execute(const ReadOp& op);

// A Read as the helper sends it. A large file that could be leased comes back open in `file`,
// with `result` its FileRead without the bytes, which are sent from the descriptor; any other
// file comes back read, as execute gives it.
struct SendableRead {
    ReadResult result;
    HeldFile file;
};
SendableRead read_for_sending(const std::string& path);

// The facts of metadata already obtained (the kind from the file type, links not classified).
FileFacts file_facts(const struct stat& status);

// The absolute path with every symbolic link resolved and no "." or ".." left, or the error number.
std::expected<std::string, int> canonicalize(const std::string& path);

} // namespace editor::fs_agent::ops
