#pragma once

// The background listings behind a pane. Each builder captures values only and returns a task whose
// source calls run as one blocking job off the interface thread; its result comes back as one message
// stamped with the pane and the request serial, so the application can drop answers it no longer wants.
// Map them into the application's message with `Task::map`.

#include <file_manager/pane/filesystem_work.hpp>
#include <file_manager/pane/pane_id.hpp>
#include <file_manager/sources/router.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace file_manager {

using SharedRouter = std::shared_ptr<ProviderRouter>;

struct LocationListing {
    Location location;
    std::vector<Entry> entries;
    friend bool operator==(const LocationListing&, const LocationListing&) = default;
};

// A listing of the pane's current place.
struct Refreshed {
    PaneId pane = PaneId::Left;
    std::uint64_t serial = 0;
    Result<std::vector<Entry>> result;
};

// The contents of a folder opened in place.
struct ChildrenListed {
    PaneId pane = PaneId::Left;
    std::uint64_t serial = 0;
    EntryId folder;
    Result<std::vector<Entry>> result;
};

// A new place with its listing, fetched together so the pane moves only once both are known.
struct Listed {
    PaneId pane = PaneId::Left;
    std::uint64_t serial = 0;
    Result<LocationListing> result;
};

gui::Task<Refreshed> list_task(PaneId pane, SharedRouter router, Location location, std::uint64_t serial);
gui::Task<ChildrenListed> children_task(PaneId pane, SharedRouter router, EntryId folder, std::uint64_t serial);
// "Already at the root" (Unsupported) when the location has no parent.
gui::Task<Listed> parent_task(PaneId pane, SharedRouter router, Location location, std::uint64_t serial);
gui::Task<Listed> goto_task(PaneId pane, SharedRouter router, LocationId location, std::uint64_t serial);
gui::Task<Listed> open_task(PaneId pane, SharedRouter router, EntryId entry, std::uint64_t serial);

// The same work as plain calls, for the tasks above and for callers that already run off the
// interface thread.
namespace pane_work {
Result<std::vector<Entry>> list(const SharedRouter& router, const Location& location);
Result<std::vector<Entry>> children(const SharedRouter& router, const EntryId& folder);
Result<LocationListing> parent(const SharedRouter& router, const Location& location);
Result<LocationListing> go_to(const SharedRouter& router, const LocationId& location);
Result<LocationListing> open(const SharedRouter& router, const EntryId& entry);
} // namespace pane_work

} // namespace file_manager
