#pragma once

#include <filesystem>
#include <system_error>

namespace core::platform {

enum class Replace : bool { No, Yes };

// Renames `from` to `to` within one file system. With Replace::No an item already at `to` survives and
// the result is EEXIST: the check and the rename are one step of the system (renameat2 with
// RENAME_NOREPLACE; on a file system without it, a hard link and an unlink, which only files allow).
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace);

} // namespace core::platform
