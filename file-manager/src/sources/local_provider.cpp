/*
 * Carries out the provider's operations on the local disk: browsing, listing, creating, renaming,
 * moving, removing and reading. Methods that take an id check that it belongs to this provider
 * before they use its path, some of them through `destination`. Those that create, rename or move
 * let the system refuse a taken name, then read the item back through `entry`, so the caller gets
 * what is really there. A listing first gathers names and facts in a `ReadFolder`, then closes the
 * folder, and only then sorts and builds the rows. Nothing is remembered between calls.
 */
#include <file_manager/sources/local_provider.hpp>
#include <core/try.hpp>
#include <file_manager/sources/listed_name.hpp>
#include <file_manager/sources/mounts.hpp>

#include "image_locations.hpp"
#include "local_entry.hpp"
#include "local_io.hpp"

#include <core/debug_text.hpp>
#include <core/platform/trash.hpp>
#include <core/unique_fd.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_manager {
namespace {

// Only the order of the numbers matters. Image files share a group with plain files, so the two
// are sorted together by name.
int local_listing_group(EntryKind kind) {
    switch (kind) {
    case EntryKind::Directory:
        return 0;
    case EntryKind::Symlink:
        return 1;
    case EntryKind::File:
    case EntryKind::ImageFile:
        return 2;
    case EntryKind::Other:
        return 3;
    }
    return 3;
}

std::string shown_path(const std::filesystem::path& path) {
    return core::path_text(path);
}

// `Unsupported` gets a message that names the path; the other kinds keep the trash's own message.
// An `Other` error with a code is sorted further by errno, so EEXIST, for one, becomes `Conflict`;
// code 0 means there is none to go by.
ProviderError trash_failure(const core::platform::TrashError& error, const std::filesystem::path& path) {
    using Kind = core::platform::TrashError::Kind;
    switch (error.kind) {
    case Kind::Unsupported:
        return ProviderError{ProviderErrorKind::Unsupported,
                             fmt::format("Trash is unavailable for {}", shown_path(path))};
    case Kind::NotFound:
        return ProviderError{ProviderErrorKind::NotFound, error.message};
    case Kind::PermissionDenied:
        return ProviderError{ProviderErrorKind::PermissionDenied, error.message};
    case Kind::InvalidInput:
        return ProviderError{ProviderErrorKind::InvalidInput, error.message};
    case Kind::Other:
        break;
    }
    if (error.code != 0) {
        ProviderError mapped = provider_error_from_errno(error.code);
        mapped.message = error.message;
        return mapped;
    }
    return ProviderError{ProviderErrorKind::Other, error.message};
}

// The first eight bytes of a name as a number that orders as the bytes do (names hold no zero byte, so
// the zeros that fill a short name order it before every longer name it begins).
std::uint64_t leading_bytes(std::string_view name) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // "ab" becomes 0x6162000000000000 and "abc" 0x6162630000000000, so "ab" comes first. The
        // cast to unsigned matters for bytes above 127, which could otherwise turn negative and
        // overwrite the bytes already shifted up.
        value = value << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    return value;
}

// A folder as read, before its rows are made: every item's names in one text, and the facts its row shows.
// The rows are made once the items are in listing order, each straight into its place.
class ReadFolder {
  public:
    void add(std::string_view name, const struct stat& info) {
        const EntryKind kind = local_kind(name, info.st_mode);
        // The offset must be taken before the name is appended. After "ab" and "cde" the items
        // start at 0 and 2, and a separate shown form of "cde" would start at 5.
        Item item{.facts = local_facts(info), .raw_at = text_.size(), .raw_size = name.size(), .kind = kind};
        text_.append(name);
        // Raw and shown name share one stretch of text unless the name has to be shown
        // differently; only then is a second form stored.
        item.shown_at = item.raw_at;
        item.shown_size = item.raw_size;
        if (!shown_as_is(name)) {
            const std::string shown = core::utf8::to_lossy(name);
            item.shown_at = text_.size();
            item.shown_size = shown.size();
            text_.append(shown);
        }
        items_.push_back(item);
    }

