/*
 * Renames and moves items inside a project root without replacing anything at the target. Each
 * operation checks the paths as written, then resolves the folders on disk to catch symbolic links
 * that lead outside, and finally renames using the resolved paths. On success the caller gets the
 * target in its own spelling, not the resolved one. Failures travel as FsOpError values, which
 * text turns into sentences.
 */
#include <studio/project/fs_ops.hpp>
#include <studio/project/text.hpp>

#include "project/rename_no_replace.hpp"

#include <core/try.hpp>

#include <algorithm>
#include <vector>

namespace studio::project::fs_ops {
namespace fs = std::filesystem;

std::string FsOpError::text() const {
    switch (kind) {
    case Kind::Name:
        return sentence;
    case Kind::Outside:
        return "That would leave the project folder";
    case Kind::Exists:
        if (const auto last = file_name(existing))
            return "\"" + *last + "\" already exists";
        return "That already exists";
    case Kind::IntoItself:
        return "A folder cannot be moved into itself";
    case Kind::Root:
        return "That is the project folder itself";
    case Kind::Io:
        return io.message();
    }
    return {};
}

// Works on the text alone and never asks the disk, so symbolic links are not taken into account;
// the confined functions cover those. "/a/./b/../c" becomes "/a/c".
fs::path normalize(const fs::path& path) {
    std::vector<std::string> kept;
    for (std::string& part : components(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // The leading "/" is never popped, so "/../a" becomes "/a". A ".." with nothing before
            // it is dropped.
            if (!kept.empty() && kept.back() != "/")
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    return from_components(kept);
}

namespace {

bool starts_with(const std::vector<std::string>& whole, const std::vector<std::string>& head) {
    return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}

// The canonical form of a folder that must lie inside the canonical root: a symbolic link anywhere on
// the way must not lead an operation out of its root.
std::expected<fs::path, FsOpError> confined_folder(const fs::path& folder, const fs::path& root) {
    std::error_code error;
    // Both paths have to exist, since canonical fails otherwise; that failure is reported as an
    // I/O error, not as leaving the root.
    const fs::path real_root = fs::canonical(root, error);
    if (error)
        return std::unexpected(FsOpError::io_error(error));
    const fs::path real_folder = fs::canonical(folder, error);
    if (error)
        return std::unexpected(FsOpError::io_error(error));
    if (!starts_with(components(real_folder), components(real_root)))
        return std::unexpected(FsOpError::outside());
    return real_folder;
}

// The item's own path with its folder resolved (the item itself is not followed: renaming a link
// renames the link).
std::expected<fs::path, FsOpError> confined_item(const fs::path& path, const fs::path& root) {
    const auto name = file_name(path);
    const auto folder = parent(path);
    if (!name || !folder)
        return std::unexpected(FsOpError::outside());
    // A bare name such as "main.c" has an empty parent, which canonical would reject, so "."
    // stands in for it.
    return TAMLORE_TRY(confined_folder(folder->empty() ? fs::path(".") : *folder, root)) / *name;
}

// Takes the resolved paths for the rename itself and the unresolved target for reporting, both on
// success and in the "already exists" error.
std::expected<fs::path, FsOpError> rename_confined(const fs::path& from, const fs::path& to, const fs::path& result) {
    const std::error_code error = rename_no_replace(from, to);
    // destination has already looked for an existing item, but one can appear between that look
    // and the rename, so the refusal is handled here as well.
    if (error == std::errc::file_exists)
        return std::unexpected(FsOpError::exists(result));
    if (error)
        return std::unexpected(FsOpError::io_error(error));
    return result;
}

} // namespace

// The root counts as within itself, and comparing components keeps "/p2" out of "/p".
bool within(const fs::path& root, const fs::path& path) {
    return starts_with(components(normalize(path)), components(normalize(root)));
}

bool is_root(const fs::path& path, const fs::path& root) {
    return components(normalize(path)) == components(normalize(root));
}

std::expected<void, FsOpError> validate_name(std::string_view name) {
    const std::string_view trimmed = trim_space(name);
    // A name made up of spaces trims to nothing and is reported as empty; after that, any
    // difference in length means there was space at one end.
    if (trimmed.empty())
        return std::unexpected(FsOpError::name("Name cannot be empty"));
    if (trimmed.size() != name.size())
        return std::unexpected(FsOpError::name("Name cannot start or end with a space"));
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return std::unexpected(FsOpError::name("Name cannot contain a path separator"));
    if (name == "." || name == "..")
        return std::unexpected(FsOpError::name("That is not a name"));
    if (name.find('\0') != std::string_view::npos)
        return std::unexpected(FsOpError::name("Name cannot contain a null byte"));
    return {};
}

std::expected<fs::path, FsOpError> destination(const fs::path& folder, std::string_view name, const fs::path& root) {
    TAMLORE_TRY_VOID(validate_name(name));
    const fs::path candidate = folder / fs::path(std::string(name));
    if (!within(root, candidate))
        return std::unexpected(FsOpError::outside());
    // The check above sees just the written path. This one resolves the folder, so a link inside
    // the project that points elsewhere is refused.
    TAMLORE_TRY_VOID(confined_folder(folder.empty() ? fs::path(".") : folder, root));
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still occupies the
    // name.
    const fs::file_status status = fs::symlink_status(candidate, error);
    if (!error && status.type() != fs::file_type::not_found)
        return std::unexpected(FsOpError::exists(candidate));
    return candidate;
}

std::expected<fs::path, FsOpError> rename(const fs::path& path, std::string_view new_name, const fs::path& root) {
    if (is_root(path, root))
        return std::unexpected(FsOpError::root());
    TAMLORE_TRY_VOID(validate_name(new_name));
    // An unchanged name succeeds without touching the disk. Further on, destination would find the
    // item itself and report that it already exists.
    if (file_name(path) == std::optional<std::string>(new_name))
        return path;
    const auto folder = parent(path);
    if (!folder)
        return std::unexpected(FsOpError::outside());
    const auto target = TAMLORE_TRY(destination(*folder, new_name, root));
    // Both ends are resolved before the rename, so the source's folder is held to the root just as
    // the target's is.
    const auto from = TAMLORE_TRY(confined_item(path, root));
    const auto to = TAMLORE_TRY(confined_item(target, root));
    return rename_confined(from, to, target);
}

std::expected<fs::path, FsOpError> move_into(const fs::path& path, const fs::path& folder, const fs::path& root) {
    if (is_root(path, root))
        return std::unexpected(FsOpError::root());
    const auto name = file_name(path);
    if (!name || !is_utf8(*name))
        return std::unexpected(FsOpError::outside());
    // Moving an item into the folder it is already in is a successful no-op, for the same reason
    // as an unchanged name in rename.
    if (const auto from_folder = parent(path); from_folder && same_path(*from_folder, folder))
        return path;
    if (!within(root, folder))
        return std::unexpected(FsOpError::outside());
    // Here the item plays the part of the root: moving "/p/a" into "/p/a" or "/p/a/b" is refused.
    if (within(normalize(path), normalize(folder)))
        return std::unexpected(FsOpError::into_itself());
    const auto target = TAMLORE_TRY(destination(folder, *name, root));
    const auto from = TAMLORE_TRY(confined_item(path, root));
    const auto to = TAMLORE_TRY(confined_item(target, root));
    // Through links the folder may still lie inside the item even when the paths say otherwise.
    if (starts_with(components(to.parent_path()), components(from)))
        return std::unexpected(FsOpError::into_itself());
    return rename_confined(from, to, target);
}

} // namespace studio::project::fs_ops
