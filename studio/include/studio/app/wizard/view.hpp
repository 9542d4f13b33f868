#pragma once

// The Set Up Machine wizard drawn: the frame (discovery card, stage rail, header, summary and navigation),
// the stage bodies, the tool rows and the first program stage. Pure views over the studio's state.

#include <studio/app/update.hpp>
#include <studio/app/wizard/state.hpp>

#include <set>
#include <string>
#include <utility>

namespace studio::app::wizard_view {

using Element = gui::Element<app::Message>;
using Seen = std::set<std::pair<std::string, std::string>>;

app::Message send(wizard_flow::Message message);
// A wizard button the keyboard reaches: Tab focuses it, Enter or Space presses it. Its id names it and keeps
// the focus on it while the page changes around it; without a message it is disabled and Tab passes it by.
Element button(std::string id, std::string text, gui::Color color, float s, std::optional<app::Message> message);
std::string machine_label_for(std::string_view machine);
std::string_view stage_name(wizard::Stage stage);

Element wizard_view(const StudioApp& app);
Element chooser_view(const StudioApp& app);

Element stage_body(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                   wizard::Stage stage);
Element tool_block(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                   const wizard::Row& row, Seen& seen);
Element first_program(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan);

// The one-line text of a row's finding.
std::string status_line(const wizard::Row& row);
// The summary under the stage body and its colour role ("ok", "danger", "muted").
std::pair<std::string, std::string_view> summary_line(const wizard_flow::Wizard& w, const wizard::MachineSetup& plan);
// The label of a download button for a pin, given the install under way.
std::string fetch_label(const manifest::Pin& pin, const std::optional<wizard_flow::InstallSlot>& install);

} // namespace studio::app::wizard_view
