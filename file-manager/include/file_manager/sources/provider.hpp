#pragma once

// The one model of browsable places. Every place (the local disk, the inside of a disk image, a network
// machine) is served by a `Provider`; identifiers carry the provider's id and bytes only that provider
// reads. Callers store, compare and hash identifiers but never look inside them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_manager {

class ProviderId {
  public:
    ProviderId() = default;
    explicit ProviderId(std::string text) : text_(std::move(text)) {}
    static ProviderId make(std::string_view text) { return ProviderId(std::string(text)); }

    const std::string& text() const { return text_; }
    friend bool operator==(const ProviderId&, const ProviderId&) = default;
    friend auto operator<=>(const ProviderId&, const ProviderId&) = default;

  private:
    std::string text_;
};

// `opaque` holds bytes (not necessarily UTF-8) in a std::string.
struct LocationId {
    ProviderId provider;
    std::string opaque;

    static LocationId make(ProviderId provider, std::string_view text) {
        return LocationId{std::move(provider), std::string(text)};
    }
    friend bool operator==(const LocationId&, const LocationId&) = default;
};

struct EntryId {
    LocationId location;
    std::string opaque;

    const ProviderId& provider() const { return location.provider; }
    // The entry's own part first: ids from one listing share their location and differ only there.
    friend bool operator==(const EntryId& a, const EntryId& b) {
        return a.opaque == b.opaque && a.location == b.location;
    }
};

enum class LocationKind : std::uint8_t {
    Local = 0,
    RemoteMount = 1,
    DiskImage = 2,
    RetroTarget = 3,
    Machine = RetroTarget, // the file manager's word for the same place
};

enum class Capability : std::uint8_t {
    Browse = 0,
    NewFolder = 1,
    NewFile = 2,
    Read = 3,
    Write = 4,
    Rename = 5,
    CopyInto = 6,
    MoveInto = 7,
    Trash = 8,
    DeletePermanently = 9,
};

// The word the capability summary shows; the summary's order is `summary_order`.
std::string_view capability_word(Capability capability);
extern const Capability summary_order[10];

// An ordered set of capabilities.
class Capabilities {
  public:
    Capabilities() = default;
    Capabilities(std::initializer_list<Capability> values);
    static Capabilities all();

    bool supports(Capability capability) const { return (bits_ >> static_cast<unsigned>(capability)) & 1u; }
    void insert(Capability capability) { bits_ |= 1u << static_cast<unsigned>(capability); }
    bool empty() const { return bits_ == 0; }
    std::vector<Capability> values() const;
    friend bool operator==(const Capabilities&, const Capabilities&) = default;

  private:
    std::uint16_t bits_ = 0;
};

struct Location {
    LocationId id;
    std::string name;
    std::string display_path;
    Capabilities capabilities;
    LocationKind kind = LocationKind::Local;
    friend bool operator==(const Location&, const Location&) = default;
};

enum class EntryKind : std::uint8_t {
    File = 0,
    ImageFile = 1,
    Directory = 2,
    Symlink = 3,
    Other = 4,
    // The file manager's words for the same kinds.
    DiskImage = ImageFile,
    Folder = Directory,
    Link = Symlink,
    Special = Other,
};

struct Timestamp {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

struct Entry {
    std::optional<std::uint64_t> size;
    EntryId id;
    std::string name;
    std::string host_name; // raw bytes
    std::optional<std::string> type_label;
    std::optional<std::uint32_t> permissions;
    std::optional<Timestamp> modified;
    bool hidden = false;
    EntryKind kind = EntryKind::File;
    friend bool operator==(const Entry&, const Entry&) = default;
};

enum class ProviderErrorKind : std::uint8_t {
    Unavailable = 0,
    NotFound = 1,
    PermissionDenied = 2,
    Unsupported = 3,
    InvalidInput = 4,
    Conflict = 5,
    CrossDevice = 6,
    Interrupted = 7,
    Other = 8,
};

std::string_view kind_name(ProviderErrorKind kind);

struct ProviderError {
    ProviderErrorKind kind = ProviderErrorKind::Other;
    std::string message;

