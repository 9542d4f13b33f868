/*
 * Presents the volumes of an Apollo, reached over the network, as a browsable tree of files. A
 * LocationId holds a path such as Work:Src/Lib, or the empty path for the list of volumes, and an
 * EntryId adds a name as Latin-1 bytes. Operations turn ids back into a path and pass it through
 * cleared(), which compares its volume with volumes_, before the path goes to the wire. That list
 * comes from the probe in connect_with and is refreshed when list() shows the volumes. File
 * contents are staged in anonymous temporary files in both directions.
 */
#include <file_manager/apollo_volume/apollo_volume_provider.hpp>
#include <core/try.hpp>
#include <file_manager/sources/listed_name.hpp>

#include "sources/local_io.hpp"
#include "sources/staged_upload.hpp"
#include "sources/ascii.hpp"
#include "sources/listing_order.hpp"

#include <core/debug_text.hpp>
#include <core/temp_folder.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace file_manager {
namespace {

namespace apollo = transfer::apollo;
using apollo_volume::join;
using apollo_volume::leaf;

// Latin-1 bytes equal the first 256 code points, so each byte is appended as one: E9 becomes
// U+00E9, in UTF-8 the bytes C3 A9. The cast through unsigned char keeps bytes above 7F from
// turning negative where char is signed.
std::string apollo_latin1_text(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        core::utf8::append(text, static_cast<char32_t>(static_cast<unsigned char>(byte)));
    }
    return text;
}

// Accepts one name, not a path, whose characters all fit in Latin-1, and returns it still as
// UTF-8. Validity is tested first because decode() below works on the same text. An é (U+00E9)
// passes, a € (U+20AC) is refused.
Result<std::string> apollo_checked_name(std::string_view name) {
    if (!core::utf8::is_valid(name)) {
        return fail(ProviderErrorKind::InvalidInput, "That name is not text the Amiga can hold.");
    }
    if (name.empty() || name == "." || name == "..") {
        return fail(ProviderErrorKind::InvalidInput, "Enter a name.");
    }
    if (name.find_first_of("/:") != std::string_view::npos) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("'{}' is a path, not a name.", name));
    }
    for (const char32_t c : core::utf8::decode(name)) {
        if (c > 0xFF) {
            std::string shown;
            core::utf8::append(shown, c);
            return fail(ProviderErrorKind::InvalidInput,
                        fmt::format("'{}' contains '{}', which Amiga text encoding cannot represent.", name, shown));
        }
    }
    return std::string(name);
}

// Holds a new file's bytes locally until finish() sends them in one transfer. After a failure,
// abandon() tells the caller which partial file is left on the server, if one can be named; it
// deletes nothing there itself.
class ApolloUpload final : public StagedUpload {
  public:
    ApolloUpload(std::string host, std::string remote_path, std::string name, std::string drawer, EntryId id,
                 std::shared_ptr<apollo_volume::Wire> wire, core::UniqueFd staging)
        : StagedUpload(std::move(staging)), host_(std::move(host)), remote_path_(std::move(remote_path)),
          name_(std::move(name)), drawer_(std::move(drawer)), id_(std::move(id)), wire_(std::move(wire)) {}

    Status finish() override {
        core::UniqueFd staging = TAMLORE_TRY(take_staging());
        // Seeking to the end gives the length, which put_file_from is told before it asks for
        // data. The seek back to 0 matters because the callback reads from the current position.
        const off_t length = ::lseek(staging.get(), 0, SEEK_END);
        if (length < 0 || ::lseek(staging.get(), 0, SEEK_SET) != 0) {
            return fail(ProviderErrorKind::Other, fmt::format("Could not finish staging '{}': {}", name_,
                                                              std::generic_category().message(errno)));
        }
        if (length == 0) {
            return fail(ProviderErrorKind::InvalidInput,
                        fmt::format("'{}' is empty, and {} cannot store an empty file: the server abandons a "
                                    "zero-byte transfer without confirming it.",
                                    name_, host_));
        }
        const int fd = staging.get();
        auto sent = wire_->put_file_from(
            remote_path_, static_cast<std::uint64_t>(length),
            [&](std::span<char> buffer) -> std::expected<void, std::string> {
                // Set as soon as the wire asks for data. From then on a file under the real name
                // may exist on the server, and abandon() has to look for it.
                started_ = true;
                std::size_t done = 0;
                // read() may return less than was asked for, so the loop runs until the buffer is
                // full. An early end is an error, because the length has already been given to the
                // wire.
                while (done < buffer.size()) {
                    const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
                    if (got <= 0) {
                        return std::unexpected(got == 0 ? std::string("the staged copy ended early")
                                                        : std::generic_category().message(errno));
                    }
                    done += static_cast<std::size_t>(got);
                }
                return {};
            });
        if (sent) {
            return {};
        }
        using K = apollo::ApolloError::Kind;
        const K kind = sent.error().kind;
        // If no data was asked for, the four kinds named here are taken to mean that nothing was
        // created. Any other failure leaves open whether the server had already made the file.
        if (!started_ && kind != K::Invalid && kind != K::Resolve && kind != K::Connect && kind != K::Refused) {
            ownership_unknown_ = true;
        }
        return std::unexpected(apollo_volume::refusal(sent.error(), host_));
    }

