#include <studio/app/build_and_run/machine_actions.hpp>

#include <utility>

namespace studio::app::machine_actions {

namespace {

build::machine::Active active_of(StudioApp& app) {
    build::machine::Active active;
    if (app.has_project())
        active.run_target = app.active_target().run_target;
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

} // namespace

void run(StudioApp& app, build::machine::Message action) {
    apply(app, build::machine::update(app.machine, active_of(app), action));
}

void power_off_confirmed(StudioApp& app) {
    apply(app, build::machine::press(app.machine, active_of(app), build::c64u_remote::Action::PowerOff,
                                     build::machine::real_runners(), true));
}

} // namespace studio::app::machine_actions
