/*
 * Chooses a tool's path: a configured value wins, then the path Studio installed, and with neither
 * the answer is empty rather than an error.
 */
#include "run/context/run_context.hpp"
#include "run/text.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

namespace run::context {

Answer pick_tool(std::string_view id, const std::optional<std::string>& configured,
                 const std::optional<std::string>& installed, std::string_view page) {
    if (configured && !text::is_blank(*configured))
        return *configured;
    if (installed && !text::is_blank(*installed)) {
        struct stat metadata {};
        // Only the installed path is tested, and any failure of stat counts as gone; the error
        // keeps the tool from passing as merely unset.
        if (::stat(installed->c_str(), &metadata) == 0)
            return *installed;
        return std::unexpected(fmt::format("{}: Studio installed it at {}, which no longer exists — "
                                           "reinstall it in Studio or set its path in Settings ▸ {}",
                                           id, *installed, page));
    }
    return std::nullopt;
}

} // namespace run::context
