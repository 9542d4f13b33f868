/*
 * Lets the file manager browse and read inside Amiga disk images as if they were folders. A
 * location id carries the image path and an address inside it, either the list of partitions or a
 * folder of one volume; an entry id adds a partition's position or a raw file name. The operations
 * decode the id and read the image anew, so nothing is cached and a changed image shows up as an
 * error or as new contents. Reading itself is left to amiga_disk, whose errors are translated
 * here.
 */
#include <file_manager/amiga_image/amiga_disk.hpp>
#include <core/try.hpp>
#include <file_manager/amiga_image/amiga_image_provider.hpp>
#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sources/listed_name.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <sys/stat.h>
#include <variant>

namespace file_manager {
namespace {

// Stands between the parts of a location id. An image path containing this byte is refused by
// AmigaImageProvider::location, so the first one found always ends the path.
constexpr char separator = '\x1f';
constexpr std::string_view foreign_message = "Amiga-image location belongs to a different provider";

// The list of partitions; it needs no data beyond the image path.
struct Partitions {};
// A folder inside one volume. Without a partition, the volume spans the whole image. The
// components are raw on-disk names from the root down, and none means the root itself.
struct Folder {
    std::optional<std::uint32_t> partition;
    std::vector<std::string> components;
};
using Address = std::variant<Partitions, Folder>;

// A decoded location id, the form split_location produces and encode_address takes apart again
// into text.
struct Split {
    std::filesystem::path image;
    Address address;
};

// The part of the image a volume occupies, in 512-byte blocks.
struct Window {
    std::uint64_t first_block = 0;
    std::uint64_t block_count = 0;
};

std::unexpected<ProviderError> invalid_amiga_identity() {
    return fail(ProviderErrorKind::InvalidInput, "Invalid Amiga-image location identity");
}

// Only a missing entry and a system error keep a kind of their own; damaged and unusable images
// both count as invalid input.
ProviderError amiga_disk_error(const amiga_disk::AmigaDiskError& error) {
    using K = amiga_disk::AmigaDiskError::Kind;
    const ProviderErrorKind kind = error.kind == K::Missing ? ProviderErrorKind::NotFound
                                   : error.kind == K::Io    ? ProviderErrorKind::Other
                                                            : ProviderErrorKind::InvalidInput;
    return ProviderError{kind, error.message};
}

ProviderError amiga_io_error(int code) {
    const ProviderErrorKind kind = code == EPERM || code == EACCES ? ProviderErrorKind::PermissionDenied
                                   : code == ENOENT                ? ProviderErrorKind::NotFound
                                                                   : ProviderErrorKind::Other;
    return ProviderError{kind, std::generic_category().message(code)};
}

// Parses a whole string as a position, or returns nothing for empty text, trailing characters or
// overflow. from_chars does not accept a plus sign, so one is removed first: +3 gives 3, 3x gives
// nothing.
std::optional<std::uint32_t> partition_position(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Writing the separator as a bar, a partition list becomes a.adf|L, the root of an unpartitioned
// image a.adf|D, and the folder Docs of the second partition a.adf|D1|Docs. split_location must
// accept the same forms, so change both together.
std::string encode_address(const std::filesystem::path& image, const Address& address) {
    std::string opaque = image.native();
    opaque.push_back(separator);
    if (std::holds_alternative<Partitions>(address)) {
        return opaque + "L";
    }
    const auto& folder = std::get<Folder>(address);
    opaque.push_back('D');
    if (folder.partition) {
        opaque += std::to_string(*folder.partition);
    }
    for (const auto& component : folder.components) {
        opaque.push_back(separator);
        opaque += component;
    }
    return opaque;
}

// The inverse of encode_address. It checks only the form of the id; whether the image, partition
// or folder exists shows when they are opened.
Result<Split> split_location(const LocationId& location) {
    if (location.provider.text() != amiga_image_provider_id) {
        return fail(ProviderErrorKind::InvalidInput, std::string(foreign_message));
    }
    const std::string_view opaque = location.opaque;
    const std::size_t at = opaque.find(separator);
    // At least one byte must follow the separator, which the look at the first character of the
    // rest relies on.
    if (at == std::string_view::npos || at + 1 == opaque.size()) {
        return invalid_amiga_identity();
    }
    const std::filesystem::path image(std::string(opaque.substr(0, at)));
    const std::string_view rest = opaque.substr(at + 1);
    if (rest == "L") {
        return Split{image, Partitions{}};
    }
    if (rest.front() != 'D') {
        return invalid_amiga_identity();
    }
    std::string_view tail = rest.substr(1);
    const std::size_t next = tail.find(separator);
    Folder folder;
    const std::string_view digits = tail.substr(0, next);
    // No digits is a valid case: it names the volume of an image without a partition table.
    if (!digits.empty()) {
        folder.partition = partition_position(digits);
        if (!folder.partition || digits.front() == '-') {
            return invalid_amiga_identity();
        }
    }
    if (next != std::string_view::npos) {
        tail.remove_prefix(next + 1);
        // Each separator starts another component, so D1|Docs|Old, with a bar for the separator,
        // gives Docs and Old. The last piece has no separator after it and ends the loop.
        while (true) {
            const std::size_t cut = tail.find(separator);
            folder.components.emplace_back(tail.substr(0, cut));
            if (cut == std::string_view::npos) {
                break;
            }
            tail.remove_prefix(cut + 1);
        }
    }
    return Split{image, std::move(folder)};
}

// Finds the blocks of a volume and checks that the address still fits the image. A partition
// number requires a partition table, and its absence requires that there is none; an id kept from
// before the image was replaced fails here instead of reading the wrong blocks.
Result<Window> volume_window(const std::filesystem::path& image, std::optional<std::uint32_t> partition) {
    auto table = amiga_disk::inspect(image);
    if (!table) {
        return std::unexpected(amiga_disk_error(table.error()));
    }
    if (partition) {
        if (!*table) {
            return fail(ProviderErrorKind::NotFound, "This image no longer has the layout it was opened with.");
        }
        if (*partition >= (*table)->size()) {
            return fail(ProviderErrorKind::NotFound, "That partition is no longer in the image.");
        }
        const auto& chosen = (**table)[*partition];
        // The reading code below works in 512-byte blocks throughout, so other sizes are refused
        // before anything is mounted.
        if (chosen.block_size != 512) {
            return fail(ProviderErrorKind::Unsupported,
                        fmt::format("Partition '{}' uses {}-byte filesystem blocks, and only 512-byte blocks can be "
                                    "read yet.",
                                    chosen.name, chosen.block_size));
        }
        return Window{chosen.first_block, chosen.block_count};
    }
    if (*table) {
        return fail(ProviderErrorKind::NotFound, "This image no longer has the layout it was opened with.");
    }
    struct stat info {};
    if (::stat(image.c_str(), &info) != 0) {
        return std::unexpected(amiga_io_error(errno));
    }
    // A trailing part of a block is left out: 901120 bytes give 1760 blocks, and so do 901121.
    return Window{0, static_cast<std::uint64_t>(info.st_size) / 512};
}

// Falls back to the whole path when there is no filename. Path bytes need not be valid UTF-8,
// hence the lossy conversion.
std::string amiga_image_title(const std::filesystem::path& image) {
    const std::string name = image.filename().native();
    return core::utf8::to_lossy(name.empty() ? image.native() : name);
}

// Joins the decoded names with slashes for display only. The result is empty for the root and must
// not be parsed back.
std::string amiga_path_display(const std::vector<std::string>& components) {
    std::string out;
    for (std::size_t i = 0; i < components.size(); ++i) {
        out += (i == 0 ? "" : "/") + amiga_disk::decode_latin1(components[i]);
    }
    return out;
}

// Builds the location shown to the user. The partition count is used only for a partition list, so
// callers describing a folder may pass 0. For a folder the volume is mounted to get its name, but
// the components are not walked, so success does not prove that the folder exists.
Result<Location> describe_address(const std::filesystem::path& image, const Address& address, std::size_t partitions) {
    Location location{
        .id = LocationId{ProviderId::make(amiga_image_provider_id), encode_address(image, address)},
        .capabilities = {Capability::Browse, Capability::Read},
        .kind = LocationKind::DiskImage,
    };
    if (std::holds_alternative<Partitions>(address)) {
        location.name = amiga_image_title(image);
        location.display_path =
            fmt::format("{} \u2014 {} partition{}", core::path_text(image), partitions, partitions == 1 ? "" : "s");
        return location;
    }
    const auto& folder = std::get<Folder>(address);
    auto span = TAMLORE_TRY(volume_window(image, folder.partition));
    auto volume = amiga_disk::mount(image, span.first_block, span.block_count);
    if (!volume) {
        return std::unexpected(amiga_disk_error(volume.error()));
    }
    // The root of a volume bears the volume's name, a deeper folder its own.
    location.name = folder.components.empty() ? volume->name : amiga_disk::decode_latin1(folder.components.back());
    location.display_path = fmt::format("{} \u2014 {}:{} ({})", core::path_text(image), volume->name,
                                        amiga_path_display(folder.components), volume->filesystem);
    return location;
}

// Leaves the image for the host folder that contains it. An empty optional means there is no such
// folder to go to.
Result<std::optional<Location>> image_host_parent(const std::filesystem::path& image) {
    if (!image.has_relative_path() || image.parent_path().empty()) {
        return std::optional<Location>();
    }
    auto parent = TAMLORE_TRY(LocalProvider::location(image.parent_path()));
    return std::optional(parent);
}

// The folder an address names, as a block of the mounted volume.
struct OpenFolder {
    // Kept with the block because block numbers count from the start of the volume and mean
    // nothing without it.
    Window span;
    std::uint32_t block = 0;
};

// Goes from an address to a block in three steps: find the window, mount it for the root block,
// then walk the components. A failure in any step is returned in provider terms.
Result<OpenFolder> open_amiga_folder(const std::filesystem::path& image, const Folder& folder) {
    auto span = TAMLORE_TRY(volume_window(image, folder.partition));
    auto volume = amiga_disk::mount(image, span.first_block, span.block_count);
    if (!volume) {
        return std::unexpected(amiga_disk_error(volume.error()));
    }
    auto block = amiga_disk::walk(image, span.first_block, span.block_count, volume->root_block, folder.components);
    if (!block) {
        return std::unexpected(amiga_disk_error(block.error()));
    }
    return OpenFolder{span, *block};
}

// Returns 0 both for an image without a table and for a table without partitions; callers that
// must tell these apart use inspect.
Result<std::size_t> amiga_partition_count(const std::filesystem::path& image) {
    auto table = amiga_disk::inspect(image);
    if (!table) {
        return std::unexpected(amiga_disk_error(table.error()));
    }
    return *table ? (*table)->size() : 0;
}

// Adapts FileStream to ByteReader. It owns the stream, so destroying the reader before the end
// closes its side of the socket pair and lets the copying thread stop.
class AmigaFileReader final : public ByteReader {
  public:
    explicit AmigaFileReader(amiga_disk::FileStream stream) : stream_(std::move(stream)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        auto got = stream_.read(buffer);
        if (!got) {
            return fail(ProviderErrorKind::Other, got.error());
        }
        return *got;
    }

  private:
    amiga_disk::FileStream stream_;
};

} // namespace

// Turns a host path into the location where browsing starts: the partition list if the image has a
// table, otherwise the root of the single volume. The path is made absolute first, because the id
// must keep its meaning when the working directory changes.
Result<Location> AmigaImageProvider::location(const std::filesystem::path& path) {
    auto absolute = TAMLORE_TRY(absolute_path(path));
    if (absolute.native().find(separator) != std::string::npos) {
        // The byte separates the image path from the place inside it; such a path cannot be told apart.
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("{} holds a control character that Amiga-image places cannot carry.",
                                core::path_text(absolute)));
    }
    auto table = amiga_disk::inspect(absolute);
    if (!table) {
        return std::unexpected(amiga_disk_error(table.error()));
    }
    if (!*table) {
        return describe_address(absolute, Folder{}, 0);
    }
    // An empty table is refused here rather than shown as an empty folder.
    if ((*table)->empty()) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("{} has a partition table with no partitions.", core::path_text(absolute)));
    }
    return describe_address(absolute, Partitions{}, (*table)->size());
}