    Result<std::optional<EntryId>> abandon() override {
        drop_staging();
        if (ownership_unknown_) {
            return fail(ProviderErrorKind::Unavailable,
                        fmt::format("The upload of '{}' lost its reply before ownership was confirmed; any real-name "
                                    "file cannot safely be identified as this transfer's partial.",
                                    name_));
        }
        // Nothing was sent, so there is no partial file to report.
        if (!started_) {
            return std::optional<EntryId>();
        }
        auto listing = wire_->list_dir(drawer_);
        if (!listing) {
            return std::unexpected(apollo_volume::refusal(listing.error(), host_));
        }
        for (const auto& record : *listing) {
            // Case is ignored, and the id is built from the bytes the server lists: if readme was
            // uploaded and README is listed, the id says README. A folder of that name is passed
            // over.
            if (!record.is_dir && ascii_iequal(record.name, name_)) {
                return std::optional(EntryId{id_.location, record.name_bytes});
            }
        }
        return std::optional<EntryId>();
    }

  private:
    std::string host_;
    std::string remote_path_;
    std::string name_;
    // The folder that abandon() lists. It goes straight to the wire there, since prepared_child
    // already cleared it.
    std::string drawer_;
    EntryId id_;
    std::shared_ptr<apollo_volume::Wire> wire_;
    bool started_ = false;
    bool ownership_unknown_ = false;
};

} // namespace

Result<std::shared_ptr<ApolloVolumeProvider>> ApolloVolumeProvider::connect(std::string_view host_text) {
    // Trimmed before the test, so a text of blanks counts as empty.
    const std::string host(core::utf8::trim(host_text));
    if (host.empty()) {
        return fail(ProviderErrorKind::InvalidInput, "Enter the Apollo's host name or address.");
    }
    return connect_with(host, apollo_volume::net_wire(host));
}

Result<std::shared_ptr<ApolloVolumeProvider>>
ApolloVolumeProvider::connect_with(std::string host, std::shared_ptr<apollo_volume::Wire> wire) {
    // One probe shows that the host answers and also supplies the first list of volumes, which
    // cleared() needs to let a path through.
    auto probe = wire->probe();
    if (!probe) {
        return std::unexpected(apollo_volume::refusal(probe.error(), host));
    }
    if (probe->volumes.empty()) {
        return fail(
            ProviderErrorKind::Unavailable,
            fmt::format("{} answered, but reported no mounted volumes \u2014 there is nothing to browse.", host));
    }
    const std::string version =
        fmt::format("ApolloExplorer {}.{}.{}", probe->version[0], probe->version[1], probe->version[2]);
    return std::shared_ptr<ApolloVolumeProvider>(
        new ApolloVolumeProvider(std::move(host), version, std::move(wire), std::move(probe->volumes)));
}

// Builds the description from the path alone, without asking the server. The capabilities are the
// same at every depth, so the list of volumes carries them too; prepared_child and remove() are
// what refuse changes there.
Location ApolloVolumeProvider::location(std::string_view path) const {
    return Location{
        .id = LocationId{id(), std::string(path)},
        .name = path.empty() ? host_ : leaf(path),
        .display_path =
            path.empty() ? fmt::format("{} \u00b7 volumes", host_) : fmt::format("{} \u00b7 {}", host_, path),
        .capabilities = {Capability::Browse, Capability::NewFolder, Capability::Read, Capability::Write,
                         Capability::CopyInto, Capability::MoveInto, Capability::DeletePermanently},
        .kind = LocationKind::RetroTarget,
    };
}

