/*
 * Presents an FTP server on an Ultimate device as a provider of locations and entries. Public
 * calls check the provider id and path before they lease a control connection from the shared
 * pool, and ids carry the raw path bytes while shown names are lossy text. Listing, renaming and
 * deleting go through list_path, rename_path and delete_path. When a command is refused, the code
 * often asks the device about the path again to choose the right error. made_folders_ remembers
 * folders created here and is emptied before a rename or delete, which could make its paths stale.
 */
#include <file_manager/ultimate/ultimate_provider.hpp>
#include <file_manager/sources/listed_name.hpp>
#include <core/try.hpp>

#include <core/utf8.hpp>
#include <transfer/ultimate/device.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager {
namespace {

using ultimate::name_of;

// A folder tree deeper than this is not a real device's; it stops a listing that names itself.
constexpr unsigned max_delete_depth = 64;

int ultimate_listing_group(EntryKind kind) {
    // The order in which list groups entries: folders, then files, then the rest.
    return kind == EntryKind::Directory ? 0 : kind == EntryKind::File ? 1 : 2;
}

std::string shown_bytes(std::string_view bytes) {
    return core::utf8::to_lossy(bytes);
}

} // namespace

// The FTP connection must succeed, while the HTTP query only improves the label. A failure there
// is ignored and leaves the label from the FTP connection, or the host if that is empty.
Result<std::shared_ptr<UltimateProvider>> UltimateProvider::connect(std::string_view host_text, std::uint16_t ftp_port,
                                                                    std::optional<std::uint16_t> http_port,
                                                                    ftp::Timeouts timeouts) {
    const std::string host(core::utf8::trim(host_text));
    if (host.empty()) {
        return fail(ProviderErrorKind::InvalidInput, "Enter the Ultimate's host name or address.");
    }
    auto control = TAMLORE_TRY(ultimate::provided(ftp::Control::connect(host, ftp_port, timeouts)));
    std::string label = control.second.empty() ? host : control.second;
    if (http_port) {
        const transfer::Limits limits{std::chrono::seconds(3), std::chrono::seconds(10), std::chrono::seconds(10)};
        // Port 80 is the default for HTTP and is left out: port 8080 gives "host:8080", port 80
        // just "host".
        const std::string address = *http_port == 80 ? host : fmt::format("{}:{}", host, *http_port);
        auto info = transfer::ultimate::Device(address, limits).info();
        if (info) {
            label = info->product + " " + info->firmware_version;
        }
    }
    // The connection just opened goes into the pool, so the first lease need not log in again.
    auto pool = ftp::Pool::make(host, ftp_port, timeouts, std::move(control.first));
    return std::shared_ptr<UltimateProvider>(new UltimateProvider(host, std::move(label), std::move(pool)));
}

Location UltimateProvider::location(std::string_view path) const {
    const std::string_view name = name_of(path);
    return Location{
        .id = LocationId{id(), std::string(path)},
        .name = name.empty() ? host_ : shown_bytes(name),
        .display_path = host_ + ":" + shown_bytes(path),
        .capabilities = {Capability::Browse, Capability::NewFolder, Capability::Read, Capability::Write,
                         Capability::Rename, Capability::CopyInto, Capability::MoveInto, Capability::DeletePermanently},
        .kind = LocationKind::RetroTarget,
    };
}

Entry UltimateProvider::entry(const LocationId& folder, std::string_view path, const ftp::Listed& listed) const {
    const std::string_view name = name_of(path);
    // The size is given for files only. The id and host_name keep the exact bytes, because a lossy
    // name could not be sent back to the device to find the same entry.
    return Entry{
        .size = listed.kind == ftp::Listed::Kind::File ? std::optional(listed.size) : std::nullopt,
        .id = EntryId{folder, std::string(path)},
        .name = shown_bytes(name),
        .host_name = std::string(name),
        .type_label = std::nullopt,
        .permissions = std::nullopt,
        .modified =
            listed.modified ? std::optional(Timestamp{listed.modified->time_since_epoch().count(), 0}) : std::nullopt,
        .hidden = !name.empty() && name.front() == '.',
        .kind = ultimate::entry_kind(listed.kind),
    };
}

Result<std::vector<Location>> UltimateProvider::root_locations() const {
    return std::vector<Location>{location("/")};
}

Result<Location> UltimateProvider::describe_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(location_id.opaque));
    return location(path);
}