    // The display form: the message alone.
    const std::string& to_string() const { return message; }
    friend bool operator==(const ProviderError&, const ProviderError&) = default;
};

template <class T> using Result = std::expected<T, ProviderError>;
using Status = std::expected<void, ProviderError>;

inline std::unexpected<ProviderError> fail(ProviderErrorKind kind, std::string message) {
    return std::unexpected(ProviderError{kind, std::move(message)});
}

enum class DeleteOutcome : std::uint8_t { MovedToTrash = 0, DeletedPermanently = 1 };

// The readable end of `open_read`; may be moved to another thread. A read of 0 bytes is the end.
class ByteReader {
  public:
    virtual ~ByteReader() = default;
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

// The write end of `create_file_exclusive`, used by the one worker that created it.
class FileSink {
  public:
    virtual ~FileSink() = default;
    // Bytes taken (at least one unless `bytes` is empty), or the failure.
    virtual Result<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
    virtual Status flush() { return {}; }
    Status write_all(std::span<const std::uint8_t> bytes);
    Status write_all(std::string_view bytes) {
        return write_all(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // Makes the file complete under its final name; called once after the last write.
    virtual Status finish() = 0;
    // Stops instead of finishing; names the partial file that remains, if it is still the one written.
    virtual Result<std::optional<EntryId>> abandon() = 0;
    // A sink that waits on a peer to take its bytes (a network machine) gives that wait up soon after `stop`
    // is set, so a cancel ends a write in progress rather than after it.
    virtual void stop_when(std::shared_ptr<const std::atomic<bool>> stop) { (void)stop; }
};

struct ExclusiveFile {
    EntryId id;
    std::unique_ptr<FileSink> sink;
};

// Every provider is shared between threads and safe for concurrent calls.
class Provider {
  public:
    virtual ~Provider() = default;

    virtual ProviderId id() const = 0;
    virtual Result<std::vector<Location>> root_locations() const = 0;
    virtual Result<Location> describe_location(const LocationId& location) const = 0;
    virtual Result<std::vector<Entry>> list(const LocationId& location) const = 0;
    virtual Result<Location> child_location(const EntryId& entry) const = 0;
    virtual Result<Location> open_location(const EntryId& entry) const = 0;
    virtual Result<std::optional<Location>> parent_location(const LocationId& location) const = 0;
    virtual Result<Entry> create_directory(const LocationId& location, std::string_view name) const = 0;
    virtual Result<Entry> create_file(const LocationId& location, std::string_view name) const = 0;
    virtual Result<Entry> rename(const EntryId& entry, std::string_view new_name) const = 0;
    virtual Result<DeleteOutcome> remove(const EntryId& entry, bool permanent, bool recursive) const = 0;
    virtual Result<std::unique_ptr<ByteReader>> open_read(const EntryId& entry) const = 0;
    virtual Result<ExclusiveFile> create_file_exclusive(const LocationId& location, std::string_view name) const = 0;
    virtual Result<Entry> move_within(const EntryId& entry, const LocationId& destination,
                                      std::string_view name) const = 0;
    virtual std::optional<std::filesystem::path> local_path(const EntryId& entry) const;
    // The text that stands for a file with no byte stream of its own (a GEOS file in a disk image); none for
    // every other file.
    virtual Result<std::optional<std::string>> geos_description(const EntryId& entry) const;

    // `delete` is a keyword here; both spellings reach the same operation.
    Result<DeleteOutcome> delete_entry(const EntryId& entry, bool permanent, bool recursive) const {
        return remove(entry, permanent, recursive);
    }
};

// The refusals every provider gives for another provider's identifiers.
inline constexpr std::string_view foreign_entry_message = "Entry belongs to a different provider";
inline constexpr std::string_view foreign_location_message = "Location belongs to a different provider";
Status check_provider(const ProviderId& own, const EntryId& entry, std::string_view message = foreign_entry_message);
Status check_provider(const ProviderId& own, const LocationId& location,
                      std::string_view message = foreign_location_message);

// Diagnostic forms.
std::string debug_text(const ProviderId& id);
std::string debug_text(const LocationId& id);
std::string debug_text(const EntryId& id);
std::string debug_text(const ProviderError& error);

namespace host_path {
// On a POSIX host every byte string is a path.
Result<std::filesystem::path> bytes_path(std::string_view bytes);
} // namespace host_path

} // namespace file_manager

template <> struct std::hash<file_manager::ProviderId> {
    std::size_t operator()(const file_manager::ProviderId& id) const noexcept {
        return std::hash<std::string>{}(id.text());
    }
};
template <> struct std::hash<file_manager::LocationId> {
    std::size_t operator()(const file_manager::LocationId& id) const noexcept {
        const std::size_t a = std::hash<std::string>{}(id.provider.text());
        return a ^ (std::hash<std::string>{}(id.opaque) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};
template <> struct std::hash<file_manager::EntryId> {
    std::size_t operator()(const file_manager::EntryId& id) const noexcept {
        const std::size_t a = std::hash<file_manager::LocationId>{}(id.location);
        return a ^ (std::hash<std::string>{}(id.opaque) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};