// The count is read for folders as well, though only a partition list shows it, so a damaged
// partition table makes both fail.
Result<Location> AmigaImageProvider::describe_location(const LocationId& location_id) const {
    auto where = TAMLORE_TRY(split_location(location_id));
    auto count = TAMLORE_TRY(amiga_partition_count(where.image));
    return describe_address(where.image, where.address, count);
}

// Partitions and folder contents come out as the same Entry type, so a partition looks like a
// folder to the user. The ids differ: a position in the table for a partition, the raw name bytes
// for anything inside a volume.
Result<std::vector<Entry>> AmigaImageProvider::list(const LocationId& location_id) const {
    auto where = TAMLORE_TRY(split_location(location_id));
    std::vector<Entry> entries;
    if (std::holds_alternative<Partitions>(where.address)) {
        auto table = amiga_disk::inspect(where.image);
        if (!table) {
            return std::unexpected(amiga_disk_error(table.error()));
        }
        if (!*table) {
            return fail(ProviderErrorKind::NotFound, "This image no longer has a partition table.");
        }
        for (std::size_t i = 0; i < (*table)->size(); ++i) {
            const auto& partition = (**table)[i];
            // A skipped partition still uses up its position. The ids must stay indexes into the
            // full table, since child_location and volume_window look them up there.
            if (!plain_listed_name(partition.name)) {
                continue;
            }
            // A partition with another block size is listed with that size in its label, although
            // volume_window refuses to open it.
            const std::string label =
                partition.block_size == 512
                    ? partition.dos_type_label() + " partition"
                    : fmt::format("{} partition, {} B blocks", partition.dos_type_label(), partition.block_size);
            // block_count is in 512-byte units whatever the filesystem's own block size, so the
            // factor is fixed.
            entries.push_back(Entry{.size = partition.block_count * 512,
                                    .id = EntryId{location_id, std::to_string(i)},
                                    .name = partition.name,
                                    .host_name = partition.name,
                                    .type_label = label,
                                    .kind = EntryKind::Directory});
        }
        return entries;
    }
    auto folder = TAMLORE_TRY(open_amiga_folder(where.image, std::get<Folder>(where.address)));
    auto items = amiga_disk::list(where.image, folder.span.first_block, folder.span.block_count, folder.block);
    if (!items) {
        return std::unexpected(amiga_disk_error(items.error()));
    }
    for (const auto& item : *items) {
        using K = amiga_disk::EntryKind;
        // Both forms are checked because both are used: the raw bytes go into ids, the decoded
        // text onto the screen.
        if (!plain_listed_name(item.raw_name) || !plain_listed_name(item.name)) {
            continue;
        }
        // The id takes the raw name because amiga_disk::child compares raw bytes; a decoded name
        // with an accent would not be found again.
        entries.push_back(Entry{
            .size = item.size,
            .id = EntryId{location_id, item.raw_name},
            .name = item.name,
            .host_name = item.name,
            .type_label = item.kind == K::File   ? std::optional<std::string>("Amiga file")
                          : item.kind == K::Link ? std::optional<std::string>("Amiga link")
                                                 : std::nullopt,
            .modified =
                item.modified && *item.modified >= 0 ? std::optional(Timestamp{*item.modified, 0}) : std::nullopt,
            .kind = item.kind == K::File   ? EntryKind::File
                    : item.kind == K::Link ? EntryKind::Symlink
                                           : EntryKind::Directory,
        });
    }
    return entries;
}