Result<std::vector<std::pair<std::string, ftp::Listed>>> UltimateProvider::list_path(std::string_view path) const {
    auto lease = TAMLORE_TRY(ultimate::provided(pool_->lease()));
    ftp::Control& control = lease.control();
    // MLSD below is sent without a path and lists the working directory, so CWD must come first
    // and on the same control connection.
    auto cwd = TAMLORE_TRY(ultimate::provided(control.command("CWD ", path)));
    if (cwd.code != 250) {
        return fail(ProviderErrorKind::NotFound, fmt::format("No such directory on {}: {}", host_, shown_bytes(path)));
    }
    // The data connection has to be ready before MLSD is sent, as the listing arrives over it.
    auto data = TAMLORE_TRY(ultimate::provided(control.open_data()));
    auto started = TAMLORE_TRY(ultimate::provided(control.command("MLSD")));
    if (started.code != 150 && started.code != 125) {
        return std::unexpected(ultimate::provider_error(control.refused(started, "list", path)));
    }
    auto bytes = TAMLORE_TRY(ultimate::provided(ftp::read_data(control, std::move(data))));
    // The closing reply is read after the data has been drained. Left unread, it would be taken
    // for the answer to the next command on this connection. Anything but 226 means the listing
    // may be cut short, so it is thrown away as a whole.
    auto done = TAMLORE_TRY(ultimate::provided(control.read_reply()));
    if (done.code != 226) {
        return std::unexpected(ultimate::provider_error(control.refused(done, "list", path)));
    }
    std::vector<std::pair<std::string, ftp::Listed>> items;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // The last line may lack a newline. npos + 1 wraps to 0, so without this case the same
        // line would be read for ever.
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Blank lines and lines that do not parse are skipped without an error; one odd line does
        // not spoil the listing.
        auto parsed = line.empty() ? std::nullopt : ftp::parse_mlsd_line(line);
        // The folder itself and its parent, under any name, would make a recursive delete walk for ever.
        if (!parsed || parsed->second.self_or_parent || !plain_listed_name(parsed->first)) {
            continue;
        }
        items.emplace_back(ultimate::join(path, parsed->first), parsed->second);
    }
    return items;
}

Result<std::vector<Entry>> UltimateProvider::list(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(location_id.opaque));
    auto items = TAMLORE_TRY(list_path(path));
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const auto& [item_path, listed] : items) {
        entries.push_back(entry(location_id, item_path, listed));
    }
    // Sorts by group, then by shown name, comparing bytes, so "Z" comes before "a". Two raw names
    // can look the same once made lossy; the stable sort keeps those in the device's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int ga = ultimate_listing_group(a.kind);
        const int gb = ultimate_listing_group(b.kind);
        return ga != gb ? ga < gb : a.name < b.name;
    });
    return entries;
}

Result<Location> UltimateProvider::child_location(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(entry_id.opaque));
    auto lease = TAMLORE_TRY(ultimate::provided(pool_->lease()));
    // Changing into the path is the test for a folder: a file or a missing path is refused with
    // something other than 250. The working directory this leaves behind does no harm to
    // list_path, which sends its own CWD.
    auto cwd = TAMLORE_TRY(ultimate::provided(lease.control().command("CWD ", path)));
    if (cwd.code != 250) {
        return fail(ProviderErrorKind::Unsupported, fmt::format("Cannot browse as a directory: {}", shown_bytes(path)));
    }
    return location(path);
}

Result<Location> UltimateProvider::open_location(const EntryId& entry_id) const {
    return child_location(entry_id);
}

Result<std::optional<Location>> UltimateProvider::parent_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(location_id.opaque));
    // The root has no parent, which is an empty value and not an error.
    if (path == "/") {
        return std::optional<Location>();
    }
    return std::optional(location(ultimate::parent_of(path)));
}

// For callers that need the entry to exist: a missing one, which stat reports as an empty value,
// becomes NotFound here.
Result<ftp::Listed> UltimateProvider::require_listed(ftp::Control& control, std::string_view path) const {
    auto listed = TAMLORE_TRY(ultimate::stat(control, path));
    if (!listed) {
        return fail(ProviderErrorKind::NotFound, fmt::format("'{}' is not on {}.", shown_bytes(name_of(path)), host_));
    }
    return *listed;
}

