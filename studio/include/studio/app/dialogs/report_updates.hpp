#pragma once

// The Report a Problem dialog and the update check's notice over the studio's state.

#include <studio/app/update.hpp>
#include <studio/app/dialogs/update_message.hpp>

#include <gui/element.hpp>

#include <optional>
#include <string>

namespace studio::app::report_dialog {

// The buttons' widget ids, for pointing at them.
inline constexpr const char* copy_text_id = "report-copy-text";
inline constexpr const char* open_draft_id = "report-open-draft";

// Opens the dialog and starts gathering, or closes it and drops the report.
Task toggle(StudioApp& app);
Task open_draft(StudioApp& app);
// Puts exactly the shown text on the clipboard.
Task copy_text(StudioApp& app);
// The dialog's card on the modal layer, while a report is held.
std::optional<gui::Element<app::Message>> layer(const StudioApp& app);

} // namespace studio::app::report_dialog

namespace studio::app::updates {

Task update(StudioApp& app, UpdateMessage message);
// The text at the end of the status row while a newer release is offered; the dock draws it as a press area
// that sends OpenNotes.
std::optional<std::string> notice(const StudioApp& app);
// Saved settings reach the check: the two values in force, then a start when none ran yet.
void settings_saved(StudioApp& app, bool check_for_updates, bool offer_betas);

} // namespace studio::app::updates