// Steps from an entry into the place it names. In a partition list the id is read as a position;
// inside a volume it is a raw name that is looked up again, so an entry that has vanished since
// the listing is reported.
Result<Location> AmigaImageProvider::child_location(const EntryId& entry) const {
    auto where = TAMLORE_TRY(split_location(entry.location));
    if (std::holds_alternative<Partitions>(where.address)) {
        auto position = partition_position(entry.opaque);
        if (!position) {
            return invalid_amiga_identity();
        }
        auto table = amiga_disk::inspect(where.image);
        if (!table) {
            return std::unexpected(amiga_disk_error(table.error()));
        }
        if (!*table) {
            return fail(ProviderErrorKind::NotFound, "This image no longer has a partition table.");
        }
        TAMLORE_TRY_VOID(volume_window(where.image, *position));
        return describe_address(where.image, Folder{*position, {}}, (*table)->size());
    }
    const auto& folder = std::get<Folder>(where.address);
    auto open = TAMLORE_TRY(open_amiga_folder(where.image, folder));
    auto found = amiga_disk::child(where.image, open.span.first_block, open.span.block_count, open.block, entry.opaque);
    if (!found) {
        return std::unexpected(amiga_disk_error(found.error()));
    }
    // Links are refused along with files, since only real folders can be walked into later.
    if (found->kind != amiga_disk::EntryKind::Directory) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("'{}' is not a folder.", found->name));
    }
    // The raw id is appended, not the decoded name, because walk matches raw bytes. The copy
    // leaves the decoded address as it was.
    Folder inner = folder;
    inner.components.push_back(entry.opaque);
    return describe_address(where.image, inner, 0);
}

