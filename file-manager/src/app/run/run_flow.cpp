/*
 * Carries a request to run a file from its first bytes to a plan handed to the host. head_read
 * sorts the file by kind and then starts a job, opens a prompt or passes the file on to another
 * program, while run_message takes the answers to an open prompt. Jobs run in the background and
 * come back as `Planned` with a ticket, and only the one that matches app.run.pending is acted on.
 * Opening a prompt drops the pending job, so a finished job must be cleared from there before its
 * own follow-up prompt is shown.
 */
#include <file_manager/app/run/machine.hpp>
#include <file_manager/app/run/run_flow.hpp>

#include <file_manager/app/machines/machines_tools.hpp>
#include <file_manager/emulators/amiga_choice.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/emulators/configs.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <gui/task.hpp>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace file_manager::app::run_flow {

namespace {

using emulators::Emulator;
using Variant = emulators::FileKind::Variant;
namespace choices = run_choices;

// Gathers what a job needs while the App is at hand, so that the job's closure does not have to
// refer to the App from another thread.
choices::RunServices services_of(const App& app) {
    return choices::RunServices{app.setup_file, app.keychain, emulators::current_search_path(),
                                emulators::home_folder(), choices::RunServices::folder_of(app.config_path)};
}

// The static empty value gives the reference something lasting to point to when the settings have
// no run section. A job must copy the result, since the settings can change while it runs.
const choices::Remembered& remembered_of(const App& app) {
    static const choices::Remembered none;
    return app.config.run ? *app.config.run : none;
}

// The last key breaks out to the return below the switch, so every path through the function
// yields a slot.
std::optional<std::string>& remembered_slot(RunSettings& run, choices::RunKey key) {
    switch (key) {
    case choices::RunKey::Amiga:
        return run.amiga;
    case choices::RunKey::FloppyEmulator:
        return run.floppy_emulator;
    case choices::RunKey::FloppyConfig:
        return run.floppy_config;
    case choices::RunKey::FloppyDrive:
        return run.floppy_drive;
    case choices::RunKey::HdfConfig:
        return run.hdf_config;
    case choices::RunKey::HdfMode:
        return run.hdf_mode;
    case choices::RunKey::D81Mode:
        return run.d81_mode;
    case choices::RunKey::UltimateDiskMode:
        break;
    }
    return run.ultimate_disk_mode;
}

// Answers are kept only in a settings file that could be read: writing one that could not would lose what
// it holds.
void remember(App& app, const std::vector<choices::Remember>& answers) {
    if (answers.empty() || app.config_warning)
        return;
    // The run section comes into being with the first remembered answer.
    if (!app.config.run)
        app.config.run.emplace();
    for (const auto& answer : answers)
        remembered_slot(*app.config.run, answer.key) = answer.value;
    // One save covers the whole list: a floppy run stores its configuration and its drive with a
    // single write.
    app.save_config();
}

// The texts of a job that passed its time limit.
std::string keychain_late(const std::string& name) {
    return fmt::format("The system keychain or the shared set-up did not answer in time, so {} was not run.", name);
}
std::string set_up_late(const std::string& name) {
    return fmt::format("The shared set-up did not answer in time, so {} was not run.", name);
}

// One background job of a run: what it is (the same request is not started twice), the file's name for
// texts, whether it answers the open prompt, its time limit and the notice when that passes.
struct JobRequest {
    std::string request;
    std::string name;
    bool answers_prompt = false;
    std::chrono::milliseconds limit{};
    std::string late;
};

// The set-up and the keychain may keep a run's job waiting (the keychain for the user to unlock it), so it
// runs on the blocking pool with its time limit and comes back as `Planned`. A newer request replaces it.
Task start_job(App& app, JobRequest job, choices::RunJob work) {
    auto& pending = app.run.pending;
    // The same request while its job is still running keeps that job and its time limit, so a
    // double press on a file does not start over.
    if (pending && pending->request == job.request)
        return Task::none();
    // The old job is told to give up before its entry is overwritten, because the entry is where
    // its gate is reached from.
    if (pending)
        pending->gate->abandon();
    auto gate = std::make_shared<background::Gate>();
    // The ticket, not the request text, ties a result to its job. If job 4 is replaced by job 5,
    // the message of job 4 may still arrive, and planned drops it because 4 is not 5. The counter
    // also serves the settings look-up in set_up_emulators.
    const std::uint64_t ticket = ++app.run.tickets;
    // This moves the request and the late text out of `job`. Only its name and limit may be used
    // after this point.
    pending = PendingRun{ticket, std::move(job.request), job.answers_prompt, std::move(job.late), gate};
    return gui::blocking(
        [gate, limit = job.limit, work = std::move(work)] {
            // An answer without a value means that the time limit passed; planned then shows the
            // late text stored in the pending entry.
            return background::run_within<choices::RunOutcome>(gate, limit, limit,
                                                               [work](background::Gate&) { return work(); })
                .answer;
        },
        [ticket](std::optional<choices::RunOutcome> outcome) {
            return Message(msg::Run{run_msg::Planned{ticket, std::move(outcome)}});
        },
        [ticket, name = std::move(job.name)](std::string error) {
            // An error is wrapped as an ordinary outcome with one notice, so it takes the same way
            // through planned and clears the pending entry too.
            choices::RunOutcome failed;
            failed.notices.push_back(failure(fmt::format("Could not run {}: {}", name, error)));
            return Message(msg::Run{run_msg::Planned{ticket, std::move(failed)}});
        });
}

// Another card may have been opened in the meantime, and that one has to stay.
void close_prompt_card(App& app) {
    if (app.card == Card::RunPrompt)
        app.card = Card::None;
}

Task apply(App& app, choices::ChoiceStep step) {
    // Closing comes before showing: show_run_prompt sets the same card, so the other order would
    // shut the prompt just opened. A job in the step is not looked at here; answer_prompt starts
    // it.
    if (step.close_card)
        close_prompt_card(app);
    for (auto& notice : step.notices)
        app.notify(std::move(notice));
    if (step.show)
        show_run_prompt(app, std::move(*step.show));
    return Task::none();
}

// A prompt opened by a job comes back as its outcome.
choices::RunOutcome outcome_of(choices::ChoiceStep step) {
    // Only the notices and the prompt are carried over. The prompt is then shown by planned, as
    // the job itself has no access to the App.
    choices::RunOutcome outcome;
    outcome.notices = std::move(step.notices);
    outcome.prompt = std::move(step.show);
    return outcome;
}

std::string prompt_name(const choices::RunPrompt& prompt) {
    return std::visit(
        [](const auto& asked) -> std::string {
            // Checked at compile time for each kind of prompt, so a kind without a name still
            // compiles and gives an empty text.
            if constexpr (requires { asked.name; })
                return asked.name;
            else
                return {};
        },
        prompt);
}

// An answer to the open prompt. One that needs the set-up or the keychain is worked out in the background
// while the prompt stays open, so the user may still leave it; further answers wait for that one.
Task answer_prompt(App& app, const std::function<choices::ChoiceStep(std::optional<choices::RunPrompt>&)>& choose) {
    if (app.run.pending && app.run.pending->answers_prompt)
        return Task::none();
    // `choose` works on a copy, since confirming takes the prompt away from the optional it is
    // given. The original has to stay in place for as long as the job runs and the card is open.
    std::optional<choices::RunPrompt> prompt = app.run.prompt;
    choices::ChoiceStep step = choose(prompt);
    if (!step.job) {
        // Written back before apply, because apply may show a new prompt in the same place, and a
        // later write would overwrite it.
        app.run.prompt = std::move(prompt);
        return apply(app, std::move(step));
    }
    const std::string name = app.run.prompt ? prompt_name(*app.run.prompt) : std::string();
    // The request text can be the same for every answer, because the check at the top already
    // holds back a second one. A pending job that does not answer the prompt is replaced by this
    // one.
    return start_job(app, JobRequest{"answer", name, true, app.job_limits.keychain, keychain_late(name)},
                     std::move(*step.job));
}

Task planned(App& app, run_msg::Planned&& planned) {
    auto& pending = app.run.pending;
    if (!pending || pending->ticket != planned.ticket)
        return Task::none(); // replaced by a newer request, or its prompt was left
    // Moved out and cleared first. The notice and the prompt flag are still needed below, and
    // show_run_prompt at the end would otherwise treat this finished job as one still waiting.
    const PendingRun done = std::move(*pending);
    pending.reset();
    // The answered prompt goes away whether planning worked, failed or ran late. This has to come
    // before the outcome's own prompt is shown, or that one would be closed instead.
    if (done.answers_prompt) {
        app.run.prompt.reset();
        close_prompt_card(app);
    }
    if (!planned.outcome) {
        app.notify(failure(done.late));
        return Task::none();
    }
    choices::RunOutcome& outcome = *planned.outcome;
    for (auto& notice : outcome.notices)
        app.notify(std::move(notice));
    // The plan is not started here: it is queued with its label for the host to pick up.
    if (outcome.execute)
        app.host_requests.push_back(host::RunPlan{std::move(outcome.execute->label), std::move(outcome.execute->plan)});
    remember(app, outcome.remember);
    if (outcome.prompt)
        show_run_prompt(app, std::move(*outcome.prompt));
    return Task::none();
}

Task run_in(App& app, const std::filesystem::path& path, const std::string& name, Emulator emulator, std::string kind) {
    // Emulator, kind and path all belong to the request text, so the same file in another emulator
    // counts as a new request and replaces the pending one.
    JobRequest job{fmt::format("run {} {} {}", emulators::id(emulator), kind, path.string()), name, false,
                   app.job_limits.keychain, keychain_late(name)};
    return start_job(app, std::move(job), choices::run_in(services_of(app), path, name, emulator, std::move(kind)));
}

// The emulator for an Amiga executable may depend on the set-up, so it is chosen inside the job.
Task run_amiga_executable(App& app, const std::filesystem::path& path, const std::string& name) {
    JobRequest job{fmt::format("run amiga-exe {}", path.string()), name, false, app.job_limits.keychain,
                   keychain_late(name)};
    // Copied out of the settings before the job is built, so the job does not read them while they
    // may be changing.
    const auto amiga = app.config.run ? app.config.run->amiga : std::nullopt;
    return start_job(app, std::move(job), [services = services_of(app), amiga, path, name] {
        const Emulator emulator = emulators::amiga_emulator(amiga, services.setup_file);
        // choices::run_in only builds a job. The trailing call runs it at once, inside this job
        // and under its time limit.
        return choices::run_in(services, path, name, emulator, "amiga-exe")();
    });
}

// The floppy and HDF prompts list what the set-up and the configuration folders hold.
Task ask_in_background(App& app, const std::filesystem::path& path, const std::string& name,
                       choices::ChoiceStep (*ask)(const choices::RunServices&, const std::filesystem::path&,
                                                  const std::string&, const choices::Remembered&),
                       std::string_view what) {
    // These jobs run under the set-up's own limit, and their late text does not mention the
    // keychain.
    JobRequest job{fmt::format("{} {}", what, path.string()), name, false, app.job_limits.set_up, set_up_late(name)};
    return start_job(app, std::move(job),
                     [services = services_of(app), remembered = remembered_of(app), path, name, ask] {
                         // `remembered` is a copy made by the capture, although remembered_of
                         // returns a reference into the settings. The step becomes an outcome, so
                         // the question is opened later by planned.
                         return outcome_of(ask(services, path, name, remembered));
                     });
}

Task on_machine_read(App& app, const std::filesystem::path& path, const std::string& name,
                     const std::vector<std::uint8_t>& head) {
    const std::string extension = emulators::lower_extension(path.filename().string());
    // Decided by the extension alone, ahead of the classification, and the question is opened
    // directly without a job.
    if (extension == "g64" || extension == "g71")
        return apply(app, choices::ask_ultimate_disk(path, name, remembered_of(app)));
    const auto kind = emulators::classify(path.filename().native(), head);
    // A refusal ends here with its reason in the notice. The `*kind` below relies on on_machine
    // refusing a kind that holds no value.
    if (auto target = on_machine(kind); !target) {
        app.notify(fmt::format("Did not run {} on a machine. {}.", name, target.error()), NoticeTone::Attention);
        return Task::none();
    }
    JobRequest job{fmt::format("machine {}", path.string()), name, false, app.job_limits.keychain, keychain_late(name)};
    return start_job(app, std::move(job), run_on_machine(services_of(app), path, name, *kind, remembered_of(app)));
}

Task open_unknown(App& app, run_msg::HeadRead& read, const std::filesystem::path& path) {
    // Files of no known kind are passed on only for a plain open. In every other mode nothing
    // happens, and no notice is shown.
    if (read.mode != OpenMode::Open)
        return Task::none();
    // The editor comes before the default application when a file suits it.
    if (read.facts.opens_in_editor) {
        app.host_requests.push_back(host::OpenInEditor{path});
        return Task::none();
    }
    return app.open_in_default_app(path, std::move(read.name));
}

Task in_emulator(App& app, run_msg::HeadRead& read, const std::filesystem::path& path,
                 const std::vector<std::uint8_t>& head) {
    const auto kind = emulators::classify(path.filename().native(), head);
    if (!kind)
        return open_unknown(app, read, path);
    // Refers to the name inside `read`, which the SID case moves away. That case returns at once,
    // so the reference is not used afterwards.
    const std::string& name = read.name;
    switch (kind->variant) {
    case Variant::C64Program:
        return run_in(app, path, name, Emulator::Vice, "c64-prg");
    case Variant::Mega65Program:
        return run_in(app, path, name, Emulator::Xemu, "mega65-prg");
    case Variant::OtherProgram:
        // The load address does not settle the machine, so it goes along with the question and the
        // run waits for the answer.
        show_run_prompt(app, choices::Choice{choices::Question::LoadAddress, kind->load_address, path, name});
        return Task::none();
    case Variant::AmigaExecutable:
        return run_amiga_executable(app, path, name);
    case Variant::C64Image:
        return run_in(app, path, name, Emulator::Vice, "c64-image");
    case Variant::C64Cartridge:
        return run_in(app, path, name, Emulator::Vice, "c64-crt");
    case Variant::SidTune:
        // A plain open hands the tune to the default application; the other modes get the notice
        // that points to the C64 Ultimate.
        if (read.mode == OpenMode::Open)
            return app.open_in_default_app(path, std::move(read.name));
        app.notify("SID playback in an emulator is not set up. Use Run on C64 Ultimate (Alt+Enter) to play it on "
                   "the machine.",
                   NoticeTone::Attention);
        return Task::none();
    case Variant::D81Image:
        // This question is not about a load address, so 0 fills that field.
        show_run_prompt(app, choices::Choice{choices::Question::D81Machine, 0, path, name});
        return Task::none();
    case Variant::AdfImage:
        return ask_in_background(app, path, name, &choices::ask_floppy, "floppy");
    case Variant::HdfImage:
        return ask_in_background(app, path, name, &choices::ask_hdf, "hdf");
    }
    return Task::none();
}

Task set_up(App& app, std::string id) {
    close_prompt_card(app);
    app.host_requests.push_back(host::OpenMachineSettings{std::move(id)});
    return Task::none();
}

} // namespace

