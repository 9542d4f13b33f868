#pragma once

// The run flow on the interface thread: what a file's head decides, the answers to the run prompts, and
// what a finished planning hands to the host.

#include <file_manager/app/app.hpp>

namespace file_manager::app::run_flow {

Task head_read(App& app, run_msg::HeadRead&& read);
// Every run message but the head read and the cursor runs.
Task run_message(App& app, RunMessage&& message);

// Replaces the open prompt and shows it as the run card over everything else.
void show_run_prompt(App& app, run_choices::RunPrompt prompt);

// Set up for an emulator: takes the prompt and asks the host to open the settings of the prompt's missing
// emulator, else of the one Amiga executables run in. That one may need a look at the shared set-up, which
// runs off the interface thread and answers with `EmulatorSettingsChosen`.
Task set_up_emulators(App& app);
// That answer; dropped when a newer Set up asked again or a card has been opened since.
Task emulator_settings_chosen(App& app, msg::EmulatorSettingsChosen&& chosen);

} // namespace file_manager::app::run_flow