// Turns a location id back into its path. An empty path is valid and stands for the list of
// volumes; any other must name a volume, but whether that volume is mounted is left to cleared().
Result<std::string> ApolloVolumeProvider::checked_location_path(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    if (!core::utf8::is_valid(location_id.opaque)) {
        return fail(ProviderErrorKind::InvalidInput, "Not an Apollo path this provider issued");
    }
    if (!location_id.opaque.empty() && !apollo::volume_of(location_id.opaque)) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("Not an Apollo path this provider issued: {}", location_id.opaque));
    }
    return location_id.opaque;
}

Result<std::string> ApolloVolumeProvider::checked_entry_path(const EntryId& entry_id) const {
    auto place = checked_location_path(entry_id.location);
    if (!place) {
        return place;
    }
    // The id holds Latin-1 bytes while paths are UTF-8, so the name is converted before it is
    // joined. A '/' or ':' inside it could lead to another folder or volume than the id's own
    // location, so both are refused.
    const std::string name = apollo_latin1_text(entry_id.opaque);
    if (name.empty() || name.find_first_of("/:") != std::string::npos) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("Not an Apollo entry this provider issued: {}", core::debug_quoted(name)));
    }
    return join(*place, name);
}

// Returns the path unchanged if its volume is in volumes_, ignoring case: work:Src passes when
// Work is known. Call it before a path goes to the wire, for the reason the error text below
// gives.
Result<std::string> ApolloVolumeProvider::cleared(std::string_view path) const {
    const auto volume = apollo::volume_of(path);
    if (!volume) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("'{}' names no Amiga volume, like Personal:Sources.", path));
    }
    // Shared, so that several operations can check at once while list() takes the lock exclusively
    // to replace volumes_. It is held to the end because the error text reads the list again.
    std::shared_lock guard(volumes_lock_);
    for (const auto& known : volumes_) {
        if (ascii_iequal(known, *volume)) {
            return std::string(path);
        }
    }
    std::string names;
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        names += (i == 0 ? "" : ", ") + volumes_[i];
    }
    return fail(ProviderErrorKind::NotFound,
                fmt::format("'{}:' is not mounted on {}. It has: {}. Nothing was sent: a path on an unknown volume "
                            "pops a requester on the Amiga that blocks the server until someone answers it.",
                            *volume, host_, names));
}

Result<std::vector<apollo::DirEntry>> ApolloVolumeProvider::list_drawer(std::string_view path) const {
    // Listing sends the path as well, so it needs clearing as much as a write does.
    auto checked = TAMLORE_TRY(cleared(path));
    auto listing = wire_->list_dir(checked);
    if (!listing) {
        return std::unexpected(apollo_volume::refusal(listing.error(), host_));
    }
    return std::move(*listing);
}

// Looks a name up in a fresh listing. An empty optional means the folder was read and has no such
// name; a failed listing is an error, so callers can tell the two apart.
Result<std::optional<apollo::DirEntry>> ApolloVolumeProvider::listed_in(std::string_view drawer,
                                                                        std::string_view name) const {
    auto listing = TAMLORE_TRY(list_drawer(drawer));
    for (const auto& record : listing) {
        if (record.name == name) {
            return std::optional(record);
        }
    }
    // Tried only after the whole listing has no exact match, so that an entry spelled exactly as
    // asked wins over one that differs in case and happens to come first.
    for (const auto& record : listing) {
        if (ascii_iequal(record.name, name)) {
            return std::optional(record);
        }
    }
    return std::optional<apollo::DirEntry>();
}

// The id keeps the name's raw bytes and the entry shows its text; checked_entry_path later
// converts the bytes back. Folders get no size rather than 0.
Entry ApolloVolumeProvider::entry(const LocationId& place, const apollo::DirEntry& record) const {
    return Entry{
        .size = record.is_dir ? std::nullopt : std::optional<std::uint64_t>(record.size),
        .id = EntryId{place, record.name_bytes},
        .name = record.name,
        .host_name = record.name,
        .kind = record.is_dir ? EntryKind::Directory : EntryKind::File,
    };
}

Result<Location> ApolloVolumeProvider::describe_location(const LocationId& location_id) const {
    auto path = TAMLORE_TRY(checked_location_path(location_id));
    return location(path);
}