void show_run_prompt(App& app, choices::RunPrompt prompt) {
    // A new question replaces whatever run was still waiting for its answer.
    if (app.run.pending) {
        // With the entry gone, a result that still arrives finds no matching ticket and is
        // dropped, so it cannot replace the new question.
        app.run.pending->gate->abandon();
        app.run.pending.reset();
    }
    app.run.prompt = std::move(prompt);
    // The menu, the picker and the dialog are cleared so that none of them stays open along with
    // the prompt.
    app.context_menu.reset();
    app.picker.reset();
    app.dialog.reset();
    app.card = Card::RunPrompt;
}

Task set_up_emulators(App& app) {
    auto& prompt = app.run.prompt;
    const auto amiga = app.config.run ? app.config.run->amiga : std::nullopt;
    const auto remembered = emulators::remembered_emulator(amiga);
    // Either the open prompt names the missing emulator or the settings hold a choice, and both
    // can be read at once. Amiberry is only the fallback argument for when nothing is remembered,
    // in which case the prompt is known to be an EmulatorMissing one.
    if (remembered || (prompt && std::holds_alternative<choices::EmulatorMissing>(*prompt))) {
        // The prompt's emulator, else the remembered choice: the set-up is not needed.
        app.host_requests.push_back(
            host::OpenMachineSettings{choices::set_up_emulator(prompt, remembered.value_or(Emulator::Amiberry))});
        return Task::none();
    }
    // Neither source gave an emulator, so the set-up has to be read, which may take time. The
    // answer returns as EmulatorSettingsChosen.
    prompt.reset();
    // This look-up has its own slot beside app.run.pending, so it does not displace a pending run.
    // Its tickets come from the same counter.
    const background::Wanted wanted = background::replace_wanted(app.run.settings_look, app.run.tickets);
    return gui::blocking(
        [gate = wanted.gate, limit = app.job_limits.set_up, file = app.setup_file, amiga] {
            return background::look_within<Emulator>(gate, limit,
                                                     [file, amiga] { return emulators::amiga_emulator(amiga, file); });
        },
        [ticket = wanted.ticket](std::optional<Emulator> emulator) {
            return Message(msg::EmulatorSettingsChosen{ticket, emulator});
        });
}

