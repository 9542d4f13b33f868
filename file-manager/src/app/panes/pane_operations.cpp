/*
 * Turns pane and dialog actions into tasks and keeps App's state in step with them. Each pane has
 * a serial: go_to and navigated raise it, reloads reuse it, and the listing tasks carry it along.
 * begin_create opens the dialog that confirm_mutation_dialog later empties into either the
 * transfer queue or a mutation task, whose result comes back as msg::OperationFinished. The free
 * functions towards the end tell what a pane's location permits, pick a home location and copy
 * settings between configs.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/mutations/mutations.hpp>
#include <file_manager/app/panes/reveal.hpp>

#include <core/fatal.hpp>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace file_manager::app {

namespace {

// Without an entry to reveal, the listing arrives as a plain Refreshed and `cursor` is dropped.
// With one it arrives as msg::Created, which pairs the same result with that entry and the earlier
// cursor.
Task listing_of(PaneId pane, const SharedRouter& router, const Location& location, std::uint64_t serial,
                std::optional<EntryId> reveal, std::optional<EntryId> cursor) {
    auto task = list_task(pane, router, location, serial);
    if (!reveal) {
        return task.map([](Refreshed refreshed) { return Message(std::move(refreshed)); });
    }
    return task.map([reveal = std::move(*reveal), cursor = std::move(cursor)](Refreshed refreshed) {
        return Message(msg::Created{refreshed.pane, refreshed.serial, reveal, std::move(refreshed.result), cursor});
    });
}

mutations::MutationAction mutation_of(dialog::Create created) {
    // The kind and the format are cast by number, so CreateKind and mutations::CreateWhat must
    // keep matching values, as must the dialog's image formats and NewImageFormat.
    return mutations::Create{.location = std::move(created.location),
                             .name = std::move(created.name),
                             .disk_name = std::move(created.disk_name),
                             .disk_id = std::move(created.disk_id),
                             .format = static_cast<NewImageFormat>(created.image_format),
                             .ffs = created.filesystem == 1,
                             .what = static_cast<mutations::CreateWhat>(created.kind),
                             .side = static_cast<std::uint8_t>(created.pane)};
}

} // namespace

Task App::go_to(PaneId side, LocationId location) {
    // Raised before the task is made, so that this request carries the new number and requests
    // still under way carry a smaller one: with the serial at 4, this listing goes out as 5.
    const std::uint64_t next = ++serial(side);
    return goto_task(side, router, std::move(location), next).map([](Listed listed) {
        return Message(std::move(listed));
    });
}

Task App::reload(PaneId side) {
    return reload_revealing(side, std::nullopt, std::nullopt);
}

// Lists the pane's folder and each folder opened in place as one batch: two expanded folders make
// three tasks. The serial is read, not raised, so all of them carry the pane's present number.
Task App::reload_revealing(PaneId side, std::optional<EntryId> reveal, std::optional<EntryId> cursor_before) {
    const PaneState& state = pane(side);
    const std::uint64_t current = serial(side);
    std::vector<Task> tasks;
    tasks.push_back(listing_of(side, router, state.location, current, std::move(reveal), std::move(cursor_before)));
    for (const auto& folder : state.expanded) {
        tasks.push_back(children_task(side, router, folder, current).map([](ChildrenListed listed) {
            return Message(std::move(listed));
        }));
    }
    return Task::batch(std::move(tasks));
}

Task App::navigated(PaneId side) {
    ++serial(side);
    auto place = Place::from_location(pane(side).location.id);
    if (place) {
        config.places.record_recent(*place);
    }
    // Moves `place` away, so record_recent has to come first. A location with no Place form is
    // left out of the recent ones but is still passed on here, as empty.
    config.places.remember_pane(side == PaneId::Right, std::move(place));
    save_config();
    return reveal::top(side);
}

Task App::begin_create(PaneId side, CreateKind kind) {
    active = side;
    const PaneState& state = pane(side);
    // A disk image is asked for under NewFile, as a plain file is.
    const Capability needed = kind == CreateKind::Folder ? Capability::NewFolder : Capability::NewFile;
    const std::string_view verb = kind == CreateKind::File     ? "create an empty file"
                                  : kind == CreateKind::Folder ? "create a folder"
                                                               : "hold a new disk image";
    // This refusal and the next leave the dialog and the card as they were, though `active` has
    // already moved to this side.
    if (auto reason = refused(state, needed, verb)) {
        notify(attention(std::move(*reason)));
        return Task::none();
    }
    // Both tests are needed: the local provider can also report a remote mount, which has the
    // right provider but the wrong kind.
    if (kind == CreateKind::DiskImage &&
        (state.location.id.provider != local->id() || state.location.kind != LocationKind::Local)) {
        notify(attention(fmt::format("'{}' cannot hold a new disk image; make it in a host folder and copy it there.",
                                     state.location.name)));
        return Task::none();
    }
    card = Card::None;
    dialog = dialog::Create{.location = state.location.id, .kind = kind, .pane = side};
    // The same id heads field_ids in confirm_mutation_dialog.
    return gui::focus(gui::Id("fm-mutation-name"));
}

Task App::confirm_mutation_dialog() {
    if (!dialog) {
        return Task::none();
    }
    // A name the image would be refused for keeps the dialog open, the reason beside the field at fault.
    if (auto* create = std::get_if<dialog::Create>(&*dialog); create && create->kind == CreateKind::DiskImage) {
        // Written afresh on each confirmation, so a corrected field clears the old reason.
        create->refusal = new_image_refusal(create->name, static_cast<NewImageFormat>(create->image_format),
                                            create->disk_name, create->disk_id);
        if (create->refusal) {
            // Indexed by the number of refusal->field, so the order here must follow that enum.
            static constexpr std::string_view field_ids[] = {"fm-mutation-name", "fm-disk-name", "fm-disk-id"};
            return gui::focus(gui::Id(std::string(field_ids[static_cast<std::size_t>(create->refusal->field)])));
        }
    }
    // Taken out whole before the reset, because the branches below move its contents into the
    // queue or the action.
    MutationDialog taken = std::move(*dialog);
    dialog.reset();
    if (auto* transfer = std::get_if<dialog::Transfer>(&taken)) {
        const queue::ImportType import_type =
            transfer->file_type == no_file_type ? queue::ImportType() : queue::ImportType(transfer->file_type);
        // Transfers end in this branch: they are queued and do not raise operations_in_flight.
        queue.enqueue(std::move(transfer->entries), std::move(transfer->destination),
                      static_cast<std::uint8_t>(transfer->pane), transfer->action == TransferAction::Move, import_type);
        dock_tab = DockTab::Queue;
        dock_hidden = false;
        return Task::none();
    }
    mutations::MutationAction action;
    if (auto* created = std::get_if<dialog::Create>(&taken)) {
        action = mutation_of(std::move(*created));
    } else if (auto* renamed = std::get_if<dialog::Rename>(&taken)) {
        action = mutations::Rename{.entry = renamed->entry.id,
                                   .new_name = std::move(renamed->name),
                                   .side = static_cast<std::uint8_t>(renamed->pane)};
    } else {
        // std::get throws for any other alternative, so a new kind of dialog needs its own branch
        // above.
        auto& deleted = std::get<dialog::Delete>(taken);
        action = mutations::Delete{.entries = std::move(deleted.entries),
                                   .side = static_cast<std::uint8_t>(deleted.pane),
                                   .permanent = deleted.mode == DeleteMode::Permanent};
    }
    ++operations_in_flight;
    // Still readable after the moves above, since moving from a dialog leaves its plain enum
    // `pane` unchanged.
    const PaneId side = std::visit([](const auto& shown) { return shown.pane; }, taken);
    // The cursor is captured as the operation starts, so the message tells where it stood then,
    // even if it moves meanwhile.
    return mutations::mutation_task(router, boundary_channel, std::move(action))
        .map([cursor = pane(side).cursor](mutations::MutationDone done) {
            // The changes are passed on whether the outcome is a success or an error.
            msg::OperationFinished finished{static_cast<PaneId>(done.side), {}, std::move(done.result.changes), cursor};
            if (done.result.outcome) {
                finished.result = std::move(*done.result.outcome);
            } else {
                finished.result = std::unexpected(done.result.outcome.error().message);
            }
            return Message(std::move(finished));
        });
}

void App::save_config() {
    // Tested first, so a request made while config_pending is set is remembered even when a
    // warning would stop the write.
    if (config_pending) {
        config_save_waiting = true;
        return;
    }
    if (config_warning || migration_error) {
        return;
    }
    config_saver->save(config);
}

Task App::refresh_sshfs_mounted() const {
    // The mount points are copied out so that the blocking work does not touch config.
    std::vector<std::filesystem::path> points;
    for (const auto& connection : config.sshfs_connections) {
        points.emplace_back(connection.mount_point);
    }
    return gui::blocking(
        [points] {
            msg::SshfsMountsSeen seen{points, {}};
            for (const auto& point : points) {
                const auto kind = LocalProvider::path_location_kind(point);
                // Keeps `mounted` in step with `points`, one answer per path; a path whose kind
                // cannot be told counts as not mounted.
                seen.mounted.push_back(kind && *kind == LocationKind::RemoteMount);
            }
            return seen;
        },
        [](msg::SshfsMountsSeen seen) { return Message(std::move(seen)); });
}

std::optional<machines::RetroTarget> App::retro_target(std::string_view id) const {
    for (const auto& target : retro.retro_targets) {
        if (target.id == id) {
            return target;
        }
    }
    return std::nullopt;
}

// Trash wins over permanent deletion: a location offering both gives DeleteMode::Trash.
DeleteMode delete_mode_for(const PaneState& pane) {
    const Capabilities& offered = pane.location.capabilities;
    if (offered.empty()) {
        return DeleteMode::Unsupported;
    }
    if (offered.supports(Capability::Trash)) {
        return DeleteMode::Trash;
    }
    return offered.supports(Capability::DeletePermanently) ? DeleteMode::Permanent : DeleteMode::Unsupported;
}

// An empty result means the action is allowed. `verb` completes the sentence: "create a folder" in
// a pane named Music gives "'Music' cannot create a folder."
std::optional<std::string> refused(const PaneState& pane, Capability capability, std::string_view verb) {
    if (pane.location.capabilities.supports(capability)) {
        return std::nullopt;
    }
    return fmt::format("'{}' cannot {}.", pane.location.name, verb);
}

Location home_location(const LocalProvider&) {
    // An unset or empty HOME, or one that yields no location, falls through to the filesystem
    // root.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        if (auto location = LocalProvider::location(home)) {
            return *location;
        }
    }
    auto root = LocalProvider::location("/");
    if (!root) {
        // Must not return, as `root` is dereferenced right after.
        core::fatal("supported platforms have a readable filesystem root");
    }
    return *root;
}

namespace persist {

// Copies just the fields named here; others, such as the target's places, stay as they are. The
// widths are clamped in the target after the copy, so the source is left unchanged.
void copy_preferences(Config& target, const Config& source) {
    target.theme = source.theme;
    target.font_size = source.font_size;
    target.file = source.file;
    auto& widths = target.file.widths;
    for (float* width : {&widths.name, &widths.size, &widths.modified, &widths.permissions, &widths.type}) {
        *width = ColumnWidths::clamped(*width);
    }
    target.sshfs_connections = source.sshfs_connections;
    target.mega65 = source.mega65;
    target.run = source.run;
}

} // namespace persist

} // namespace file_manager::app
