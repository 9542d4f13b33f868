#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

// The Explorer's rules for names and for where an item may be created, renamed or moved. Every
// operation is confined to one root (the project folder or an attached folder).
namespace studio::project::fs_ops {

struct FsOpError {
    enum class Kind { Name, Outside, Exists, IntoItself, Root, Io };

    Kind kind;
    std::string sentence;           // Name: the broken name rule
    std::filesystem::path existing; // Exists: the item in the way
    std::error_code io;             // Io: what the system reported

    static FsOpError name(std::string sentence) { return {Kind::Name, std::move(sentence), {}, {}}; }
    static FsOpError outside() { return {Kind::Outside, {}, {}, {}}; }
    static FsOpError exists(std::filesystem::path path) { return {Kind::Exists, {}, std::move(path), {}}; }
    static FsOpError into_itself() { return {Kind::IntoItself, {}, {}, {}}; }
    static FsOpError root() { return {Kind::Root, {}, {}, {}}; }
    static FsOpError io_error(std::error_code code) { return {Kind::Io, {}, {}, code}; }

    // The sentence the user sees.
    std::string text() const;
};

// Drops "." components and lets ".." remove the component before it, without consulting the disk.
std::filesystem::path normalize(const std::filesystem::path& path);

// Whether the path lies in the root (the root itself included), compared lexically.
bool within(const std::filesystem::path& root, const std::filesystem::path& path);

// Whether the path is the root, compared lexically.
bool is_root(const std::filesystem::path& path, const std::filesystem::path& root);

std::expected<void, FsOpError> validate_name(std::string_view name);

// The path a new item called `name` in `folder` would have, refused when it is taken or would leave
// the root (also through a symbolic link).
std::expected<std::filesystem::path, FsOpError> destination(const std::filesystem::path& folder, std::string_view name,
                                                            const std::filesystem::path& root);

// Renames the item in place; never replaces an existing item.
std::expected<std::filesystem::path, FsOpError> rename(const std::filesystem::path& path, std::string_view new_name,
                                                       const std::filesystem::path& root);

// Moves the item into `folder`; never replaces an existing item.
std::expected<std::filesystem::path, FsOpError>
move_into(const std::filesystem::path& path, const std::filesystem::path& folder, const std::filesystem::path& root);

} // namespace studio::project::fs_ops
