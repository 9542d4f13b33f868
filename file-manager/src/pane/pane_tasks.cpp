/*
 * Runs the slow filesystem calls of a pane away from the interface and turns their outcomes into
 * messages. The functions in pane_work do the work through filesystem_work, which gets a location
 * kind and a display path along with the job. The task functions wrap them in gui::blocking with
 * one closure for the result and one for a job that failed to finish, and both build the same
 * message type. The pane id and serial pass through unchanged, so the receiver can tell which
 * request a message answers.
 */
#include <file_manager/pane/pane_tasks.hpp>
#include <core/try.hpp>

namespace file_manager {

namespace pane_work {

// Every closure holds its own share of the router: a job abandoned on a hung mount outlives its caller.

Result<std::vector<Entry>> list(const SharedRouter& router, const Location& location) {
    return filesystem_work<std::vector<Entry>>(location.kind, location.display_path,
                                               [router, id = location.id] { return router->list(id); });
}

Result<std::vector<Entry>> children(const SharedRouter& router, const EntryId& folder) {
    // The context is that of the location holding the folder, because the folder's own location is
    // not known until child_location has run inside the job. A failure here returns at once and no
    // job is started.
    auto context = TAMLORE_TRY(router->location_context(folder.location));
    return filesystem_work<std::vector<Entry>>(context.first, context.second,
                                               [router, folder]() -> Result<std::vector<Entry>> {
                                                   auto inside = TAMLORE_TRY(router->child_location(folder));
                                                   return router->list(inside.id);
                                               });
}

namespace {

// Takes a Result so that callers can hand over a lookup directly: a failed one is returned as it
// is, and nothing is listed.
Result<LocationListing> listed(const SharedRouter& router, Result<Location> place) {
    Location location = TAMLORE_TRY(std::move(place));
    auto entries = TAMLORE_TRY(router->list(location.id));
    // The location is moved only now, because the listing above still needed its id.
    return LocationListing{std::move(location), std::move(entries)};
}

} // namespace

Result<LocationListing> parent(const SharedRouter& router, const Location& location) {
    return filesystem_work<LocationListing>(location.kind, location.display_path,
                                            [router, id = location.id]() -> Result<LocationListing> {
                                                auto up = TAMLORE_TRY(router->parent_location(id));
                                                // There are two ways to get no parent: the lookup
                                                // itself can fail, which returned above, or it can
                                                // succeed with no value at the root, which becomes
                                                // an error here.
                                                if (!up) {
                                                    return fail(ProviderErrorKind::Unsupported, "Already at the root");
                                                }
                                                return listed(router, std::move(*up));
                                            });
}

// Starts from a bare id, so describe_location has to supply the full Location that goes out with
// the listing.
Result<LocationListing> go_to(const SharedRouter& router, const LocationId& location) {
    auto context = TAMLORE_TRY(router->location_context(location));
    return filesystem_work<LocationListing>(context.first, context.second, [router, location] {
        return listed(router, router->describe_location(location));
    });
}

// The context comes from the location that contains the entry; what the entry opens into is worked
// out by open_location inside the job.
Result<LocationListing> open(const SharedRouter& router, const EntryId& entry) {
    auto context = TAMLORE_TRY(router->location_context(entry.location));
    return filesystem_work<LocationListing>(context.first, context.second,
                                            [router, entry] { return listed(router, router->open_location(entry)); });
}

} // namespace pane_work

// The location is moved into the job alone, since the reply identifies itself by pane and serial.
gui::Task<Refreshed> list_task(PaneId pane, SharedRouter router, Location location, std::uint64_t serial) {
    return gui::blocking([router, location = std::move(location)] { return pane_work::list(router, location); },
                         [pane, serial](Result<std::vector<Entry>> result) {
                             return Refreshed{pane, serial, std::move(result)};
                         },
                         [pane, serial](std::string failure) {
                             return Refreshed{pane, serial, std::unexpected(join_error(failure))};
                         });
}

// A pane can have several folders open, so the folder goes back with the result or the error to
// say whose children these are. Each closure therefore keeps its own copy.
gui::Task<ChildrenListed> children_task(PaneId pane, SharedRouter router, EntryId folder, std::uint64_t serial) {
    return gui::blocking([router, folder] { return pane_work::children(router, folder); },
                         [pane, serial, folder](Result<std::vector<Entry>> result) {
                             return ChildrenListed{pane, serial, folder, std::move(result)};
                         },
                         [pane, serial, folder](std::string failure) {
                             return ChildrenListed{pane, serial, folder, std::unexpected(join_error(failure))};
                         });
}

namespace {

// Parent, go-to and open requests all answer with Listed, so they share this wrapper and differ
// only in the job. std::function lets their different closures pass through one parameter type.
gui::Task<Listed> listed_task(PaneId pane, std::uint64_t serial, std::function<Result<LocationListing>()> job) {
    return gui::blocking(
        std::move(job),
        [pane, serial](Result<LocationListing> result) {
            return Listed{pane, serial, std::move(result)};
        },
        [pane, serial](std::string failure) {
            return Listed{pane, serial, std::unexpected(join_error(failure))};
        });
}

} // namespace

gui::Task<Listed> parent_task(PaneId pane, SharedRouter router, Location location, std::uint64_t serial) {
    return listed_task(pane, serial,
                       [router, location = std::move(location)] { return pane_work::parent(router, location); });
}

gui::Task<Listed> goto_task(PaneId pane, SharedRouter router, LocationId location, std::uint64_t serial) {
    return listed_task(pane, serial,
                       [router, location = std::move(location)] { return pane_work::go_to(router, location); });
}

gui::Task<Listed> open_task(PaneId pane, SharedRouter router, EntryId entry, std::uint64_t serial) {
    return listed_task(pane, serial, [router, entry = std::move(entry)] { return pane_work::open(router, entry); });
}

} // namespace file_manager