Task emulator_settings_chosen(App& app, msg::EmulatorSettingsChosen&& chosen) {
    // An outdated answer is dropped, and so is one that arrives when a card has been opened since,
    // so the settings do not open over it. The ticket is taken first, whatever the card.
    if (!background::take_wanted(app.run.settings_look, chosen.ticket) || app.card != Card::None)
        return Task::none();
    if (!chosen.emulator) {
        app.notify(failure("The shared set-up did not answer in time, so the emulator settings were not opened."));
        return Task::none();
    }
    app.host_requests.push_back(host::OpenMachineSettings{std::string(emulators::id(*chosen.emulator))});
    return Task::none();
}

Task head_read(App& app, run_msg::HeadRead&& read) {
    if (!read.result) {
        app.notify(failure(fmt::format("Could not read {}: {}", read.name, read.result.error())));
        return Task::none();
    }
    // Path and head are moved into their own object, which leaves the name, mode and facts in
    // `read` usable for the calls below.
    const auto [path, head] = std::move(*read.result);
    // A path that ends in a separator, such as "/disks/", has no file name to classify and is left
    // alone without a notice.
    if (!path.has_filename())
        return Task::none();
    if (read.mode == OpenMode::RunOnMachine)
        return on_machine_read(app, path, read.name, head);
    return in_emulator(app, read, path, head);
}

