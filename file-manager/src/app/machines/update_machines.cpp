/*
 * Ties the messages of the machine card to the set-up functions. File and keychain work runs in
 * blocking tasks that hold copies of what they need, and their answers come back as messages whose
 * handlers alone change the state. Refreshes, card looks and removals carry a ticket, and an
 * answer whose ticket is no longer the wanted one is dropped. Saves carry none, so each of their
 * answers is applied. Work that changes the set-up passes the save guard before its task is
 * started.
 */
#include "app/update_arms.hpp"

#include <file_manager/app/machines/machines_looks.hpp>
#include <file_manager/app/machines/machines_removal.hpp>
#include <file_manager/app/machines/machines_tools.hpp>

namespace file_manager::app {

Task App::refresh_setup() {
    const background::Wanted wanted = background::replace_wanted(retro.refreshing, retro.look_tickets);
    // Must be recorded before the task starts, so that anything typed while it runs counts as
    // newer than the answer.
    retro.refresh_began_with = machines::refreshed_texts(retro);
    return gui::blocking(
        [gate = wanted.gate, limit = job_limits.set_up, file = setup_file] {
            return background::look_within<machines::SetupSnapshot>(
                gate, limit, [file] { return machines::snapshot_of(file.read()); });
        },
        [ticket = wanted.ticket](std::optional<machines::SetupSnapshot> snapshot) {
            return Message(msg::SetupRefreshed{ticket, std::move(snapshot)});
        });
}

Task App::look_for_card(machines::CardLook look) {
    // Both the question and the machine must match. A second click on the same card is ignored,
    // while a click on another machine replaces the look in progress.
    if (retro.card_look && retro.card_look_for.what == look.what && retro.card_look_for.id == look.id) {
        return Task::none(); // the same look is on its way
    }
    const background::Wanted wanted = background::replace_wanted(retro.card_look, retro.look_tickets);
    // Copied before the task below moves look away; the CardLooked handler reads it to learn what
    // was asked.
    retro.card_look_for = look;
    return gui::blocking(
        [gate = wanted.gate, limit = job_limits.set_up, file = setup_file, look = std::move(look)] {
            return background::look_within<machines::CardAnswer>(
                gate, limit, [file, look] { return machines::answer_card_look(file, look); });
        },
        [ticket = wanted.ticket](std::optional<machines::CardAnswer> answer) {
            return Message(msg::CardLooked{ticket, std::move(answer)});
        });
}

// Puts the refusal into the state itself, so callers only have to stop.
bool App::save_guard_allows() {
    auto refusal = machines::guard_refusal(save_guard());
    if (!refusal) {
        return true;
    }
    machines::refuse_saving(retro, std::move(*refusal));
    return false;
}

Task App::save_machine(run::setup::Kind kind, std::optional<std::string> address, std::string name,
                       std::optional<std::string> tool_path) {
    // Only the guard is asked here because that needs no waiting; whether the set-up can be read
    // is found out inside the job.
    if (!save_guard_allows()) {
        return Task::none();
    }
    machines::MachineToSave machine{kind, std::move(address), std::move(name), std::move(tool_path)};
    // The same limit and abandonment as a removal's: the set-up's lock may be held by another program.
    return gui::blocking([file = setup_file, machine = std::move(machine),
                          limit = job_limits.keychain] { return machines::bounded_save(file, machine, limit); },
                         [](machines::SaveOutcome outcome) { return Message(msg::MachineSaved{std::move(outcome)}); });
}

Task App::save_tool(machines::ToolToSave::Field field) {
    auto tool = machines::tool_to_save(retro, field);
    // The field is compared first, so leaving it unchanged does not bring up a guard refusal.
    if (!tool || !save_guard_allows()) {
        return Task::none();
    }
    // The same limit and abandonment as saving a machine: the set-up's lock may be held by another program.
    return gui::blocking([file = setup_file, tool = *tool,
                          limit = job_limits.keychain] { return machines::bounded_tool_save(file, tool, limit); },
                         [tool = *tool](machines::ToolSaveOutcome outcome) {
                             // The outcome does not say which field was saved, so the tool travels
                             // with it for apply_tool_save.
                             return Message(msg::ToolSaved{tool, std::move(outcome)});
                         });
}

Task App::start_mega65(bool save) {
    // The values are taken from the state now, and the task works with them even if the fields
    // change.
    auto start = machines::start_mega65(retro);
    return mega65_connect_task(active, save, std::move(start.tool_path), std::move(start.address), router)
        .map([](Mega65Connected connected) { return Message(std::move(connected)); });
}

namespace arms {

namespace {

machines::Notify notifier(App& app) {
    // Holds a reference to the app, so it is meant for use within the handler that made it.
    return [&app](Notice notice) { app.notify(std::move(notice)); };
}

Task open_saved_machine(App& app, machines::MachineLookup lookup) {
    auto decision = machines::connect_decision(app.retro, std::move(lookup));
    // Already connected: the card closes and the active side goes to the connection's root.
    if (auto* browse = std::get_if<machines::BrowseTarget>(&decision)) {
        app.card = Card::None;
        return app.go_to(app.active, browse->root.id);
    }
    // connect_decision has just filled in the connection fields for this kind, so the ordinary
    // connect message can take over.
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
    // The lookup failed, and connect_decision has already put the reason in the status.
    return Task::none();
}

} // namespace

Task Handler::operator()(msg::ConnectMachine connect) {
    return app.look_for_card(machines::CardLook{machines::CardLook::For::OpenMachine, std::move(connect.id)});
}

Task Handler::operator()(msg::RemoveMachine remove) {
    // Asked again by begin_removal, since the guard's answer may differ by the time the user
    // confirms.
    if (!app.save_guard_allows()) {
        return Task::none();
    }
    return app.look_for_card(machines::CardLook{machines::CardLook::For::AskRemoval, std::move(remove.id)});
}

Task Handler::operator()(msg::ConfirmRemoveMachine) {
    if (app.retro.removal) {
        return Task::none(); // the confirmed removal is still waiting for its answer
    }
    auto pending = machines::begin_removal(app.retro, app.save_guard());
    if (!pending) {
        return Task::none();
    }
    const std::uint64_t ticket = ++app.retro.removal_tickets;
    auto gate = std::make_shared<background::Gate>();
    // The state and the task share one gate. The id has to be read here, before pending is moved
    // into the task.
    app.retro.removal = machines::RemovalInFlight{ticket, pending->id, gate};
    return machines::removal_task(app.setup_file, app.keychain, std::move(*pending), app.job_limits.keychain,
                                  std::move(gate), [ticket](machines::RemovalOutcome outcome) {
                                      return Message(msg::MachineRemoved{ticket, std::move(outcome)});
                                  });
}

Task Handler::operator()(msg::MachineSaved saved) {
    if (machines::apply_save(app.retro, saved.outcome, notifier(app))) {
        return app.refresh_setup();
    }
    return Task::none();
}

Task Handler::operator()(msg::ToolSaved saved) {
    if (machines::apply_tool_save(app.retro, saved.tool, saved.outcome, notifier(app))) {
        return app.refresh_setup();
    }
    return Task::none();
}

Task Handler::operator()(msg::MachineRemoved removed) {
    if (!app.retro.removal || app.retro.removal->ticket != removed.ticket) {
        return Task::none(); // the user left this confirmation
    }
    // Cleared before the outcome is applied, because a changed machine asks for another
    // confirmation, which would be ignored while a removal is still recorded.
    app.retro.removal.reset();
    if (machines::apply_removal(app.retro, std::move(removed.outcome), notifier(app))) {
        return app.refresh_setup();
    }
    return Task::none();
}

Task Handler::operator()(msg::SetupRefreshed refreshed) {
    if (!background::take_wanted(app.retro.refreshing, refreshed.ticket)) {
        return Task::none(); // a newer refresh has begun
    }
    // Time ran out. The list already on screen is kept, as nothing is known to be wrong with it.
    if (!refreshed.snapshot) {
        app.notify(failure("The shared set-up did not answer in time, so the machine list was not refreshed."));
        return Task::none();
    }
    // The matching ticket shows that the recorded texts belong to this very refresh.
    machines::apply_snapshot(app.retro, std::move(*refreshed.snapshot), app.retro.refresh_began_with);
    return Task::none();
}

Task Handler::operator()(msg::CardLooked looked) {
    if (!background::take_wanted(app.retro.card_look, looked.ticket)) {
        return Task::none(); // the user left the card or asked something else since
    }
    // look_for_card sets this together with the ticket just accepted, so it describes the question
    // being answered. The copy stays the same if later steps begin another look.
    const machines::CardLook look = app.retro.card_look_for;
    if (!looked.answer) {
        app.notify(failure(machines::late_look_text(app.retro, look)));
        return Task::none();
    }
    if (auto* check = std::get_if<machines::SaveCheck>(&*looked.answer)) {
        if (check->refusal) {
            machines::refuse_saving(app.retro, std::move(*check->refusal));
            return Task::none();
        }
        return connect_checked(app, look.what);
    }
    if (auto* lookup = std::get_if<machines::MachineLookup>(&*looked.answer)) {
        return open_saved_machine(app, std::move(*lookup));
    }
    // The other two answers have returned by now, so this must be the removal question; std::get
    // would throw for a new kind of answer that is not handled above.
    machines::apply_removal_ask(app.retro, std::get<machines::RemovalAsk>(std::move(*looked.answer)), notifier(app));
    return Task::none();
}

} // namespace arms

} // namespace file_manager::app