// Nothing inside an image can be opened as a place except a partition or folder, so this is the
// same step as child_location.
Result<Location> AmigaImageProvider::open_location(const EntryId& entry) const {
    return child_location(entry);
}

// Goes up one level. A nested folder leads to the one around it, the root of a partition to the
// partition list, and both the partition list and the root of an unpartitioned image to the host
// folder holding the image.
Result<std::optional<Location>> AmigaImageProvider::parent_location(const LocationId& location_id) const {
    auto where = TAMLORE_TRY(split_location(location_id));
    if (std::holds_alternative<Partitions>(where.address)) {
        return image_host_parent(where.image);
    }
    const auto& folder = std::get<Folder>(where.address);
    if (!folder.components.empty()) {
        Folder outer = folder;
        outer.components.pop_back();
        auto described = TAMLORE_TRY(describe_address(where.image, outer, 0));
        return std::optional(described);
    }
    if (folder.partition) {
        auto count = TAMLORE_TRY(amiga_partition_count(where.image));
        auto described = TAMLORE_TRY(describe_address(where.image, Partitions{}, count));
        return std::optional(described);
    }
    return image_host_parent(where.image);
}

// Looks the entry up afresh, so the size FileStream checks against comes from the image as it is
// now, not from an earlier listing. Damage found up front fails here; damage further into the file
// appears as an error from a later read.
Result<std::unique_ptr<ByteReader>> AmigaImageProvider::open_read(const EntryId& entry) const {
    auto where = TAMLORE_TRY(split_location(entry.location));
    if (std::holds_alternative<Partitions>(where.address)) {
        return fail(ProviderErrorKind::InvalidInput, "A partition is not a file.");
    }
    auto open = TAMLORE_TRY(open_amiga_folder(where.image, std::get<Folder>(where.address)));
    auto found = amiga_disk::child(where.image, open.span.first_block, open.span.block_count, open.block, entry.opaque);
    if (!found) {
        return std::unexpected(amiga_disk_error(found.error()));
    }
    // Soft links are refused, while file links pass because amiga_disk::list reports them as
    // files.
    if (found->kind != amiga_disk::EntryKind::File) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("'{}' is not a file.", found->name));
    }
    auto stream = amiga_disk::open_file(where.image, open.span.first_block, open.span.block_count, *found);
    if (!stream) {
        return std::unexpected(amiga_disk_error(stream.error()));
    }
    return std::make_unique<AmigaFileReader>(std::move(*stream));
}

} // namespace file_manager
