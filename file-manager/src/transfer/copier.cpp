#include <file_manager/transfer/host_paths.hpp>
#include <core/try.hpp>
#include <file_manager/transfer/transfer.hpp>

#include "sources/local_io.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unistd.h>

namespace file_manager::copying {
namespace {

constexpr int interrupted_read_retries = 100;

FilesystemAction copy_action(bool is_move) {
    return is_move ? FilesystemAction::Move : FilesystemAction::Copy;
}

// Tells the host what a new file's approval changed: the file was created and written. A lease no host
// gave (none was asked, or the request had no path) has nobody to tell, so no list is made for it.
void report_created_and_written(MutationLease& lease, const std::optional<std::filesystem::path>& path) {
    PathsChanged changes;
    if (path && !lease.inert()) {
        changes.created.push_back(*path);
        changes.written.push_back(*path);
    }
    std::move(lease).complete(std::move(changes));
}

// What a stopped byte copy reports: the name, and whether it was a cancel.
ProviderError copy_failure(const Entry& entry, const ProviderError& cause) {
    return ProviderError{cause.kind == ProviderErrorKind::Interrupted ? ProviderErrorKind::Interrupted
                                                                      : ProviderErrorKind::Other,
                         fmt::format("Could not copy '{}': {}", entry.name, cause.message)};
}

// What one write of a copy through the buffer hands a sink at most, so a cancel is seen between two.
constexpr std::size_t copy_slice_bytes = 64u << 10;

// A source item that went away while the job ran is named, so the notice says which one it was.
ProviderError source_failure(const Entry& entry, ProviderError cause) {
    if (cause.kind != ProviderErrorKind::NotFound) {
        return cause;
    }
    return ProviderError{ProviderErrorKind::NotFound,
                         fmt::format("Could not copy '{}': it is no longer at the source.", entry.name)};
}

// Moves the next step of a file's bytes, at most one buffer's worth, into the sink: inside the system
// while both ends are local files that allow it (`in_system`), else through the buffer, which is made
// (zero-filled) the first time bytes pass through it: copies inside the system never touch it. Gives the bytes
// moved, 0 at the end of the source. A local source whose size was seen at opening ends there, without
// asking the system once more for what is left.
Result<std::size_t> next_bytes(const Entry& entry, ByteReader& reader, FileSink& sink,
                               std::vector<std::uint8_t>& buffer, bool& in_system, std::uint64_t file_bytes,
                               std::optional<std::uint64_t> size, const CancelFlag& cancel) {
    std::size_t most = copy_chunk_bytes;
    if (size) {
        if (file_bytes >= *size) {
            return 0;
        }
        most = static_cast<std::size_t>(std::min<std::uint64_t>(most, *size - file_bytes));
    }
    if (in_system) {
        if (auto moved = copy_between_local_files(reader, sink, most)) {
            if (!*moved) {
                return std::unexpected(copy_failure(entry, moved->error()));
            }
            // Some file systems give nothing at once for files whose size they do not know (those of
            // /proc, for one): a read tells whether the file is really empty.
            if (**moved > 0 || file_bytes > 0) {
                return **moved;
            }
        }
        in_system = false;
    }
    if (buffer.empty()) {
        buffer.resize(copy_chunk_bytes);
    }
    int retries = 0;
    while (true) {
        auto got = reader.read(std::span(buffer).first(most));
        if (!got) {
            if (got.error().kind == ProviderErrorKind::Interrupted && ++retries < interrupted_read_retries) {
                continue;
            }
            return std::unexpected(got.error().kind == ProviderErrorKind::NotFound ? source_failure(entry, got.error())
                                                                                   : copy_failure(entry, got.error()));
        }
        // A slow destination (a throttled upload) takes a whole buffer for seconds: it is fed in slices, so a
        // cancel stops it within one.
        for (std::size_t at = 0; at < *got; at += copy_slice_bytes) {
            if (at > 0 && cancel && cancel->load(std::memory_order_relaxed)) {
                return std::unexpected(
                    copy_failure(entry, ProviderError{ProviderErrorKind::Interrupted, "transfer cancelled"}));
            }
            const std::size_t slice = std::min(copy_slice_bytes, *got - at);
            if (auto written = sink.write_all(std::span<const std::uint8_t>(buffer.data() + at, slice)); !written) {
                return std::unexpected(copy_failure(entry, written.error()));
            }
        }
        return *got;
    }
}

// A listed local item's own name: what follows the last slash of its path (a listing joins the folder's
// path and the name).
std::string_view own_name(const EntryId& item) {
    const std::string_view path = item.opaque;
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool unchanged_since_copy(const Entry& now, const Entry& copied, std::uint64_t bytes) {
    return now.kind == copied.kind && now.size == copied.size && now.modified == copied.modified &&
           (!now.size || *now.size == bytes);
}

} // namespace

ProviderError named_conflict(ProviderError error, const Entry& entry) {
    if (error.kind != ProviderErrorKind::Conflict) {
        return error;
    }
    return ProviderError{ProviderErrorKind::Conflict,
                         fmt::format("'{}' already exists at the destination.", entry.name)};
}

bool plain_local_folder(const ProviderRouter& provider, const LocationId& location) {
    auto described = provider.describe_location(location);
    return described && described->kind == LocationKind::Local;
}

std::optional<std::filesystem::path> local_source_path(const ProviderRouter& provider, const EntryId& entry,
                                                       const PlainLocal& plain_local) {
    if (!(plain_local ? plain_local(entry.location) : plain_local_folder(provider, entry.location))) {
        return std::nullopt;
    }
    return provider.local_path(entry);
}

Result<std::optional<std::filesystem::path>> local_destination_path(const ProviderRouter& provider,
                                                                    const Location& destination,
                                                                    std::string_view raw_name,
                                                                    const PlainLocal& plain_local) {
    const auto folder = local_folder(provider, destination.id);
    if (!folder) {
        return std::optional<std::filesystem::path>();
    }
    TAMLORE_TRY_VOID(check_local_name(raw_name));
    if (!(plain_local ? plain_local(destination.id) : plain_local_folder(provider, destination.id))) {
        return std::optional<std::filesystem::path>();
    }
    return std::optional(*folder / std::string(raw_name));
}

Copier::Copier(const ProviderRouter& provider, ProgressCallback progress, std::optional<EntryId>* partial,
               MutationGate gate, CancelFlag cancel, std::optional<EntryId> replaced_source, bool is_move)
    : provider_(provider), progress_(std::move(progress)), partial_(partial), gate_(std::move(gate)),
      cancel_(std::move(cancel)), replaced_source_(std::move(replaced_source)), is_move_(is_move) {}

Status Copier::copy_entry(const Entry& entry, const Location& destination, std::vector<EntryId>& completed) {
    switch (entry.kind) {
    case EntryKind::File:
    case EntryKind::ImageFile:
        return copy_file(entry, destination, completed);
    case EntryKind::Directory:
        return copy_folder(entry, destination, completed);
    case EntryKind::Symlink:
    case EntryKind::Other:
        break;
    }
    return fail(ProviderErrorKind::Unsupported, fmt::format("'{}' is not a regular file or directory.", entry.name));
}

Status Copier::pump(const Entry& entry, ByteReader& reader, FileSink& sink, std::uint64_t& file_bytes) {
    bool in_system = true;
    const std::optional<std::uint64_t> size = local_reader_size(reader);
    while (true) {
        auto moved = TAMLORE_TRY(next_bytes(entry, reader, sink, buffer_, in_system, file_bytes, size, cancel_));
        if (moved == 0) {
            if (auto flushed = sink.flush(); !flushed) {
                return std::unexpected(copy_failure(entry, flushed.error()));
            }
            if (auto finished = sink.finish(); !finished) {
                return fail(finished.error().kind,
                            fmt::format("Could not copy '{}': {}", entry.name, finished.error().message));
            }
            return {};
        }
        file_bytes += moved;
        bytes_copied_ += moved;
        if (progress_ && !progress_(bytes_copied_)) {
            return std::unexpected(
                copy_failure(entry, ProviderError{ProviderErrorKind::Interrupted, "transfer cancelled"}));
        }
    }
}

Result<std::pair<MutationLease, std::optional<std::filesystem::path>>> Copier::approve(const Entry& entry,
                                                                                       const Location& destination) {
    // Every item of a folder lies in the same place, so each place is described once per copy.
    const PlainLocal plain_local = [this](const LocationId& location) {
        auto known = plain_local_.find(location);
        if (known == plain_local_.end()) {
            known = plain_local_.emplace(location, plain_local_folder(provider_, location)).first;
        }
        return known->second;
    };
    auto source_path = local_source_path(provider_, entry.id, plain_local);
    auto destination_path = TAMLORE_TRY(local_destination_path(provider_, destination, entry.host_name, plain_local));
    auto lease = TAMLORE_TRY(gate_.approve(
        FilesystemOperation{std::move(source_path), destination_path, false, copy_action(is_move_)}, cancel_));
    return std::pair{std::move(lease), std::move(destination_path)};
}

std::shared_ptr<OpenLocalFolder> Copier::open_folder(const LocationId& place) const {
    for (auto held = held_folders_.rbegin(); held != held_folders_.rend(); ++held) {
        if (held->place == place) {
            return held->folder;
        }
    }
    return nullptr;
}

Status Copier::copy_file(const Entry& entry, const Location& destination, std::vector<EntryId>& completed) {
    // Inside a local folder being copied to a local folder, both files open relative to their held folders.
    const std::shared_ptr<OpenLocalFolder> from = open_folder(entry.id.location);
    const std::shared_ptr<OpenLocalFolder> into = from ? open_folder(destination.id) : nullptr;
    auto reader = from && into ? open_local_reader_in(*from, own_name(entry.id)) : provider_.open_read(entry.id);
    if (!reader) {
        return std::unexpected(source_failure(entry, reader.error()));
    }
    auto approved = TAMLORE_TRY(approve(entry, destination));
    auto& [lease, destination_path] = approved;
    auto created = from && into ? create_local_file_exclusive_in(destination.id, into, entry.host_name)
                                : provider_.create_file_exclusive(destination.id, entry.host_name);
    if (!created) {
        return std::unexpected(named_conflict(created.error(), entry));
    }
    if (cancel_) {
        created->sink->stop_when(cancel_);
    }
    const bool already_reported = replaced_source_ && *replaced_source_ == entry.id;
    std::uint64_t file_bytes = 0;
    auto copied = pump(entry, **reader, *created->sink, file_bytes);
    if (!copied) {
        ProviderError error = copied.error();
        auto left = created->sink->abandon();
        bool partial_remains = false;
        if (!left) {
            error.message += fmt::format(" Could not determine the remaining partial file: {}", left.error().message);
            if (error.kind == ProviderErrorKind::Interrupted) {
                error.kind = ProviderErrorKind::Other;
            }
        } else if (*left) {
            *partial_ = **left;
            partial_remains = true;
        }
        // Only a file that is really there is reported to the host.
        if (!already_reported && partial_remains) {
            report_created_and_written(lease, destination_path);
        }
        return std::unexpected(std::move(error));
    }
    completed.push_back(created->id);
    if (is_move_) {
        copied_.push_back(Copied{entry, file_bytes});
    }
    if (!already_reported) {
        report_created_and_written(lease, destination_path);
    }
    return {};
}

Status Copier::copy_folder(const Entry& entry, const Location& destination, std::vector<EntryId>& completed) {
    auto own = provider_.child_location(entry.id);
    if (!own) {
        return std::unexpected(source_failure(entry, own.error()));
    }
    auto children = provider_.list(own->id);
    if (!children) {
        return std::unexpected(source_failure(entry, children.error()));
    }
    auto approved = TAMLORE_TRY(approve(entry, destination));
    auto& [lease, destination_path] = approved;
    auto made = provider_.create_directory(destination.id, entry.host_name);
    if (!made) {
        return std::unexpected(named_conflict(made.error(), entry));
    }
    PathsChanged created;
    if (destination_path) {
        created.created.push_back(*destination_path);
    }
    std::move(lease).complete(std::move(created));
    auto inside = TAMLORE_TRY(provider_.child_location(made->id));
    // Both places were just described by their provider, so their items' approvals need not ask again.
    plain_local_.try_emplace(own->id, own->kind == LocationKind::Local);
    plain_local_.try_emplace(inside.id, inside.kind == LocationKind::Local);
    const std::size_t held = held_folders_.size();
    hold_local_folders(own->id, inside.id);
    for (const Entry& child : *children) {
        if (auto copied = copy_entry(child, inside, completed); !copied) {
            held_folders_.resize(held);
            return copied;
        }
    }
    held_folders_.resize(held);
    completed.push_back(made->id);
    if (is_move_) {
        copied_.push_back(Copied{entry, 0});
    }
    return {};
}

void Copier::hold_local_folders(const LocationId& source, const LocationId& destination) {
    const auto local = provider_.local()->id();
    if (source.provider != local || destination.provider != local) {
        return;
    }
    // A folder that cannot be held open is copied the usual way, which meets and reports what stops it.
    // The destination is the folder this copy has just made.
    auto from = open_local_folder(path_of(source));
    auto into = open_local_folder(path_of(destination));
    if (from && into) {
        (*into)->made_by_this_copy = true;
        held_folders_.push_back(HeldFolder{source, std::move(*from)});
        held_folders_.push_back(HeldFolder{destination, std::move(*into)});
    }
}

Result<std::size_t> Copier::remove_copied_originals() {
    // Each folder is listed once, after the whole copy, to see what is there now.
    std::map<std::string, std::vector<Entry>> listings;
    const auto current = [&](const Entry& item) -> Result<std::optional<Entry>> {
        auto found = listings.find(item.id.location.opaque);
        if (found == listings.end()) {
            auto listed = TAMLORE_TRY(provider_.list(item.id.location));
            found = listings.emplace(item.id.location.opaque, std::move(listed)).first;
        }
        for (const Entry& now : found->second) {
            if (now.id == item.id) {
                return std::optional(now);
            }
        }
        return std::optional<Entry>();
    };
    std::size_t kept = 0;
    for (const Copied& copied : copied_) {
        const Entry& item = copied.source;
        if (item.kind == EntryKind::Folder) {
            auto inside = TAMLORE_TRY(provider_.child_location(item.id));
            if (auto path = provider_.local_path(item.id); path && item.id.provider() == provider_.local()->id()) {
                // The system removes a local folder only while it is empty: nothing added meanwhile goes.
                if (::rmdir(path->c_str()) != 0) {
                    if (errno != ENOTEMPTY && errno != EEXIST) {
                        return std::unexpected(provider_error_from_errno(errno));
                    }
                    ++kept;
                }
                continue;
            }
            auto left = TAMLORE_TRY(provider_.list(inside.id));
            if (!left.empty()) {
                ++kept;
                continue;
            }
        } else {
            auto now = TAMLORE_TRY(current(item));
            if (!now) {
                continue; // already gone
            }
            if (!unchanged_since_copy(*now, item, copied.bytes)) {
                ++kept;
                continue;
            }
        }
        TAMLORE_TRY_VOID(provider_.delete_entry(item.id, true, item.kind == EntryKind::Folder));
    }
    return kept;
}

} // namespace file_manager::copying
