#include <studio/services/tree_ops.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace studio::services::tree_ops {

namespace fs = std::filesystem;

namespace {

std::string last_name(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return core::utf8::to_lossy(name.string());
}

} // namespace

std::string outside_notice(const fs::path& path) {
    return fmt::format("\"{}\" is not inside the project or an attached folder", last_name(path));
}

std::optional<fs::path> entry_relative_to(const fs::path& base, const fs::path& path) {
    std::error_code ec;
    fs::path b = fs::canonical(base, ec);
    if (ec)
        b = base;
    fs::path p = fs::canonical(path, ec);
    if (ec)
        p = path;
    auto bi = b.begin(), pi = p.begin();
    for (; bi != b.end(); ++bi, ++pi)
        if (pi == p.end() || *pi != *bi)
            return std::nullopt;
    fs::path rest;
    for (; pi != p.end(); ++pi)
        rest /= *pi;
    if (rest.empty())
        return std::nullopt;
    return rest;
}

app::dialogs::confirm::Confirm discard_confirmation(const std::vector<app::source_control::StatusEntry>& entries,
                                                    const std::string& path, bool root_known) {
    using app::dialogs::confirm::Confirm;
    using app::dialogs::confirm::Discard;
    const bool untracked = std::ranges::any_of(entries, [&](const app::source_control::StatusEntry& entry) {
        return entry.path == path && entry.x == '?' && entry.y == '?';
    });
    if (untracked)
        return Confirm{Discard{path}, "Discard new file?",
                       fmt::format("{} is not tracked by git, so there is no committed version to restore. It will be {}.",
                                   path, root_known ? fmt::format("moved to the {}", "Trash") : "deleted permanently"),
                       root_known ? "Move to Trash" : "Delete"};
    return Confirm{Discard{path}, "Discard changes?",
                   fmt::format("{} will be restored to its last committed state. This cannot be undone from inside Studio.",
                               path),
                   "Discard"};
}

} // namespace studio::services::tree_ops