Task run_message(App& app, RunMessage&& message) {
    // The selection messages change this prompt in place. One that arrives while an answer is
    // being planned does not reach that job, which holds its own copy.
    auto& prompt = app.run.prompt;
    return core::visit(
        [&](auto&& m) -> Task {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, run_msg::PromptChoice>) {
                // `asked` is the copy made by answer_prompt. Using `prompt` in these lambdas would
                // empty the open prompt before its job is done.
                return answer_prompt(app, [&](auto& asked) {
                    return choices::prompt_choice(asked, services_of(app), remembered_of(app), m.choice);
                });
            } else if constexpr (std::is_same_v<M, run_msg::FloppyConfigSelected>) {
                choices::floppy_config_selected(prompt, m.index);
            } else if constexpr (std::is_same_v<M, run_msg::FloppyDriveSelected>) {
                choices::floppy_drive_selected(prompt, m.drive);
            } else if constexpr (std::is_same_v<M, run_msg::RunFloppy>) {
                return answer_prompt(app, [&](auto& asked) { return choices::run_floppy(asked, services_of(app)); });
            } else if constexpr (std::is_same_v<M, run_msg::HdfConfigSelected>) {
                choices::hdf_config_selected(prompt, m.index);
            } else if constexpr (std::is_same_v<M, run_msg::HdfModeSelected>) {
                choices::hdf_mode_selected(prompt, m.mode);
            } else if constexpr (std::is_same_v<M, run_msg::RunHdf>) {
                return answer_prompt(app, [&](auto& asked) { return choices::run_hdf(asked, services_of(app)); });
            } else if constexpr (std::is_same_v<M, run_msg::D81ModeSelected>) {
                choices::d81_mode_selected(prompt, m.mode);
            } else if constexpr (std::is_same_v<M, run_msg::RunD81>) {
                return answer_prompt(app, [&](auto& asked) { return choices::run_d81(asked, services_of(app)); });
            } else if constexpr (std::is_same_v<M, run_msg::UltimateDiskModeSelected>) {
                choices::ultimate_disk_mode_selected(prompt, m.mode);
            } else if constexpr (std::is_same_v<M, run_msg::RunUltimateDisk>) {
                return answer_prompt(app,
                                     [&](auto& asked) { return choices::run_ultimate_disk(asked, services_of(app)); });
            } else if constexpr (std::is_same_v<M, run_msg::SetUpEmulator>) {
                // Only the card is closed. The prompt itself stays, because set_up_emulators reads
                // the missing emulator from it.
                close_prompt_card(app);
                return set_up_emulators(app);
            } else if constexpr (std::is_same_v<M, run_msg::SetUpMachine>) {
                // The id is worked out from the prompt before set_up closes the card.
                return set_up(app, choices::set_up_machine(prompt));
            } else if constexpr (std::is_same_v<M, run_msg::Planned>) {
                return planned(app, std::move(m));
            } else if constexpr (std::is_same_v<M, run_msg::EtherloadInput>) {
                machines::etherload_input(app.retro, std::move(m.text));
            } else if constexpr (std::is_same_v<M, run_msg::SaveEtherload>) {
                return app.save_tool(machines::ToolToSave::Field::Etherload);
            } else if constexpr (std::is_same_v<M, run_msg::DrawerInput>) {
                machines::drawer_input(app.retro, std::move(m.text));
            } else if constexpr (std::is_same_v<M, run_msg::SaveDrawer>) {
                return app.save_tool(machines::ToolToSave::Field::Drawer);
            }
            // Reached by the messages that only changed state, which need no further work.
            return Task::none();
        },
        std::move(message));
}

} // namespace file_manager::app::run_flow