Result<Entry> UltimateProvider::create_directory(const LocationId& location_id, std::string_view name) const {
    TAMLORE_TRY_VOID(ultimate::validate_name(name));
    TAMLORE_TRY_VOID(check_provider(id(), location_id));
    auto folder = TAMLORE_TRY(ultimate::checked_absolute(location_id.opaque));
    const std::string full = ultimate::join(folder, name);
    auto lease = TAMLORE_TRY(ultimate::provided(pool_->lease()));
    ftp::Control& control = lease.control();
    // MKD itself decides whether the name is free. The device is asked about the path only after a
    // refusal, to tell a taken name from any other cause.
    auto made = TAMLORE_TRY(ultimate::provided(control.command("MKD ", full)));
    if (made.code != 257) {
        auto present = TAMLORE_TRY(ultimate::stat(control, full));
        if (present) {
            return fail(ProviderErrorKind::Conflict,
                        fmt::format("'{}' already exists on {}.", shown_bytes(name), host_));
        }
        return std::unexpected(ultimate::provider_error(control.refused(made, "create the folder", full)));
    }
    // The new name is claimed in its parent, in case that was made here too, and the new folder is
    // then recorded with no names claimed. Both happen before the look at the result, so the
    // record stands even if that look fails.
    made_folders_.claim_unseen(folder, name);
    made_folders_.made(full);
    auto listed = TAMLORE_TRY(require_listed(control, full));
    return entry(location_id, full, listed);
}

Result<Entry> UltimateProvider::create_file(const LocationId&, std::string_view name) const {
    // The name is checked first, so a bad one is reported as invalid input and not as an
    // unsupported action.
    TAMLORE_TRY_VOID(ultimate::validate_name(name));
    return fail(ProviderErrorKind::Unsupported,
                fmt::format("Creating an empty '{}' on {} is not offered; copy a file there instead.",
                            shown_bytes(name), host_));
}

// Renames through RNFR and RNTO and sorts out the refusals. A 450 to RNTO has several causes, so
// the target and then the source are looked at before the error is chosen.
Status UltimateProvider::rename_path(ftp::Control& control, std::string_view old_path, std::string_view new_path,
                                     bool across_folders) const {
    // The device answers 450 for a taken name, but other servers replace it: look first, never replace.
    auto taken = TAMLORE_TRY(ultimate::stat(control, new_path));
    if (taken) {
        return fail(ProviderErrorKind::Conflict,
                    fmt::format("'{}' already exists on {}.", shown_bytes(name_of(new_path)), host_));
    }
    // RNTO must follow RNFR directly on the same connection, so no other command may be put
    // between them. 350 means that the device waits for the new name.
    auto from = TAMLORE_TRY(ultimate::provided(control.command("RNFR ", old_path)));
    if (from.code != 350) {
        return std::unexpected(ultimate::provider_error(control.refused(from, "rename", old_path)));
    }
    auto to = TAMLORE_TRY(ultimate::provided(control.command("RNTO ", new_path)));
    if (to.code == 250) {
        return {};
    }
    if (to.code != 450) {
        return std::unexpected(ultimate::provider_error(control.refused(to, "rename", old_path)));
    }
    // The name was free at the first look but may have been taken since, for example by another
    // client.
    auto present = TAMLORE_TRY(ultimate::stat(control, new_path));
    if (present) {
        return fail(ProviderErrorKind::Conflict,
                    fmt::format("'{}' already exists on {}.", shown_bytes(name_of(new_path)), host_));
    }
    auto source = TAMLORE_TRY(ultimate::stat(control, old_path));
    if (!source) {
        return fail(ProviderErrorKind::NotFound,
                    fmt::format("'{}' is no longer on {}.", shown_bytes(name_of(old_path)), host_));
    }
    // The target is free and the source is still there. Between folders, CrossDevice tells
    // move_entry to copy and delete instead; within one folder that would make no sense, so the
    // error is Other.
    return fail(across_folders ? ProviderErrorKind::CrossDevice : ProviderErrorKind::Other,
                fmt::format("{} refused to rename '{}' in place; the two places may be different drives.", host_,
                            shown_bytes(name_of(old_path))));
}

Result<Entry> UltimateProvider::rename(const EntryId& entry_id, std::string_view new_name) const {
    TAMLORE_TRY_VOID(ultimate::validate_name(new_name));
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(entry_id.opaque));
    // The root has no name of its own: parent_of gives "/" for it, and the new path would lie
    // inside the very folder being renamed.
    if (path == "/") {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Cannot rename the root of {}", host_));
    }
    // The new name replaces the last component only: "/a/old" with "new" becomes "/a/new".
    return renamed_entry(entry_id.location, path, ultimate::join(ultimate::parent_of(path), new_name), false);
}

Result<Entry> UltimateProvider::renamed_entry(const LocationId& folder, const std::string& old_path,
                                              const std::string& target, bool across_folders) const {
    // Paths on record may soon name something else. Were they kept, a name in another folder moved
    // to the same path could wrongly count as unseen. Clearing comes before the attempt, as a
    // failed rename may still have taken effect.
    made_folders_.forget_all();
    auto lease = TAMLORE_TRY(ultimate::provided(pool_->lease()));
    TAMLORE_TRY_VOID(rename_path(lease.control(), old_path, target, across_folders));
    // The entry is read back from its new path, so the result shows what the device now holds
    // there.
    auto listed = TAMLORE_TRY(require_listed(lease.control(), target));
    return entry(folder, target, listed);
}

