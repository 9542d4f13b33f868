#pragma once

// The Machine menu's, strip's and chords' actions on the active target's machine, as the studio runs them.

#include <studio/app/studio_app.hpp>
#include <studio/build/machine.hpp>

namespace studio::app::machine_actions {

// Starts the action, or shows the confirmation it asks for first (Power Off).
void run(StudioApp& app, build::machine::Message action);

// Powers the C64 Ultimate off once the user has confirmed it.
void power_off_confirmed(StudioApp& app);

} // namespace studio::app::machine_actions
