/*
 * Saves, connects and removes the machines of the shared set-up, leaving the decisions to the
 * machines functions and turning their answers into tasks, notices and further messages. Removal
 * takes several messages: a request, a confirmation that starts the job, and an answer that counts
 * only while its ticket is still the current one.
 */
#include "update_arms.hpp"

#include <file_manager/app/machines_removal.hpp>

namespace file_manager::app {

bool App::may_save_machine() {
    return machines::may_save_machine(retro, save_guard(), setup_file);
}

Task App::save_machine(run::setup::Kind kind, std::optional<std::string> address, std::string name,
                       std::optional<std::string> tool_path) {
    if (!may_save_machine()) {
        return Task::none();
    }
    // The job captures its own values and no reference to the App; its result comes back as a
    // MachineSaved message, which updates the state.
    return gui::blocking(
        [file = setup_file, kind, address = std::move(address), name = std::move(name),
         tool_path = std::move(tool_path)] { return machines::save_machine_job(file, kind, address, name, tool_path); },
        [](std::expected<void, run::setup::SetupError> saved) { return Message(msg::MachineSaved{std::move(saved)}); });
}

Task App::start_mega65(bool save) {
    auto start = machines::start_mega65(retro);
    return mega65_connect_task(active, save, std::move(start.tool_path), std::move(start.address), router)
        .map([](Mega65Connected connected) { return Message(std::move(connected)); });
}

namespace arms {

namespace {

// The callback refers to the App, so it must not be kept longer than the App lives.
machines::Notify notifier(App& app) {
    return [&app](Notice notice) { app.notify(std::move(notice)); };
}

} // namespace

Task on(App& app, msg::ConnectMachine&& connect) {
    auto decision = machines::connect_machine(app.retro, app.setup_file, connect.id);
    if (auto* browse = std::get_if<machines::BrowseTarget>(&decision)) {
        app.card = Card::None;
        return app.go_to(app.active, browse->root.id);
    }
    // A machine that cannot be browsed yet is passed on as the connect message of its kind; kinds
    // other than C64u and Mega65 connect as Apollo. When the decision is neither of the two,
    // nothing happens.
    if (auto* first = std::get_if<machines::ConnectFirst>(&decision)) {
        switch (first->kind) {
        case run::setup::Kind::C64u:
            return app.update(msg::ConnectUltimate{false});
        case run::setup::Kind::Mega65:
            return app.update(msg::ConnectMega65{false});
        default:
            return app.update(msg::ConnectApollo{false});
        }
    }
    return Task::none();
}

Task on(App& app, msg::RemoveMachine&& remove) {
    machines::request_remove_machine(app.retro, app.save_guard(), app.setup_file, remove.id, notifier(app));
    return Task::none();
}

Task on(App& app, msg::ConfirmRemoveMachine&&) {
    if (app.retro.removal) {
        return Task::none(); // the confirmed removal is still waiting for its answer
    }
    auto pending = machines::begin_removal(app.retro, app.save_guard(), app.setup_file);
    if (!pending) {
        return Task::none();
    }
    // Tells answers apart: if removal 1 is left and removal 2 confirmed, a late answer with ticket
    // 1 no longer matches and is dropped.
    const std::uint64_t ticket = ++app.retro.removal_tickets;
    auto gate = std::make_shared<background::Gate>();
    // The id and the gate are copied here before both are moved into the task. Sharing the gate
    // lets App::update abandon the job when the user leaves the confirmation.
    app.retro.removal = machines::RemovalInFlight{ticket, pending->id, gate};
    return machines::removal_task(app.setup_file, app.keychain, std::move(*pending), app.job_limits.keychain,
                                  std::move(gate), [ticket](machines::RemovalOutcome outcome) {
                                      return Message(msg::MachineRemoved{ticket, std::move(outcome)});
                                  });
}

Task on(App& app, msg::MachineSaved&& saved) {
    machines::apply_saved_machine(app.retro, app.setup_file, saved.result, notifier(app));
    return Task::none();
}

Task on(App& app, msg::MachineRemoved&& removed) {
    if (!app.retro.removal || app.retro.removal->ticket != removed.ticket) {
        return Task::none(); // the user left this confirmation
    }
    // Cleared before the outcome is applied, because a removal still recorded here blocks the next
    // confirmation.
    app.retro.removal.reset();
    machines::apply_removal(app.retro, app.setup_file, std::move(removed.outcome), notifier(app));
    return Task::none();
}

} // namespace arms

} // namespace file_manager::app