Result<std::vector<Entry>> ApolloVolumeProvider::list(const LocationId& location_id) const {
    auto path = TAMLORE_TRY(checked_location_path(location_id));
    std::vector<Entry> entries;
    if (path.empty()) {
        // The volumes are asked for again each time, so one mounted since connecting shows up here
        // and is then accepted by cleared().
        auto probe = wire_->probe();
        if (!probe) {
            return std::unexpected(apollo_volume::refusal(probe.error(), host_));
        }
        {
            // Taken only after the probe has returned, so the network exchange does not hold up
            // other operations waiting for the lock.
            std::unique_lock guard(volumes_lock_);
            volumes_ = probe->volumes;
        }
        for (const auto& volume : probe->volumes) {
            if (!plain_listed_name(volume)) {
                continue;
            }
            // A volume has no directory record of its own, so one is made up as a folder and its
            // name turned into the Latin-1 bytes an id needs.
            entries.push_back(
                entry(location_id, apollo::DirEntry{volume, apollo_volume::latin1_from_str(volume), 0, true}));
        }
    } else {
        auto listing = TAMLORE_TRY(list_drawer(path));
        for (const auto& record : listing) {
            // Both forms must pass, because the bytes go into the id and the text becomes the
            // visible name. Entries that fail are left out without an error.
            if (plain_listed_name(record.name_bytes) && plain_listed_name(record.name)) {
                entries.push_back(entry(location_id, record));
            }
        }
    }
    sort_folders_first_by_lower_name(entries);
    return entries;
}

Result<Location> ApolloVolumeProvider::child_location(const EntryId& entry_id) const {
    auto path = TAMLORE_TRY(checked_entry_path(entry_id));
    return location(path);
}

// Cuts the path at its last separator: Work:Src/Lib gives Work:Src, Work:Src gives Work:, and
// Work: gives the empty path of the volume list. That list has no parent, so it yields an empty
// optional.
Result<std::optional<Location>> ApolloVolumeProvider::parent_location(const LocationId& location_id) const {
    auto path = TAMLORE_TRY(checked_location_path(location_id));
    if (path.empty()) {
        return std::optional<Location>();
    }
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
        return std::optional(location(path.substr(0, slash)));
    }
    const std::size_t colon = path.find(':');
    if (colon + 1 == path.size()) {
        return std::optional(location(""));
    }
    return std::optional(location(path.substr(0, colon + 1)));
}

// Checks shared by everything that creates an entry: the place must lie inside a volume, the name
// must be valid, the volume known and the name not yet in use. Returns the full path to create.
Result<std::string> ApolloVolumeProvider::prepared_child(const LocationId& place, std::string_view name) const {
    auto path = checked_location_path(place);
    if (!path) {
        return path;
    }
    if (path->empty()) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("{} lists its volumes here; open one to put something in it.", host_));
    }
    auto valid = apollo_checked_name(name);
    if (!valid) {
        return valid;
    }
    auto target = cleared(join(*path, *valid));
    if (!target) {
        return target;
    }
    // The lookup ignores case, so a new readme conflicts with an existing README, whether that is
    // a file or a folder.
    auto taken = TAMLORE_TRY(listed_in(*path, *valid));
    if (taken) {
        return fail(ProviderErrorKind::Conflict, fmt::format("'{}' already exists on {}.", *valid, host_));
    }
    return target;
}

Result<Entry> ApolloVolumeProvider::create_directory(const LocationId& place, std::string_view name) const {
    auto target = TAMLORE_TRY(prepared_child(place, name));
    if (auto made = wire_->make_dir(target); !made) {
        return std::unexpected(apollo_volume::refusal(made.error(), host_));
    }
    // Built from the requested name without listing the folder again.
    return entry(place, apollo::DirEntry{std::string(name), apollo_volume::latin1_from_str(name), 0, true});
}

// The same limit that makes ApolloUpload::finish() refuse a length of 0. A file with contents goes
// through create_file_exclusive.
Result<Entry> ApolloVolumeProvider::create_file(const LocationId&, std::string_view) const {
    return fail(ProviderErrorKind::Unsupported,
                fmt::format("{} cannot store an empty file: the server abandons a zero-byte transfer without "
                            "confirming it.",
                            host_));
}

Result<Entry> ApolloVolumeProvider::rename(const EntryId&, std::string_view) const {
    return fail(ProviderErrorKind::Unsupported,
                fmt::format("{} cannot rename: its server ignores the result and answers as if it had made a folder, "
                            "so a rename could not be confirmed.",
                            host_));
}

Result<Entry> ApolloVolumeProvider::move_within(const EntryId&, const LocationId&, std::string_view) const {
    // CrossDevice instead of Unsupported marks the move as still possible by copying and deleting,
    // as the text says.
    return fail(ProviderErrorKind::CrossDevice,
                fmt::format("{} cannot move anything in place; this move is a copy and a delete.", host_));
}

