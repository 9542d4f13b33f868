/*
 * Carries out actions on a real machine, such as powering it off, after rereading the set-up file.
 * run and power_off_confirmed both go through read_then_act, which either acts at once or has a
 * job read the file. The job's message returns to setup_read, which passes on the set-up and then
 * acts. The machine service answers with an effect, and apply turns that into a notice, a
 * confirmation or a fresh idle count.
 */
#include <studio/app/build_and_run/machine_actions.hpp>
#include <studio/app/settings/persistence/setup_reads.hpp>

#include <utility>

namespace studio::app::machine_actions {

namespace {

build::machine::Active active_of(StudioApp& app) {
    build::machine::Active active;
    if (app.has_project())
        active.run_target = app.active_target().run_target;
    // The context is made only when the service asks for it. The function holds a reference to the
    // app, so it must not outlive it.
    active.context = [&app] { return app.build_context(); };
    return active;
}

void apply(StudioApp& app, build::machine::Effect effect) {
    if (effect.notice)
        app.set_notice(std::move(*effect.notice));
    if (effect.confirm)
        app.dialogs.confirm =
            dialogs::confirm::Confirm{dialogs::confirm::PowerOff{}, std::move(effect.confirm->title),
                                      std::move(effect.confirm->text), std::move(effect.confirm->button)};
    if (effect.started)
        app.idle = 0;
}

void act(StudioApp& app, build::machine::Message action, bool confirmed) {
    // A confirmed action is always the power-off, whatever action holds; a new action that needs
    // confirming needs its own branch here.
    if (confirmed)
        apply(app, build::machine::press(app.machine, active_of(app), build::c64u_remote::Action::PowerOff,
                                         build::machine::real_runners(), true));
    else
        apply(app, build::machine::update(app.machine, active_of(app), action));
}

Task read_then_act(StudioApp& app, build::machine::Message action, bool confirmed) {
    // Without a machine's target, or while the machine is still busy, the action says so at once: nothing is
    // read.
    const auto target = app.has_project() ? app.active_target().run_target : std::string();
    if ((target != "c64-ultimate" && target != "mega65-etherload") || app.machine.running()) {
        act(app, action, confirmed);
        return Task::none();
    }
    // The file lives in the user's configuration folder, which may be slow or hung: a job reads it.
    return gui::blocking(
        [file = app.setup_file, number = setup_reads::ask(app), action, confirmed] {
            // Action and confirmed travel with the read, so setup_read can go on without any state
            // kept in the app.
            msg::MachineSetupRead read{{number, std::unexpected(std::string())}, action, confirmed};
            if (auto setup = file.read())
                read.read.setup = std::move(*setup);
            else
                read.read.setup = std::unexpected(setup.error().message());
            return read;
        },
        [](msg::MachineSetupRead read) { return Message(std::move(read)); });
}

} // namespace

Task run(StudioApp& app, build::machine::Message action) {
    return read_then_act(app, action, false);
}

Task power_off_confirmed(StudioApp& app) {
    return read_then_act(
        app, {build::machine::Message::Kind::Ultimate, static_cast<std::uint8_t>(build::c64u_remote::Action::PowerOff)},
        true);
}

void setup_read(StudioApp& app, msg::MachineSetupRead read) {
    // The answer is handed over before the action, so that the action does not run ahead of the
    // set-up just read.
    setup_reads::answered(app, read.read.number, std::move(read.read.setup));
    act(app, read.action, read.confirmed);
}

} // namespace studio::app::machine_actions
