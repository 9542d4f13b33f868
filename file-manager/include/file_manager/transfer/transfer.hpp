#pragma once

// Carries out one top-level source of a transfer job on the job's worker thread: checks that the
// operation makes sense, asks the host's approval, then moves the entry within its source or copies it
// byte by byte (folders recursively), removing the copied originals afterwards for a move across
// sources. Nothing at the destination is ever replaced here.

#include <file_manager/sources/approval.hpp>
#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>
#include <file_manager/transfer/operation.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace file_manager {
struct OpenLocalFolder;
}

namespace file_manager::copying {

inline constexpr std::size_t copy_chunk_bytes = 1u << 20;

// Called with the bytes copied so far for the top-level source; false stops the copy.
using ProgressCallback = std::function<bool(std::uint64_t bytes_copied)>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// `source` carries the raw name it gets at the destination (`host_name`) and the name messages use
// (`name`). `replaced_source` names the top-level source whose approval a Replace answer already holds.
operation::OperationState transfer_guarded(const ProviderRouter& provider, bool is_move, const Entry& source,
                                           const Location& destination, const ProgressCallback& progress,
                                           const MutationGate& gate, const CancelFlag& cancel,
                                           const std::optional<EntryId>& replaced_source = std::nullopt);

// A name conflict becomes "'{}' already exists at the destination."; other errors pass unchanged.
ProviderError named_conflict(ProviderError error, const Entry& entry);

// Whether a place is a plain local folder (kind 0); empty: ask the provider each time.
using PlainLocal = std::function<bool(const LocationId&)>;

// The entry's path when its location is a plain local folder (kind 0).
std::optional<std::filesystem::path> local_source_path(const ProviderRouter& provider, const EntryId& entry,
                                                       const PlainLocal& plain_local = {});

// The path a new item of this raw name gets in a plain local folder; none elsewhere. A name that would
// not stay one component inside the folder is refused.
Result<std::optional<std::filesystem::path>> local_destination_path(const ProviderRouter& provider,
                                                                    const Location& destination,
                                                                    std::string_view raw_name,
                                                                    const PlainLocal& plain_local = {});

class Copier {
  public:
    Copier(const ProviderRouter& provider, ProgressCallback progress, std::optional<EntryId>* partial,
           MutationGate gate, CancelFlag cancel, std::optional<EntryId> replaced_source, bool is_move);

    Status copy_entry(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);

    // After a move across sources: removes, deepest first, exactly the originals this copier copied and
    // that are unchanged since; folders only once empty. Anything added or changed meanwhile stays, and
    // the result says how many items stayed.
    Result<std::size_t> remove_copied_originals();

    std::uint64_t bytes_copied() const { return bytes_copied_; }

  private:
    struct Copied {
        Entry source;
        std::uint64_t bytes = 0;
    };

    // The host's approval for creating this entry at the destination, with the local path it gets there.
    Result<std::pair<MutationLease, std::optional<std::filesystem::path>>> approve(const Entry& entry,
                                                                                   const Location& destination);
    Status copy_file(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);
    Status copy_folder(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);
    Status pump(const Entry& entry, ByteReader& reader, FileSink& sink, std::uint64_t& file_bytes);
    // Holds a local folder and its copy open while the folder's items are copied, when both are local.
    void hold_local_folders(const LocationId& source, const LocationId& destination);
    // The open local folder of this place, when the folder being copied holds it open.
    std::shared_ptr<OpenLocalFolder> open_folder(const LocationId& place) const;

    // A local folder held open while its items are copied, with the place it is.
    struct HeldFolder {
        LocationId place;
        std::shared_ptr<OpenLocalFolder> folder;
    };

    std::vector<std::uint8_t> buffer_; // made on first use, then reused for every file of the source
    const ProviderRouter& provider_;
    ProgressCallback progress_;
    std::optional<EntryId>* partial_;
    MutationGate gate_;
    std::uint64_t bytes_copied_ = 0;
    CancelFlag cancel_;
    std::optional<EntryId> replaced_source_;
    bool is_move_ = false;
    std::vector<Copied> copied_; // a move's originals, deepest first: a folder follows everything inside it
    std::unordered_map<LocationId, bool> plain_local_;
    // The source and destination folders of the folders being copied, outermost first.
    std::vector<HeldFolder> held_folders_;
};

} // namespace file_manager::copying
