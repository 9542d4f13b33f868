#pragma once

// The Set Up Machine wizard's flow over the studio's state: opening and walking machines, discovery and
// installs off the interface thread, the checks, and what the wizard writes into the shared set-up.

#include <studio/app/update.hpp>
#include <studio/app/wizard/state.hpp>
#include <studio/app/wizard/wizard_error.hpp>

#include <expected>
#include <optional>
#include <string>

namespace studio::app::wizard_flow {

app::Message wrap(Message message);

// tool id → key → text: every tool setting of the shared set-up plus the default machines' connection values.
wizard::WizardResult<Tools> machine_tools(const ::run::setup::SetupFile& setup);
Tools machine_tools(const ::run::setup::Setup& setup);
wizard::WizardResult<discovery::Configured> configured_tools(const ::run::setup::SetupFile& setup);
discovery::Configured configured_tools(const ::run::setup::Setup& setup);
std::optional<std::string> setting_in(const Tools& tools, std::string_view tool, std::string_view key);
// Saves one connection value of the default machine of a kind ("c64-ultimate", "mega65-etherload", "apollo").
wizard::WizardResult<void> save_machine_field(const ::run::setup::SetupFile& setup, std::string_view kind,
                                              std::string_view key, const std::string& value);
wizard::WizardResult<bool> hardware_configured(std::string_view machine, const ::run::setup::SetupFile& setup,
                                               const std::vector<manifest::Pin>& pins);

// The first-start chooser, when the shared set-up holds no tool and no machine and no project was opened before.
void open_first_start_chooser(StudioApp& app);

Task update(StudioApp& app, Message message);
// On each tick: the running installs' latest progress; emulators that ended are reaped.
void poll(StudioApp& app);
// What Esc sends while the wizard or the chooser is open.
std::optional<app::Message> close_message(const StudioApp& app);
bool any_open(const StudioApp& app);

// The wizard or the chooser as a modal layer, when one is open; Tab walks it (the container `focus_scope`).
inline constexpr std::string_view focus_scope = "studio-setup-wizard";
std::vector<gui::Element<app::Message>> layers(const StudioApp& app);
// Tab and Shift+Tab while the wizard or the chooser is open.
std::optional<Task> focus_key(const StudioApp& app, const gui::keyboard::KeyPressed& press);

} // namespace studio::app::wizard_flow
