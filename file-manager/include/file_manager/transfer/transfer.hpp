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
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

class CopyWorkers;

class Copier {
  public:
    Copier(const ProviderRouter& provider, ProgressCallback progress, std::optional<EntryId>* partial,
           MutationGate gate, CancelFlag cancel, std::optional<EntryId> replaced_source, bool is_move);
    ~Copier();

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
    // How one file's byte copy ended: the new file, or the error and whatever it left at the destination.
    struct FileCopy {
        std::optional<EntryId> created;
        std::uint64_t bytes = 0;
        std::optional<ProviderError> error;
        bool partial_remains = false;
        std::optional<EntryId> partial;
    };
    struct InFlight;
    // One item reported in the order of the source: a file a worker copies, a folder just made (its
    // paths), or a folder whose items were all handed on (`folder_done`, the new folder).
    struct Pending {
        Entry entry;
        MutationLease lease;
        std::optional<std::filesystem::path> destination_path;
        std::shared_ptr<InFlight> flight;
        std::optional<PathsChanged> folder_paths;
        std::optional<EntryId> folder_done;
    };
    // Called with each step's bytes; false stops the copy as a cancel.
    using StepReport = std::function<bool(std::uint64_t)>;

    // The host's approval for creating this entry at the destination, with the local path it gets there.
    Result<std::pair<MutationLease, std::optional<std::filesystem::path>>> approve(const Entry& entry,
                                                                                   const Location& destination);
    Status copy_file(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);
    Status copy_folder(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);
    // Creates the file at the destination and moves the reader's bytes into it. Safe on any thread: it
    // touches nothing of the copier's but the provider.
    FileCopy write_copy(const Entry& entry, const Location& destination, ByteReader& reader,
                        std::vector<std::uint8_t>& buffer, const StepReport& report) const;
    Status pump(const Entry& entry, ByteReader& reader, FileSink& sink, std::uint64_t& file_bytes,
                std::vector<std::uint8_t>& buffer, const StepReport& report) const;
    // Reports a finished byte copy as the job's own, in the order of the source: the host learns what
    // was written, the new file counts as completed, a move remembers its original.
    Status settle(const Entry& entry, MutationLease lease, const std::optional<std::filesystem::path>& destination_path,
                  FileCopy copy, std::vector<EntryId>& completed);
    // Copies an entry, leaving small files to the workers; what they copy is reported later, in order.
    Status copy_item(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);
    // Small files between two plain local folders are copied by the workers, several at once.
    bool for_workers(const Entry& entry, const Location& destination);
    Status hand_to_workers(const Entry& entry, const Location& destination, std::vector<EntryId>& completed);
    // Items are reported as they would be copied one by one: in the source's order, each once it is done,
    // the first failure in that order ending the copy.
    void queue_report(Pending pending, std::vector<EntryId>& completed);
    static bool finished(Pending& pending);
    void report_oldest(std::vector<EntryId>& completed);
    // Reports everything still pending; the first failure among it, if any.
    Status drain(std::vector<EntryId>& completed);

    static constexpr unsigned worker_count = 4;
    // Enough queued for the workers that none waits while this thread lists folders and asks approvals.
    static constexpr std::size_t most_in_flight = 64;

    std::vector<std::uint8_t> buffer_;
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
    std::deque<Pending> pending_;
    std::optional<ProviderError> first_failure_;
    std::unique_ptr<CopyWorkers> workers_; // made for the first small file; ends first
};

} // namespace file_manager::copying
