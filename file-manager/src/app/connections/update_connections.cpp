/*
 * Turns the messages of the connections card into changes on the App and into background tasks. A
 * connect message is checked first, then a busy flag is set and a task starts; its result comes
 * back as another message, which clears the flag, moves the pane and closes the card. Saving a
 * retro machine adds a detour: a look at the set-up runs first and re-enters through
 * `connect_checked`. Disconnecting takes two steps, a question kept in `app.disconnect` and a
 * confirmation that refuses while the queue has active operations. The handlers share the text
 * fields, status lines and flags on the App, so the order of checks before a flag is set matters.
 */
#include "app/update_arms.hpp"

#include <file_manager/config/config_file.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <run/text.hpp>
#include <transfer/machine_address.hpp>

#include <fmt/format.h>

#include <cstdlib>

namespace file_manager::app::arms {

namespace {

// Returns an owned copy, so the caller can move the text into a task that outlives the field it
// came from.
std::string trimmed(std::string_view text) {
    return std::string(run::text::trim(text));
}
bool blank(std::string_view text) {
    return run::text::trim(text).empty();
}

inline constexpr std::string_view busy_queue_refusal =
    "Wait for or cancel every queued operation before disconnecting.";

// Picks the card's section from where the pane stands, and keeps `current` for places that are
// neither a remote mount nor a retro target. For a retro target the provider id decides: "mega65"
// gives Mega65, "apollo:x" gives Apollo, and the rest, including ids under six characters, fall to
// Ultimate.
ConnectionsSection section_for(const Location& location, ConnectionsSection current) {
    if (location.kind == LocationKind::RemoteMount) {
        return ConnectionsSection::Sshfs;
    }
    if (location.kind != LocationKind::RetroTarget) {
        return current;
    }
    const std::string& id = location.id.provider.text();
    if (id.size() < 6) {
        return ConnectionsSection::Ultimate;
    }
    if (id.starts_with("mega65")) {
        return ConnectionsSection::Mega65;
    }
    // The prefix with its colon is seven characters long, so a bare "apollo" does not match and
    // ends up under Ultimate.
    if (id.size() != 6 && id.starts_with("apollo:")) {
        return ConnectionsSection::Apollo;
    }
    return ConnectionsSection::Ultimate;
}

// Runs the edit at once or drops it, and returns no task either way. Callers may therefore capture
// locals by reference. Typing is ignored during a connect because `SshfsConnected` reads the same
// fields again when it saves the connection.
template <class F> Task unless_sshfs_connecting(App& app, F&& edit) {
    if (!app.sshfs_connecting) {
        edit();
    }
    return Task::none();
}

// The same gate for the retro fields. One flag stands for all three machines, so a running
// Ultimate connect also freezes the Apollo and MEGA65 fields.
template <class F> Task unless_retro_connecting(App& app, F&& edit) {
    if (!app.retro.retro_connecting) {
        edit();
    }
    return Task::none();
}

// A connection that saves its machine first asks the set-up whether it may be written; the answer comes
// back through `connect_checked`.
Task check_before_saving(App& app, machines::CardLook::For connection) {
    // When the guard refuses, the connect ends here too: no look is started, so nothing comes back
    // to continue it.
    if (!app.save_guard_allows()) {
        return Task::none();
    }
    return app.look_for_card(machines::CardLook{connection, {}});
}

constexpr std::string_view ultimate_host_missing = "Type the Ultimate's host name or address.";
constexpr std::string_view apollo_host_missing = "Type the Apollo's host name or address.";

// Shared by the Ultimate and the Apollo; `apollo` chooses the task and the kind of look. With
// `save` set it is passed through twice: first with `checked` false, which only starts the look,
// then from `connect_checked` with `checked` true, which connects. The field is read and parsed
// again on the second pass, since it can still be edited while the look runs.
Task connect_retro(App& app, bool save, bool checked, const std::string& field, std::string_view missing, bool apollo) {
    if (app.retro.retro_connecting) {
        return Task::none();
    }
    std::string host = trimmed(field);
    if (host.empty()) {
        app.retro.retro_status = attention(std::string(missing));
        return Task::none();
    }
    // Parsed just to catch a bad address before any task starts; the trimmed text itself is what
    // goes to the connect task.
    if (auto address = transfer::parse_machine_address(host); !address) {
        app.retro.retro_status = attention(address.error() + ".");
        return Task::none();
    }
    // Must come before the busy flag is set. Otherwise the second pass would meet its own flag at
    // the top and return without connecting.
    if (save && !checked) {
        return check_before_saving(app, apollo ? machines::CardLook::For::ConnectApollo
                                               : machines::CardLook::For::ConnectUltimate);
    }
    // Set right before the task is made, and cleared in `retro_connected` on success and failure
    // alike. A return between the two would leave the fields frozen.
    app.retro.retro_connecting = true;
    app.retro.retro_status.reset();
    if (apollo) {
        return apollo_connect_task(app.active, app.router, std::move(host), save).map([](ApolloConnected done) {
            return Message(std::move(done));
        });
    }
    return ultimate_connect_task(app.active, app.router, std::move(host), save).map([](UltimateConnected done) {
        return Message(std::move(done));
    });
}

// The common end of the three machine connects. On failure the card stays as it is, with the error
// in its status line and in a notice. On success it optionally saves the machine, closes the card,
// shows the listing that came with the result and records the target.
Task retro_connected(App& app, PaneId side, bool save, run::setup::Kind kind, Result<RetroConnection> result) {
    app.retro.retro_connecting = false;
    if (!result) {
        app.retro.retro_status = failure(result.error().message);
        app.notify(failure(result.error().message));
        return Task::none();
    }
    RetroConnection& connection = *result;
    // Copies the strings out of the connection, because its root is still needed below for the
    // pane.
    machines::RetroTarget target{connection.id, connection.host, connection.label, connection.root};
    std::vector<Task> tasks;
    if (save) {
        // Worked out before the target is added to `app.retro`, so the choice is made from the
        // state as it was before this connection.
        auto wanted = machines::machine_to_save(app.retro, kind, target);
        tasks.push_back(app.save_machine(wanted.kind, std::move(wanted.address), std::move(wanted.name),
                                         std::move(wanted.tool_path)));
    }
    app.card = Card::None;
    // Built while `target` is still whole; it is moved into the list of targets a few lines down.
    std::string message = fmt::format("Connected {} at '{}'.", target.label, target.root.display_path);
    PaneState& pane = app.pane(side);
    pane.navigate_to(connection.root);
    pane.replace_entries(std::move(connection.entries));
    machines::add_retro_target(app.retro, std::move(target));
    app.notify(std::move(message), NoticeTone::Neutral);
    tasks.push_back(app.navigated(side));
    return Task::batch(std::move(tasks));
}

} // namespace

// Opens the card for the pane named in the message and makes that pane active, since later
// connects take `app.active` as their destination. Unanswered disconnect and remove questions are
// dropped, as is a wanted look, so an old question does not reappear on the fresh card.
Task Handler::operator()(msg::OpenConnections open) {
    app.active = open.pane;
    app.dialog.reset();
    app.picker.reset();
    app.connections_section = section_for(app.pane(open.pane).location, app.connections_section);
    app.disconnect.reset();
    app.retro.removing_machine.reset();
    background::drop_wanted(app.retro.card_look);
    app.card = Card::Connections;
    return Task::batch({app.refresh_sshfs_mounted(), app.refresh_setup()});
}

// Switching section abandons an open disconnect or remove question and the wanted look, because
// they belong to the section being left.
Task Handler::operator()(msg::ConnectionsSection section) {
    app.connections_section = static_cast<ConnectionsSection>(section.section);
    app.disconnect.reset();
    app.retro.removing_machine.reset();
    background::drop_wanted(app.retro.card_look);
    return Task::none();
}

Task Handler::operator()(msg::CancelDisconnect) {
    app.disconnect.reset();
    return Task::none();
}

// Drops the wanted look along with the question, so that an answer arriving later has no request
// to serve.
Task Handler::operator()(msg::CancelRemoveMachine) {
    app.retro.removing_machine.reset();
    background::drop_wanted(app.retro.card_look);
    return Task::none();
}

Task Handler::operator()(msg::SshfsRemote input) {
    return unless_sshfs_connecting(app, [&] { app.sshfs_remote = std::move(input.text); });
}
Task Handler::operator()(msg::SshfsMountPoint input) {
    return unless_sshfs_connecting(app, [&] { app.sshfs_mount_point = std::move(input.text); });
}
Task Handler::operator()(msg::RetroHost input) {
    return unless_retro_connecting(app, [&] { app.retro.ultimate_host = std::move(input.text); });
}
Task Handler::operator()(msg::ApolloHostInput input) {
    return unless_retro_connecting(app, [&] { app.retro.apollo_host = std::move(input.text); });
}
Task Handler::operator()(msg::Mega65Tool input) {
    return unless_retro_connecting(app, [&] { app.retro.mega65_tool = std::move(input.text); });
}
Task Handler::operator()(msg::Mega65Address input) {
    return unless_retro_connecting(app, [&] { app.retro.mega65_address = std::move(input.text); });
}
Task Handler::operator()(msg::MachineNameInput input) {
    // One message serves three name fields: kind 0 is the Ultimate, 1 the MEGA65, and other values
    // go to the Apollo.
    return unless_retro_connecting(app, [&] {
        std::string& field = input.kind == 0   ? app.retro.ultimate_name
                             : input.kind == 1 ? app.retro.mega65_name
                                               : app.retro.apollo_name;
        field = std::move(input.text);
    });
}

// Checks run in order: already connecting, unreadable config when saving, empty fields. None of
// them touches the busy flag, so the user can correct the input and press again.
Task Handler::operator()(msg::ConnectSshfs connect) {
    if (app.sshfs_connecting) {
        return Task::none();
    }
    // Refused before connecting rather than after, so the user does not get a mount whose
    // requested save then cannot happen. Connecting without saving still works.
    if (connect.save && app.config_warning) {
        app.sshfs_status = failure(std::string(unreadable_config_refusal));
        return Task::none();
    }
    std::string remote = trimmed(app.sshfs_remote);
    std::string mount_point = trimmed(app.sshfs_mount_point);
    if (remote.empty() || mount_point.empty()) {
        app.sshfs_status = attention("Specify both remote and mount point paths.");
        return Task::none();
    }
    // Remembered on the App because the result message is not asked for it; `SshfsConnected` reads
    // this flag to decide whether to save.
    app.sshfs_save = connect.save;
    app.sshfs_connecting = true;
    app.sshfs_status.reset();
    return sshfs_connect_task(app.active, app.local, std::move(remote), std::move(mount_point))
        .map([](SshfsConnected done) { return Message(std::move(done)); });
}

// Fills the two fields from the saved entry and then goes through the ordinary connect, with its
// checks. It passes false for save because the entry is already in the list.
Task Handler::operator()(msg::UseSshfsConnection use) {
    // The index comes from a row drawn earlier, so it is checked against the list as it is now.
    if (use.index >= app.config.sshfs_connections.size()) {
        return Task::none();
    }
    const auto& saved = app.config.sshfs_connections[use.index];
    app.sshfs_remote = saved.remote;
    app.sshfs_mount_point = saved.mount_point;
    return app.update(msg::ConnectSshfs{false});
}

Task Handler::operator()(msg::OpenSshfsMount open) {
    if (open.index >= app.config.sshfs_connections.size()) {
        return Task::none();
    }
    app.card = Card::None;
    return app.go_to(app.active, local_location_id(app.config.sshfs_connections[open.index].mount_point));
}

Task Handler::operator()(msg::ForgetSshfsConnection forget) {
    if (app.config_warning) {
        app.notify(failure(std::string(unreadable_config_refusal)));
        return Task::none();
    }
    // `sshfs_mounted` runs parallel to the saved connections by index. Forgetting entry 1 of three
    // moves entry 2 to index 1, so the same position is erased here to keep the marks on their
    // rows until the refresh returns. The size check covers a mounted list that is shorter than
    // the saved one.
    if (app.config.forget_sshfs_connection(forget.index)) {
        if (forget.index < app.sshfs_mounted.size())
            app.sshfs_mounted.erase(app.sshfs_mounted.begin() + static_cast<std::ptrdiff_t>(forget.index));
        app.save_config();
        return app.refresh_sshfs_mounted();
    }
    return Task::none();
}

// Clears the busy flag before looking at the result, so a failed connect can be tried again. On
// success the pane named by the message is moved, which need not be the active one by now.
Task Handler::operator()(msg::SshfsConnected connected) {
    app.sshfs_connecting = false;
    if (!connected.result) {
        app.sshfs_status = failure(connected.result.error().message);
        app.notify(failure(connected.result.error().message));
        return Task::none();
    }
    if (app.sshfs_save) {
        app.config.save_sshfs_connection(SshfsConnection{app.sshfs_remote, app.sshfs_mount_point});
        app.save_config();
    }
    app.card = Card::None;
    app.pane(connected.pane).navigate_to(std::move(connected.result->location));
    app.notify(std::move(connected.result->notice), NoticeTone::Neutral);
    return Task::batch({app.navigated(connected.pane), app.reload(connected.pane)});
}

// The remote mount a pane stands in: a local folder inside one, or a disk image opened from one; none for a
// machine or anything else, which no unmount concerns.
Result<std::optional<std::filesystem::path>> pane_mount_root(const App& app, PaneId side) {
    // The result has three outcomes for callers to tell apart: an error, no mount, or the mount's
    // root.
    const LocationId& id = app.pane(side).location.id;
    if (id.provider == app.local->id()) {
        return app.local->remote_mount_root(id);
    }
    // The opaque part of an image location is passed on as an id of the local provider, which lets
    // the same lookup find the mount that holds the image file.
    if (id.provider.text() == "cbm-image") {
        return app.local->remote_mount_root(LocationId{app.local->id(), id.opaque});
    }
    return std::optional<std::filesystem::path>();
}

Task Handler::operator()(msg::DisconnectMount) {
    // The active pane's mount, else the other pane's: the menu works from wherever the user stands.
    for (PaneId side : {app.active, app.active == PaneId::Left ? PaneId::Right : PaneId::Left}) {
        auto root = pane_mount_root(app, side);
        // An error on the active pane ends the search, so the other pane's mount is not offered in
        // its place.
        if (!root) {
            app.notify(failure(root.error().message));
            return Task::none();
        }
        if (*root) {
            app.disconnect = disconnect::Mount{std::move(**root), std::nullopt, false};
            // The question is asked on the connections card, whatever was showing.
            app.dialog.reset();
            app.picker.reset();
            app.retro.removing_machine.reset();
            app.connections_section = ConnectionsSection::Sshfs;
            app.card = Card::Connections;
            return Task::none();
        }
    }
    app.notify(attention("The active pane is not inside a remote mount."));
    return Task::none();
}

// Acts if a mount question is open and not already running. The panes are examined again here,
// since they may have moved after the question was asked, and those still inside this mount are
// sent with the task.
Task Handler::operator()(msg::ConfirmDisconnectMount) {
    // `app.disconnect` holds either a mount or a retro question; a retro one gives null here and
    // is left alone.
    auto* prompt = app.disconnect ? std::get_if<disconnect::Mount>(&*app.disconnect) : nullptr;
    if (prompt == nullptr || prompt->busy) {
        return Task::none();
    }
    if (app.queue.has_active()) {
        prompt->status = attention(std::string(busy_queue_refusal));
        return Task::none();
    }
    std::vector<PaneId> inside;
    for (PaneId side : {PaneId::Left, PaneId::Right}) {
        auto root = pane_mount_root(app, side);
        if (!root) {
            prompt->status = failure(root.error().message);
            return Task::none();
        }
        // Compares with the root being disconnected, because the other pane may stand in a
        // different mount and should stay there.
        if (*root && **root == prompt->root) {
            inside.push_back(side);
        }
    }
    // The panes are to land in the parent folder, so there has to be one. A root of "/" is its own
    // parent and a bare relative name has an empty one; both stop here, while "/home/me/mnt" goes
    // on with "/home/me".
    if (!prompt->root.has_parent_path() || prompt->root.parent_path() == prompt->root) {
        return Task::none();
    }
    // Blocks a second confirmation while the unmount runs. A failure clears it again in
    // `SshfsDisconnected`, and a success removes the whole prompt.
    prompt->busy = true;
    prompt->status.reset();
    return sshfs_disconnect_task(std::move(inside), app.local, prompt->root, prompt->root.parent_path())
        .map([](SshfsDisconnected done) { return Message(std::move(done)); });
}

Task Handler::operator()(msg::SshfsDisconnected disconnected) {
    if (!disconnected.result) {
        // The question may have been cancelled or replaced while the task ran, so the prompt is
        // looked up again. The notice below reports the failure even without it.
        if (auto* prompt = app.disconnect ? std::get_if<disconnect::Mount>(&*app.disconnect) : nullptr) {
            prompt->busy = false;
            prompt->status = failure(disconnected.result.error().message);
        }
        app.notify(failure(disconnected.result.error().message));
        return Task::none();
    }
    app.disconnect.reset();
    app.card = Card::None;
    std::vector<Task> tasks;
    for (PaneId side : disconnected.panes) {
        PaneState& pane = app.pane(side);
        pane.reset_to(disconnected.result->parent);
        // Parent and entries are copied rather than moved, because both panes may have been inside
        // the mount and the second still needs them.
        pane.replace_entries(disconnected.result->entries);
        tasks.push_back(app.navigated(side));
    }
    app.notify(std::move(disconnected.result->notice), NoticeTone::Neutral);
    return Task::batch(std::move(tasks));
}

namespace {

// Follows the same two-pass save as `connect_retro`, then adds a warning that must be accepted
// once. If the config says it was seen, the connect starts at once; otherwise the request waits in
// `mega65_warning`.
Task connect_mega65(App& app, bool save, bool checked) {
    if (app.retro.retro_connecting) {
        return Task::none();
    }
    if (blank(app.retro.mega65_tool)) {
        app.retro.retro_status = attention("Point this at mega65_ftp, the MEGA65 file transfer tool.");
        return Task::none();
    }
    if (save && !checked) {
        return check_before_saving(app, machines::CardLook::For::ConnectMega65);
    }
    if (app.config.mega65 && app.config.mega65->connect_warning_seen) {
        return app.start_mega65(save);
    }
    app.retro.retro_status.reset();
    // The value holds the waiting request: 1 connects and saves, 0 connects without saving, and 2
    // means no warning is open.
    app.mega65_warning = save ? 1 : 0;
    return Task::none();
}

} // namespace

// Second pass of a connect that saves, run after the look at the set-up. It passes `checked` as
// true, without which the look would be started over and over.
Task connect_checked(App& app, machines::CardLook::For connection) {
    switch (connection) {
    case machines::CardLook::For::ConnectApollo:
        return connect_retro(app, true, true, app.retro.apollo_host, apollo_host_missing, true);
    case machines::CardLook::For::ConnectMega65:
        return connect_mega65(app, true, true);
    default:
        return connect_retro(app, true, true, app.retro.ultimate_host, ultimate_host_missing, false);
    }
}

Task Handler::operator()(msg::ConnectUltimate connect) {
    return connect_retro(app, connect.save, false, app.retro.ultimate_host, ultimate_host_missing, false);
}

Task Handler::operator()(msg::ConnectApollo connect) {
    return connect_retro(app, connect.save, false, app.retro.apollo_host, apollo_host_missing, true);
}

Task Handler::operator()(msg::ConnectMega65 connect) {
    return connect_mega65(app, connect.save, false);
}

Task Handler::operator()(msg::Mega65WarningAccept accept) {
    // Read before the reset to 2, so a second accept finds nothing pending and does not start
    // another connect.
    const std::uint8_t pending = app.mega65_warning;
    app.mega65_warning = 2;
    if (pending == 2) {
        return Task::none();
    }
    // With an unreadable config the answer is not stored, but the connect goes ahead.
    if (accept.remember && !app.config_warning) {
        app.config.mega65 = Mega65Settings{true};
        app.save_config();
    }
    return app.start_mega65(pending == 1);
}

Task Handler::operator()(msg::Mega65WarningCancel) {
    app.mega65_warning = 2;
    return Task::none();
}

Task Handler::operator()(msg::UltimateConnected done) {
    return retro_connected(app, done.pane, done.save, run::setup::Kind::C64u, std::move(done.result));
}
Task Handler::operator()(msg::ApolloConnected done) {
    return retro_connected(app, done.pane, done.save, run::setup::Kind::Apollo, std::move(done.result));
}
Task Handler::operator()(msg::Mega65Connected done) {
    return retro_connected(app, done.pane, done.save, run::setup::Kind::Mega65, std::move(done.result));
}

Task Handler::operator()(msg::SaveUltimateMachine save) {
    // The host serves as both address and name, since the message brings no separate name.
    return app.save_machine(run::setup::Kind::C64u, save.host, save.host, std::nullopt);
}
Task Handler::operator()(msg::SaveApolloMachine save) {
    return app.save_machine(run::setup::Kind::Apollo, save.host, save.host, std::nullopt);
}
Task Handler::operator()(msg::SaveMega65Machine save) {
    return app.save_machine(run::setup::Kind::Mega65, std::move(save.address), "MEGA65", std::nullopt);
}

// An id with no connected target changes nothing, and the card stays open.
Task Handler::operator()(msg::OpenRetroTarget open) {
    auto target = app.retro_target(open.id);
    if (!target) {
        return Task::none();
    }
    app.card = Card::None;
    return app.go_to(app.active, target->root.id);
}

// Asks about the active pane's machine and does not try the other pane, unlike `DisconnectMount`.
// Nothing is disconnected until `ConfirmDisconnectRetro`.
Task Handler::operator()(msg::DisconnectRetro) {
    const std::string& id = app.pane(app.active).location.id.provider.text();
    if (!app.retro_target(id)) {
        app.notify(attention("The active pane is not inside a retro target."));
        return Task::none();
    }
    app.disconnect = disconnect::Retro{id, std::nullopt};
    // The question is asked in the machine's section of the connections card, whatever was showing.
    app.dialog.reset();
    app.picker.reset();
    app.retro.removing_machine.reset();
    app.connections_section = section_for(app.pane(app.active).location, app.connections_section);
    app.card = Card::Connections;
    return Task::none();
}

Task Handler::operator()(msg::ConfirmDisconnectRetro) {
    auto* prompt = app.disconnect ? std::get_if<disconnect::Retro>(&*app.disconnect) : nullptr;
    if (prompt == nullptr) {
        return Task::none();
    }
    if (app.queue.has_active()) {
        prompt->status = attention(std::string(busy_queue_refusal));
        return Task::none();
    }
    // Copied because the reset below destroys the prompt that owns the string, and the id is
    // needed afterwards for the router and the panes.
    const std::string id = prompt->id;
    auto target = machines::remove_retro_target(app.retro, id);
    app.disconnect.reset();
    if (!target) {
        return Task::none();
    }
    app.router->unregister(ProviderId::make(id));
    app.card = Card::None;
    // Panes inside the machine go home by a listing in the background: finding where home is reads the
    // system's mount table, which the window's thread never waits on.
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the root folder, so the panes have somewhere to go. The
    // null test must come before the dereference.
    const LocationId home_id = local_location_id(home != nullptr && *home != '\0' ? home : "/");
    std::vector<Task> tasks;
    for (PaneId side : {PaneId::Left, PaneId::Right}) {
        // A pane inside the machine is sent home, since its provider has just been unregistered. A
        // pane elsewhere keeps its place and is listed again.
        if (app.pane(side).location.id.provider.text() == id) {
            tasks.push_back(app.go_to(side, home_id));
            continue;
        }
        ++app.serial(side);
        tasks.push_back(app.reload(side));
    }
    app.notify(fmt::format("Disconnected {} ('{}').", target->label, target->host), NoticeTone::Neutral);
    return Task::batch(std::move(tasks));
}

} // namespace file_manager::app::arms