    // Folders, links, files, then special files; by shown name within each group, equal names (two raw
    // names shown alike) in the order the folder gave them. The sort moves small keys, and most comparisons
    // end at the names' first eight bytes.
    std::vector<Entry> rows(const LocationId& location, std::string_view prefix) const {
        // `index` finds the item again after sorting and also settles ties, so the larger items
        // themselves never move.
        struct Key {
            std::uint64_t leading;
            std::uint32_t group;
            std::uint32_t index;
        };
        std::vector<Key> keys;
        keys.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            keys.push_back(Key{leading_bytes(shown(items_[i])),
                               static_cast<std::uint32_t>(local_listing_group(items_[i].kind)),
                               static_cast<std::uint32_t>(i)});
        }
        // `std::sort` does not keep equal elements in order; the final comparison by index does,
        // and it leaves no two keys equal.
        std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
            if (a.group != b.group) {
                return a.group < b.group;
            }
            if (a.leading != b.leading) {
                return a.leading < b.leading;
            }
            const std::string_view x = shown(items_[a.index]);
            const std::string_view y = shown(items_[b.index]);
            // The first eight bytes are known to be equal here, so two longer names are compared
            // from the ninth on: "document1" and "document2" come down to "1" and "2". If either
            // name has eight bytes or fewer the whole names are compared, which puts "document"
            // before "document1".
            const int order = x.size() > 8 && y.size() > 8 ? x.substr(8).compare(y.substr(8)) : x.compare(y);
            return order != 0 ? order < 0 : a.index < b.index;
        });
        std::vector<Entry> entries;
        entries.reserve(items_.size());
        for (const Key& key : keys) {
            const Item& item = items_[key.index];
            // The path is built from the raw name, so it still opens the item when the shown name
            // had to be altered.
            const std::string_view name = raw(item);
            // Every entry's path is the folder's with its name added.
            std::string path;
            path.reserve(prefix.size() + name.size());
            path.append(prefix).append(name);
            entries.push_back(local_entry_from_facts(location, std::move(path), name, std::string(shown(item)),
                                                     item.kind, item.facts));
        }
        return entries;
    }

  private:
    // Names are kept as offsets and sizes, not as views, because `text_` may move its bytes
    // whenever it grows.
    struct Item {
        LocalFacts facts;
        std::size_t raw_at = 0;
        std::size_t raw_size = 0;
        std::size_t shown_at = 0;
        std::size_t shown_size = 0;
        EntryKind kind = EntryKind::File;
    };
    // The views returned here and by `shown` point into `text_` and last only until the next
    // `add`.
    std::string_view raw(const Item& item) const { return std::string_view(text_).substr(item.raw_at, item.raw_size); }
    std::string_view shown(const Item& item) const {
        return std::string_view(text_).substr(item.shown_at, item.shown_size);
    }

    std::string text_;
    std::vector<Item> items_;
};

} // namespace

// The home folder comes first, then the root of its path: "/home/u" gives "/". If either cannot be
// described the whole call fails.
Result<std::vector<Location>> LocalProvider::root_locations() const {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        return fail(ProviderErrorKind::Unavailable, fmt::format("{} is not set", "HOME"));
    }
    auto home_location = TAMLORE_TRY(location(home));
    // `location` has made the home path absolute, so its root is not empty even if HOME held a
    // relative path.
    auto root_location = TAMLORE_TRY(location(path_of(home_location.id).root_path()));
    return std::vector<Location>{home_location, root_location};
}

// The folder's kind is looked up again, and a folder outside remote mounts must still exist, so an
// old id may give an error here.
Result<Location> LocalProvider::describe_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    return location(path_of(location_id));
}

Result<std::vector<Entry>> LocalProvider::list(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    const std::filesystem::path folder = path_of(location_id);
    // A link to a folder is followed here, yet the rows' paths keep the link's own path in front.
    core::UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    DIR* stream = ::fdopendir(folder_fd.get());
    if (stream == nullptr) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    // From here the stream owns the descriptor and `closedir` closes it. Releasing it only after
    // `fdopendir` succeeded lets `folder_fd` close it on the failure path, and never twice.
    const int fd = folder_fd.release();
    std::string prefix = folder.native();
    // "/home" becomes "/home/", while "/" stays as it is, so no path starts with two slashes.
    if (prefix.empty() || prefix.back() != '/') {
        prefix.push_back('/');
    }
    ReadFolder read;
    while (true) {
        // `readdir` returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because a skipped item leaves its ENOENT behind.
        errno = 0;
        const dirent* item = ::readdir(stream);
        if (item == nullptr) {
            if (errno != 0) {
                // Saved first, since `closedir` may change errno.
                const int code = errno;
                ::closedir(stream);
                return std::unexpected(provider_error_from_errno(code));
            }
            break;
        }
        // "." and ".." are the folder and its parent; the kernel hands nothing else that is not plain, also
        // for an SSHFS mount, but every source's names pass the same check.
        const std::string_view name = item->d_name;
        if (!plain_listed_name(name)) {
            continue;
        }
        struct stat info {};
        // The look goes through the open folder, so it stays right if the folder is renamed
        // meanwhile. Links are not followed and are listed as links, even dangling ones.
        if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            if (code == ENOENT) {
                continue; // removed between the read of the folder and the look at the item
            }
            ::closedir(stream);
            return std::unexpected(provider_error_from_errno(code));
        }
        read.add(name, info);
    }
    ::closedir(stream);
    // The rows are built from the stored names and facts alone, so the stream can be closed before
    // this.
    return read.rows(location_id, prefix);
}

Result<Location> LocalProvider::child_location(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    const std::filesystem::path path = path_of(entry_id);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    // `lstat` was used, so a link to a folder is refused here, although `location` by itself would
    // follow one.
    if (!S_ISDIR(info.st_mode)) {
        return fail(ProviderErrorKind::Unsupported, fmt::format("Cannot browse as a directory: {}", shown_path(path)));
    }
    return location(path);
}

Result<Location> LocalProvider::open_location(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    const std::filesystem::path path = path_of(entry_id);
    // The name's ending decides first, without a look at the disk; whatever is not named like a
    // disk image must be a folder.
    if (is_cbm_image_path(path)) {
        return cbm_image_root(path);
    }
    if (amiga_disk::supports_path(path)) {
        return amiga_image_root(path);
    }
    return child_location(entry_id);
}

