#pragma once

// One confirmed change in one place: a new file, folder or disk image, a rename, or deleting entries.
// Each change is approved by the embedding host first and reports the local paths it changed.

#include <file_manager/sources/approval.hpp>
#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager::app::mutations {

enum class CreateWhat : std::uint8_t { File = 0, Folder = 1, DiskImage = 2 };

struct Create {
    LocationId location;
    std::string name;
    std::string disk_name;
    std::string disk_id;
    NewImageFormat format = NewImageFormat::D64;
    bool ffs = false;
    CreateWhat what = CreateWhat::File;
    std::uint8_t side = 0;
};

struct Rename {
    EntryId entry;
    std::string new_name;
    std::uint8_t side = 0;
};

struct Delete {
    std::vector<Entry> entries;
    std::uint8_t side = 0;
    bool permanent = false; // false moves to the Trash
};

using MutationAction = std::variant<Create, Rename, Delete>;

// The pane (0 left, 1 right) the result refers to.
std::uint8_t side_of(const MutationAction& action);

// The summary or the error that stopped it, with everything that changed up to there.
struct MutationResult {
    std::expected<std::string, ProviderError> outcome;
    PathsChanged changes;
};

// The message a mutation task yields.
struct MutationDone {
    std::uint8_t side = 0;
    MutationResult result;
};

// Blocks: runs on a thread of the blocking pool. Several may run at once.
MutationResult perform_mutation_guarded(const ProviderRouter& router, const MutationGate& gate,
                                        const MutationAction& action);

// The mutation runs on a thread of its own; the task's pool job only waits for it. Cancelling `token`
// (when the program closes) ends that wait at once and drops the result, so a source that hangs never
// keeps the program from quitting.
gui::Task<MutationDone> mutation_task(std::shared_ptr<const ProviderRouter> router, MutationGate gate,
                                      MutationAction action, gui::CancelToken token = gui::CancelToken());

// The item's path on this computer when it belongs to the local provider and lies on a local disk (not
// inside a network mount); only such paths are shown to the host.
std::optional<std::filesystem::path> local_path(const ProviderRouter& router, const EntryId& entry);

} // namespace file_manager::app::mutations