// Deletes a file or a whole folder, and only if the caller accepts that it is permanent. All
// checks come before the first delete request, so a refusal leaves the server unchanged.
Result<DeleteOutcome> ApolloVolumeProvider::remove(const EntryId& entry_id, bool permanent, bool recursive) const {
    if (!permanent) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("{} has no trash; deletion there is permanent.", host_));
    }
    auto path = TAMLORE_TRY(checked_entry_path(entry_id));
    auto drawer = TAMLORE_TRY(checked_location_path(entry_id.location));
    const std::string name = leaf(path);
    // An entry whose location is the empty path is a volume itself.
    if (drawer.empty()) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("'{}' is a volume of {}; it cannot be deleted from here.", name, host_));
    }
    // Looked up afresh because the id does not say whether it means a file or a folder, and the
    // two need different requests.
    auto record = TAMLORE_TRY(listed_in(drawer, name));
    if (!record) {
        return fail(ProviderErrorKind::NotFound, fmt::format("'{}' is no longer on {}.", name, host_));
    }
    auto checked = TAMLORE_TRY(cleared(path));
    if (!(record)->is_dir) {
        if (auto removed = wire_->delete_file(checked); !removed) {
            return std::unexpected(apollo_volume::refusal(removed.error(), host_));
        }
        return DeleteOutcome::DeletedPermanently;
    }
    // Asked of every folder, even an empty one, since its contents are not examined here.
    if (!recursive) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("Recursive deletion was not confirmed for '{}'.", name));
    }
    if (auto removed = wire_->delete_dir(checked); !removed) {
        return std::unexpected(apollo_volume::refusal(removed.error(), host_));
    }
    // A reply without an error does not prove that the folder is gone, so a second listing
    // decides. Files get no such check.
    auto still = TAMLORE_TRY(listed_in(drawer, name));
    if (still) {
        return fail(ProviderErrorKind::Other,
                    fmt::format("'{}' is still on {} after deleting it \u2014 something in it could not be removed.",
                                name, host_));
    }
    return DeleteOutcome::DeletedPermanently;
}

// Downloads the whole file before it returns, so a transfer that breaks off fails here and not
// halfway through the caller's reading. The staging file must have room for all of it.
Result<std::unique_ptr<ByteReader>> ApolloVolumeProvider::open_read(const EntryId& entry_id) const {
    auto path = TAMLORE_TRY(checked_entry_path(entry_id));
    auto checked = TAMLORE_TRY(cleared(path));
    auto staging = core::temp::anonymous_file();
    if (!staging) {
        return fail(ProviderErrorKind::Other,
                    fmt::format("Could not stage the copy: {}", std::generic_category().message(staging.error())));
    }
    const int fd = staging->get();
    auto got = wire_->get_file_to(checked, [fd](std::string_view bytes) -> std::expected<void, std::string> {
        std::size_t done = 0;
        // write() may take only part of the bytes, so the rest is offered again until all are
        // stored. An error text returned here goes back through get_file_to.
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                return std::unexpected(std::generic_category().message(errno));
            }
            done += static_cast<std::size_t>(put);
        }
        return {};
    });
    if (!got) {
        return std::unexpected(apollo_volume::refusal(got.error(), host_));
    }
    // Writing left the position at the end, where a reader would find nothing.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return fail(ProviderErrorKind::Other, fmt::format("Could not read back the copy of '{}': {}", leaf(path),
                                                          std::generic_category().message(errno)));
    }
    return make_fd_reader(std::move(*staging));
}

// Sends no file data yet: it checks the name, opens a staging file and hands both to an
// ApolloUpload, whose finish() does the transfer. The new file therefore does not exist on the
// server when this returns.
Result<ExclusiveFile> ApolloVolumeProvider::create_file_exclusive(const LocationId& place,
                                                                  std::string_view name) const {
    auto target = TAMLORE_TRY(prepared_child(place, name));
    auto staging = core::temp::anonymous_file();
    if (!staging) {
        return fail(ProviderErrorKind::Other,
                    fmt::format("Could not stage the upload: {}", std::generic_category().message(staging.error())));
    }
    EntryId new_id{place, apollo_volume::latin1_from_str(name)};
    // The upload gets its own copy of new_id, because the original is moved into the result
    // afterwards.
    auto upload = std::make_unique<ApolloUpload>(host_, target, std::string(name), place.opaque, new_id, wire_,
                                                 std::move(*staging));
    return ExclusiveFile{std::move(new_id), std::move(upload)};
}

} // namespace file_manager
