#pragma once

// The steps behind the Set Up Machine wizard's update, by purpose: opening and walking machines (opening.cpp),
// writing into the shared set-up (setup_writes.cpp), the connection checks and the proof (connection_checks.cpp),
// installs (installs.cpp) and the samples (samples.cpp). Each starts a job off the interface thread or takes the
// message its job answers with.

#include <studio/app/wizard/flow.hpp>

#include <gui/task.hpp>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace studio::app::wizard_flow {

inline constexpr std::string_view personal_sources = wizard::default_drawer;

// A job off the interface thread whose one answer (or its failure to answer) comes back as a message.
template <class Job, class Answer> Task job(Job work, Answer answer) {
    return gui::blocking(
        std::move(work), [answer](auto result) { return wrap(answer(std::optional(std::move(result)))); },
        [answer](std::string) { return wrap(answer(std::nullopt)); });
}

// The messages that carry a failure carry its sentence.
inline std::string sentence_of(wizard::WizardError error) {
    return std::move(error.sentence);
}
template <class T> std::expected<T, std::string> with_sentence(wizard::WizardResult<T> result) {
    if (!result)
        return std::unexpected(sentence_of(std::move(result.error())));
    return std::move(*result);
}

// "c64-ultimate" or "apollo" for the machines whose host the wizard asks for; empty for the others.
std::string host_kind(const Wizard& w);

// opening.cpp
wizard::WizardResult<std::pair<Wizard, Task>> opening(State& state, const std::string& machine,
                                                      const ::run::setup::SetupFile& setup,
                                                      const std::expected<::run::setup::Setup, std::string>& read);
wizard::WizardResult<std::pair<std::optional<Wizard>, Task>> walking(State& state, std::vector<std::string> ids,
                                                                     const StudioApp& app);
Task reprobe(State& state, Wizard& w);
Task reprobe_wizard(StudioApp& app);
void replace_wizard(StudioApp& app, std::optional<Wizard> next);

// setup_writes.cpp
Task apply_wizard(StudioApp& app, bool announce = true);
Task applied(StudioApp& app, message::Applied& m);
std::optional<Task> host_save(StudioApp& app, message::After after);
std::optional<Task> drawer_save(StudioApp& app, message::After after);
Task save_wizard_address(StudioApp& app);
Task field_saved(StudioApp& app, message::FieldSaved& m);
Task browse(const message::Browse& m, bool folder);
Task setting_picked(StudioApp& app, const message::SettingPicked& m);
Task path_saved(StudioApp& app, message::PathSaved& m);

// connection_checks.cpp
Task start_reach(StudioApp& app);
Task start_drawer_check(StudioApp& app);
Task start_listen(StudioApp& app);
Task start_proof(StudioApp& app);

// installs.cpp
Task start_install(StudioApp& app, const std::string& adapter, const std::string& field);
Task installed(StudioApp& app, message::Installed& m);
void allow_blocked(StudioApp& app, const std::string& adapter, const std::string& field);

// samples.cpp
Task copy_sample(StudioApp& app, const std::string& id);
void sample_copied(StudioApp& app, message::SampleCopied& m);
Task open_sample(StudioApp& app, const std::string& id);
Task sample_ready(StudioApp& app, message::SampleReady& m);

} // namespace studio::app::wizard_flow
