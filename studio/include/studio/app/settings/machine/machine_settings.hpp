#pragma once

// The Machine page's actions and the tool-location drafts: machines go to the shared set-up file (and their
// passwords to the keychain) at once; tool locations wait for the Settings dialog's Save.

#include <studio/app/dialogs/state.hpp>
#include <studio/app/settings/machine/state.hpp>

#include <run/credentials/keychain.hpp>
#include <run/setup/setup_file.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace studio::app::machine_settings {

// Takes one page action on the window's thread: an edit of the page's own texts is made at once; an action
// that touches the file or the keychain comes back as the request its job carries out.
std::optional<Request> edit(MachineSettings& page, const Action& action);

// A request's job, off the window's thread: reads the shared set-up afresh, carries the action out against
// the file and the keychain, and reads the file again.
Result carry_out(const ::run::setup::SetupFile& file, ::run::credentials::Keychain& keychain, const Request& request);

// The page takes a job's answer in: its message, the fresh set-up (into the drafts and the dialog's copy), and
// what the action changed of the page. What the user typed while the job ran is kept.
void take_result(dialogs::SettingsModal& modal, const Request& request, const Result& result);

// Writes the row's name, address and drawer in one locked update; the failure sentence otherwise.
std::optional<std::string> save_row(const ::run::setup::SetupFile& file, const Draft& draft);

// A typed tool location (trimmed; blank removes it) or a picked one, into the dialog's drafts.
void tool_changed(dialogs::SettingsModal& modal, std::string_view tool, std::string_view key, std::string_view text);
void tool_browsed(dialogs::SettingsModal& modal, std::string_view tool, std::string_view key,
                  const std::filesystem::path& picked);

// The changed tool locations applied to a set-up (Save runs it inside the file's update).
void patch_tool_changes(const dialogs::SettingsModal& modal, ::run::setup::Setup& setup);

// The shared set-up as Save would leave it: the dialog's copy (read when it opened, kept by the Machine page's
// saves) with the unsaved tool locations on top.
::run::setup::Setup preview_setup(const dialogs::SettingsModal& modal);

// The Target page's machine choices for a run adapter and the one selected for the named machine.
struct Picker {
    std::vector<Choice> choices;
    std::size_t selected = 0;
};
Picker target_picker(const ::run::setup::Setup& setup, ::run::setup::Kind kind,
                     const std::optional<std::string>& current);

} // namespace studio::app::machine_settings
