#pragma once

// The Machine menu's, strip's and chords' actions on the active target's machine, as the studio runs them.
// Each action first reads the shared set-up afresh on a job, so a machine added to the file by hand (or by
// another program) while the studio runs is the one it reaches.

#include <studio/app/studio_app.hpp>
#include <studio/build/machine.hpp>

namespace studio::app::machine_actions {

// Reads the set-up for the action; its answer starts it, or shows the confirmation it asks for first
// (Power Off).
Task run(StudioApp& app, build::machine::Message action);

// Powers the C64 Ultimate off, once the set-up is read again, now that the user has confirmed it.
Task power_off_confirmed(StudioApp& app);

// The set-up as the action's job read it: the studio's copy takes it, then the action runs on it.
void setup_read(StudioApp& app, msg::MachineSetupRead read);

} // namespace studio::app::machine_actions
