/*
 * Builds the listing row of a local file from its path, name and stat data. The mode decides the
 * kind, with the name consulted only for regular files, and the raw name is kept beside a
 * displayable one. Both stat overloads end in local_entry_from_facts, which fills in the row.
 */
#include "local_entry.hpp"

#include <file_manager/sources/local_provider.hpp>

#include "sources/ascii.hpp"

#include <core/utf8.hpp>

#include <cstdint>
#include <cstring>

namespace file_manager {
namespace {

// The text after the last dot of a file name; a name whose only dot leads has none.
std::string_view extension_of_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // 'game.d64' gives 'd64' and '.d64' gives nothing. The name '..' needs its own test because
    // its last dot is at index 1.
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return {};
    }
    return name.substr(dot + 1);
}

// Turns 'game.d64' into 'D64 image'.
std::string image_label(std::string_view name) {
    std::string extension(extension_of_name(name));
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return extension + " image";
}

// Whether every byte is ASCII, eight at a time.
bool is_ascii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        // Copied with memcpy because the text may start at any address. The mask tests the top bit
        // of all eight bytes at once, so byte order does not matter; 11 bytes take one word and
        // three single steps.
        std::memcpy(&word, bytes.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0) {
            return false;
        }
    }
    for (; i < bytes.size(); ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0x80u) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// A folder named 'x.adf' stays a directory, and a link to an image stays a link.
EntryKind local_kind(std::string_view name, mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryKind::Directory;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Symlink;
    }
    if (S_ISREG(mode)) {
        return is_disk_image_name(name) ? EntryKind::ImageFile : EntryKind::File;
    }
    return EntryKind::Other;
}

LocalFacts local_facts(const struct stat& info) {
    return LocalFacts{.mode = info.st_mode, .size = static_cast<std::uint64_t>(info.st_size), .modified = info.st_mtim};
}

bool shown_as_is(std::string_view name) {
    // ASCII is always valid UTF-8, so the full check runs only for other names.
    return is_ascii(name) || core::utf8::is_valid(name);
}

std::string shown_name(std::string_view name) {
    return shown_as_is(name) ? std::string(name) : core::utf8::to_lossy(name);
}

bool is_disk_image_name(std::string_view name) {
    const std::string_view extension = extension_of_name(name);
    for (const std::string_view known : {"d64", "d81", "adf", "hdf", "hardfile"}) {
        if (ascii_iequal(extension, known)) {
            return true;
        }
    }
    return false;
}

// The path is moved into the id before name is read, so name must not view the string that was
// moved in as path.
Entry local_entry_from_facts(const LocationId& location, std::string path, std::string_view name, std::string shown,
                             EntryKind kind, const LocalFacts& facts) {
    return Entry{
        .size = S_ISREG(facts.mode) ? std::optional<std::uint64_t>(facts.size) : std::nullopt,
        .id = EntryId{location, std::move(path)},
        .name = std::move(shown),
        .host_name = std::string(name),
        .type_label = kind == EntryKind::ImageFile ? std::optional(image_label(name)) : std::nullopt,
        .permissions = static_cast<std::uint32_t>(facts.mode),
        .modified = Timestamp{static_cast<std::int64_t>(facts.modified.tv_sec),
                              static_cast<std::uint32_t>(facts.modified.tv_nsec)},
        .hidden = !name.empty() && name.front() == '.',
        .kind = kind,
    };
}

Entry local_entry_from_stat(const LocationId& location, std::string path, std::string_view name,
                            const struct stat& info) {
    return local_entry_from_facts(location, std::move(path), name, shown_name(name), local_kind(name, info.st_mode),
                                  local_facts(info));
}

Entry local_entry_from_stat(const LocationId& location, const std::filesystem::path& path, const struct stat& info) {
    // Copied into a string because filename() returns a temporary, and a view of it would dangle.
    const std::string name = path.filename().native();
    return local_entry_from_stat(location, path.native(), name, info);
}

} // namespace file_manager