Result<Entry> UltimateProvider::move_within(const EntryId& entry_id, const LocationId& destination,
                                            std::string_view name) const {
    TAMLORE_TRY_VOID(ultimate::validate_name(name));
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(entry_id.opaque));
    // Both ends must belong to this provider, since one rename on one server cannot reach another.
    TAMLORE_TRY_VOID(check_provider(id(), destination));
    auto folder = TAMLORE_TRY(ultimate::checked_absolute(destination.opaque));
    return renamed_entry(destination, path, ultimate::join(folder, name), true);
}

// Deletes a file, or a folder from the inside out: its listed entries first, each through this
// same method, then the folder itself. The first failure stops the walk, and what was deleted
// before it stays deleted.
Status UltimateProvider::delete_path(ftp::Control& control, std::string_view path, EntryKind kind, bool recursive,
                                     unsigned depth) const {
    // Only a placeholder, since the type needs a value; each branch that gets past its checks
    // assigns the real reply.
    ftp::Result<ftp::Reply> reply = std::unexpected(ftp::FtpError{});
    if (kind == EntryKind::Directory) {
        // Asked of an empty folder too, as this is checked before its contents are listed.
        if (!recursive) {
            return fail(ProviderErrorKind::InvalidInput,
                        fmt::format("Recursive deletion was not confirmed for {}", shown_bytes(path)));
        }
        // Each level passes depth + 1, and a folder reached at depth 64 is refused before it is
        // listed. Its parents then stay as well, because the error ends their loops.
        if (depth >= max_delete_depth) {
            return fail(ProviderErrorKind::Other,
                        fmt::format("'{}' is nested more than {} folders deep on {}; nothing more was deleted.",
                                    shown_bytes(name_of(path)), max_delete_depth, host_));
        }
        // list_path takes a lease of its own while the caller's is still held, and gives it back
        // before the loop starts. The walk therefore holds no further connection for each level it
        // goes down.
        auto items = TAMLORE_TRY(list_path(path));
        for (const auto& [item_path, listed] : items) {
            if (auto removed = delete_path(control, item_path, ultimate::entry_kind(listed.kind), true, depth + 1);
                !removed) {
                return removed;
            }
        }
        // RMD removes only an empty folder, which is why the entries had to go first.
        reply = control.command("RMD ", path);
    } else {
        reply = control.command("DELE ", path);
    }
    if (!reply) {
        return std::unexpected(ultimate::provider_error(reply.error()));
    }
    if (reply->code == 250) {
        return {};
    }
    // A refusal does not settle it: if the path is gone, by whatever means, the aim is reached and
    // this counts as success.
    auto present = TAMLORE_TRY(ultimate::stat(control, path));
    if (!present) {
        return {};
    }
    if ((present)->kind == ftp::Listed::Kind::Directory) {
        // An entry missing from the listing was not deleted by the loop above, yet it keeps the
        // folder from being removed. The device is asked for one such name, so the message can
        // tell the user what is in the way.
        auto hidden = TAMLORE_TRY(ultimate::hidden_entry(control, path));
        if (hidden) {
            return fail(ProviderErrorKind::Other,
                        fmt::format("'{}' was not removed: it still holds an entry {} hides from listings (a name "
                                    "starting with '.' or a hidden file), reported as '{}'.",
                                    shown_bytes(name_of(path)), host_, *hidden));
        }
    }
    return std::unexpected(ultimate::provider_error(control.refused(*reply, "delete", path)));
}

Result<DeleteOutcome> UltimateProvider::remove(const EntryId& entry_id, bool permanent, bool recursive) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(entry_id.opaque));
    // Checked before any command is sent: a request for the trash must not turn into a permanent
    // deletion.
    if (!permanent) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("{} has no trash; deletion there is permanent.", host_));
    }
    // A deleted folder may be made again by someone else at the same path, with names in it that
    // this record knows nothing of.
    made_folders_.forget_all();
    auto lease = TAMLORE_TRY(ultimate::provided(pool_->lease()));
    // The kind comes from the device at this moment, not from the caller, because it decides
    // between DELE and a recursive walk.
    auto listed = TAMLORE_TRY(require_listed(lease.control(), path));
    TAMLORE_TRY_VOID(delete_path(lease.control(), path, ultimate::entry_kind(listed.kind), recursive));
    return DeleteOutcome::DeletedPermanently;
}

Result<ExclusiveFile> UltimateProvider::create_file_exclusive(const LocationId& location_id,
                                                              std::string_view name) const {
    return ultimate::start_upload(*this, location_id, name);
}

} // namespace file_manager
