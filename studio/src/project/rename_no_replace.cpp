/*
 * Forwards a rename to the core platform layer with replacing switched off, and hands its error
 * code back unchanged.
 */
#include "project/rename_no_replace.hpp"

#include <core/platform/rename.hpp>

namespace studio::project {

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return core::platform::rename_path(from, to, core::platform::Replace::No);
}

} // namespace studio::project