Result<std::optional<Location>> LocalProvider::parent_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    const std::filesystem::path path = path_of(location_id);
    // "/" has nothing after its root and so no parent. A single relative name such as "a" has an
    // empty parent path and gives nothing either.
    if (!path.has_relative_path()) {
        return std::optional<Location>();
    }
    std::filesystem::path parent = path.parent_path();
    if (parent.empty()) {
        return std::optional<Location>();
    }
    // The question is put for the parent, not for the location itself: the parent of a mount's top
    // folder may well be local.
    auto root = mounts::remote_mount_root(parent);
    if (!root) {
        ProviderError mapped = provider_error(root.error().code);
        mapped.message = root.error().message;
        return std::unexpected(mapped);
    }
    // The parent is not looked at, so it is returned even when it cannot be read; opening it then
    // reports the error.
    return std::optional(location_unchecked(parent, *root ? LocationKind::RemoteMount : LocationKind::Local));
}

Result<Entry> LocalProvider::create_directory(const LocationId& location_id, std::string_view name) const {
    auto path = TAMLORE_TRY(destination(location_id, name));
    // `mkdir` itself fails with EEXIST when the name is taken, which becomes `Conflict`, so no
    // earlier look is needed. The umask narrows the mode.
    if (::mkdir(path.c_str(), 0777) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return entry(location_id, path);
}

Result<Entry> LocalProvider::create_file(const LocationId& location_id, std::string_view name) const {
    auto path = TAMLORE_TRY(destination(location_id, name));
    // O_EXCL makes the check and the creation one step and also refuses a link under that name,
    // even a dangling one.
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    // Closed by hand so that its error can be reported; `release` keeps `fd` from closing the same
    // number again.
    if (::close(fd.release()) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    return entry(location_id, path);
}

Result<Entry> LocalProvider::rename(const EntryId& entry_id, std::string_view new_name) const {
    auto valid = TAMLORE_TRY(validate_name(new_name));
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    const std::filesystem::path path = path_of(entry_id);
    // The new path is built from the parent, so a path without one is refused: "/" has no relative
    // part, and a bare name has an empty parent.
    if (!path.has_relative_path() || path.parent_path().empty()) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("Cannot rename filesystem root: {}", shown_path(path)));
    }
    // Only the last component changes, so the item stays in its folder and the returned entry can
    // keep the old location.
    const std::filesystem::path target = path.parent_path() / valid;
    TAMLORE_TRY_VOID(rename_without_replace(path, target));
    return entry(entry_id.location, target);
}

Result<DeleteOutcome> LocalProvider::remove(const EntryId& entry_id, bool permanent, bool recursive) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    const std::filesystem::path path = path_of(entry_id);
    struct stat info {};
    // A link to a folder counts as a link here, so it needs no `recursive` and its target is left
    // alone.
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(provider_error_from_errno(errno));
    }
    // Asked before the two ways part, so a folder needs `recursive` for the trash as well as for
    // permanent deletion.
    if (S_ISDIR(info.st_mode) && !recursive) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("Recursive deletion was not confirmed for {}", shown_path(path)));
    }
    if (permanent) {
        TAMLORE_TRY_VOID(remove_local_item(path));
        return DeleteOutcome::DeletedPermanently;
    }
    // A failed move to the trash is reported and the item is not deleted instead; only `permanent`
    // leads to that.
    if (auto trashed = core::platform::trash_path(path); !trashed) {
        return std::unexpected(trash_failure(trashed.error(), path));
    }
    return DeleteOutcome::MovedToTrash;
}

Result<std::unique_ptr<ByteReader>> LocalProvider::open_read(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    // The reader does not follow a link in the last component: opening one fails with ELOOP, which
    // is reported as `Other`.
    return open_local_reader(path_of(entry_id));
}

// Unlike `create_file`, this leaves nothing under the name until the returned sink is finished,
// and that step refuses a name taken in the meantime.
Result<ExclusiveFile> LocalProvider::create_file_exclusive(const LocationId& location_id, std::string_view name) const {
    auto path = TAMLORE_TRY(destination(location_id, name));
    return create_local_file_exclusive(location_id, path);
}

// Only renames, never copies: an EXDEV from the rename reaches the caller as `CrossDevice`. The
// entry's id is checked here and the destination's inside `destination`.
Result<Entry> LocalProvider::move_within(const EntryId& entry_id, const LocationId& destination_id,
                                         std::string_view name) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto target = TAMLORE_TRY(destination(destination_id, name));
    TAMLORE_TRY_VOID(rename_without_replace(path_of(entry_id), target));
    return entry(destination_id, target);
}

// An entry of another provider gives nothing rather than an error. The path is not looked up, so
// the item may no longer exist.
std::optional<std::filesystem::path> LocalProvider::local_path(const EntryId& entry_id) const {
    if (entry_id.provider() != id()) {
        return std::nullopt;
    }
    return path_of(entry_id);
}

} // namespace file_manager
