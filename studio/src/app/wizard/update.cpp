// The Set Up Machine wizard's update: what each message does, through the steps in steps/.

#include "app/wizard/steps/steps.hpp"

#include <studio/app/settings/shared_setup/shared_setup.hpp>

namespace studio::app::wizard_flow {
namespace fs = std::filesystem;
namespace {

// One arm per message; a message without one does not compile.
struct WizardHandler {
    StudioApp& app;
    State& state;
    // Null while no wizard is open, so the arms that read it test it first. It points into
    // state.wizard: after replace_wizard it may stand for another wizard or for none, so whatever
    // an arm needs from it has to be taken before that call.
    Wizard* w;

    // Lets an arm report a failure and return in one statement: the notice is set at once, and the
    // task it hands back starts no job.
    Task fail(const std::string& text) {
        app.set_notice(notice_failure(text));
        return Task::none();
    }
    Task operator()(message::OpenWizard m) {
        // The new wizard and its first job are both built before the chooser is closed or the
        // present wizard replaced. On failure this arm does neither and just shows the notice.
        auto opened = opening(state, m.machine, app.setup_file, app.setup.last);
        if (!opened)
            return fail(opened.error().message());
        state.chooser.reset();
        replace_wizard(app, std::move(opened->first));
        return std::move(opened->second);
    }
    Task operator()(message::OpenChooser) {
        // Has to come before replace_wizard, which drops the wizard whose choices are being
        // applied. Its task is returned on both paths below, so the work it starts still goes
        // ahead when the set-up could not be read.
        Task applying = apply_wizard(app);
        replace_wizard(app, std::nullopt);
        if (!app.setup.last) {
            app.set_notice(notice_failure(app.setup.last.error()));
            return applying;
        }
        // Opened at once; which machines are set up is looked at by a job, as it reads the tools' files.
        state.chooser = wizard::Chooser::first_start();
        // Tells this chooser from the one opened at first start. ChooserChecked fills in set_up
        // just for a chooser with this mark.
        state.chooser->reopened = true;
        // Opening the chooser again takes a new ticket, so an answer still on its way for an
        // earlier opening no longer matches and is dropped.
        const Ticket ticket = state.chooser_check = state.ticket();
        // machine_tools is called here, while the job is being built, so the job works from its
        // own captured result and does not read app from another thread.
        Task checking = gui::blocking(
            [ticket, tools = machine_tools(*app.setup.last)] {
                return message::ChooserChecked{ticket, wizard::set_up_machines(tools)};
            },
            [](message::ChooserChecked checked) { return wrap(std::move(checked)); });
        return Task::batch({std::move(applying), std::move(checking)});
    }
    Task operator()(message::ChooserChecked m) {
        // The answer can come after the chooser was closed, or after it was closed and opened
        // again. In both cases it is ignored.
        if (state.chooser && state.chooser->reopened && m.ticket == state.chooser_check)
            state.chooser->set_up = std::move(m.set_up);
        return Task::none();
    }
    Task operator()(message::ChooserToggle m) {
        if (state.chooser)
            state.chooser->toggle(m.machine);
        return Task::none();
    }
    Task operator()(message::ChooserStart) {
        if (!state.chooser)
            return Task::none();
        // The chooser is taken out of the state before walking runs. If walking fails it is put
        // back whole, so the user's picks survive and can be tried again.
        auto chooser = std::exchange(state.chooser, std::nullopt);
        auto walked = walking(state, chooser->chosen(), app);
        if (!walked) {
            state.chooser = std::move(chooser);
            return fail(walked.error().message());
        }
        replace_wizard(app, std::move(walked->first));
        return std::move(walked->second);
    }
    Task operator()(message::ChooserClose) {
        state.chooser.reset();
        return Task::none();
    }
    Task operator()(message::Stage m) {
        if (!w)
            return Task::none();
        // The new stage shows at once; each change of stage also applies what the wizard holds so
        // far, so moving back applies as well as moving forward.
        w->stage = m.stage;
        return apply_wizard(app);
    }
    Task operator()(message::Reprobe) { return reprobe_wizard(app); }
    // Ends this machine and goes on with the queue. The order matters: apply first, then copy the
    // queue into walking, then replace the wizard that owned both. If walking fails, the wizard
    // stays open with a notice, and the apply task is still returned.
    Task operator()(message::Finish) {
        if (!w)
            return Task::none();
        Task applying = apply_wizard(app);
        auto walked = walking(state, w->queue, app);
        if (!walked) {
            (void)fail(walked.error().message());
            return applying;
        }
        replace_wizard(app, std::move(walked->first));
        return Task::batch({std::move(applying), std::move(walked->second)});
    }
    Task operator()(message::ChooseLanguage m) {
        if (w) {
            w->language = m.adapter;
            // A proof belongs to the language it was built with. Clearing proving as well means
            // that the answer of a build still running finds no ticket to match in the Proved arm,
            // so it can't show up under the new language.
            w->proof.reset();
            w->proving.reset();
        }
        return Task::none();
    }
    Task operator()(message::ChooseEmulator m) {
        if (w)
            w->emulator = m.adapter;
        return Task::none();
    }
    Task operator()(message::HostChanged m) {
        if (w)
            w->host = std::move(m.text);
        return Task::none();
    }
    Task operator()(message::DrawerChanged m) {
        if (w)
            w->drawer = std::move(m.text);
        return Task::none();
    }
    Task operator()(message::AddressChanged m) {
        if (w)
            w->address = std::move(m.text);
        return Task::none();
    }
    Task operator()(message::SaveHost) {
        // One save at a time: while saving is set, another press does nothing. The drawer and
        // address arms keep the same rule.
        if (!w || w->saving)
            return Task::none();
        // host_save may have no job to give; that becomes an empty task here. After::Nothing asks
        // for no further step once the save is done.
        return host_save(app, message::After::Nothing).value_or(Task::none());
    }
    Task operator()(message::SaveDrawer) {
        if (!w || w->saving)
            return Task::none();
        return drawer_save(app, message::After::Nothing).value_or(Task::none());
    }
    Task operator()(message::SaveAddress) {
        if (!w || w->saving)
            return Task::none();
        return save_wizard_address(app);
    }
    Task operator()(message::UseAddress m) {
        if (!w)
            return Task::none();
        w->address = m.address;
        // Turns the manual field on, so the address just taken over is shown as text that can be
        // edited. Both fields are set even while a save is running; just the new save is held
        // back.
        w->manual_address = true;
        if (w->saving)
            return Task::none();
        return save_wizard_address(app);
    }
    Task operator()(message::ToggleManualAddress) {
        if (w)
            w->manual_address = !w->manual_address;
        return Task::none();
    }
    Task operator()(message::TestConnection) { return start_reach(app); }
    Task operator()(message::CheckDrawer) { return start_drawer_check(app); }
    Task operator()(message::ListenMega65) { return start_listen(app); }
    Task operator()(message::Install m) { return start_install(app, m.adapter, m.field); }
    Task operator()(message::Allow m) {
        allow_blocked(app, m.adapter, m.field);
        return Task::none();
    }
    Task operator()(message::CheckTools) { return start_proof(app); }
    Task operator()(message::CopySample m) { return copy_sample(app, m.sample); }
    Task operator()(message::SampleCopied m) {
        sample_copied(app, m);
        return Task::none();
    }
    Task operator()(message::OpenSample m) { return open_sample(app, m.sample); }
    Task operator()(message::SampleReady m) { return sample_ready(app, m); }
    Task operator()(message::Browse m) {
        // Decided by the key alone, not by the setting's declared kind. A new setting that holds a
        // folder must be added here too, or its button opens a file picker.
        bool folder = m.key == "deploy_dir" || m.key == "ndk" || m.key == "root";
        return browse(m, folder);
    }
    Task operator()(message::SettingPicked m) { return setting_picked(app, m); }
    Task operator()(message::OpenEmulator m) {
        if (!w || !w->plan)
            return Task::none();
        // Looks the emulator up in the plan, so it starts the program that discovery found. A row
        // whose finding has no path or isn't usable is passed over without a notice.
        for (const auto& row : w->plan->rows)
            if (row.need.kind == wizard::NeedKind::Emulator && row.need.adapter == m.adapter)
                if (auto path = discovery::path_of(row.finding); path && discovery::usable(row.finding)) {
                    core::process::Command open{.program = path->string()};
                    // Puts the emulator in a process group of its own, so signals sent to Studio's
                    // group, such as Ctrl+C in a terminal, don't reach it.
                    open.own_process_group = true;
                    auto child = core::process::Child::start(open, {});
                    if (!child)
                        return fail(child.error().message);
                    // The running child is kept in the state and not in the wizard, so it outlives
                    // the wizard that started it. poll drops it once it has ended.
                    state.emulators.emplace_back(std::move(*child));
                }
        return Task::none();
    }
    Task operator()(message::BrowseProjectsDir) {
        gui::FileDialog dialog;
        dialog.kind = gui::FileDialog::Kind::PickFolder;
        dialog.title = "Choose the projects folder";
        return Task(gui::file_dialog(std::move(dialog), [](std::vector<std::string> paths) {
            std::optional<std::string> picked;
            // A cancelled dialog gives no paths. The message then carries no path, and
            // ProjectsDirPicked leaves the present folder as it is.
            if (!paths.empty())
                picked = std::move(paths.front());
            return wrap(message::ProjectsDirPicked{std::move(picked)});
        }));
    }
    Task operator()(message::ProjectsDirPicked m) {
        if (m.path) {
            app.projects_dir = fs::path(*m.path);
            save_studio_config(app);
        }
        return Task::none();
    }
    Task operator()(message::Discovered m) {
        // An empty discovery compares unequal to any ticket, so this one test drops answers nobody
        // waits for as well as answers to an older look. The other arms that take a job's answer
        // rest on the same rule.
        if (!w || w->discovery != m.ticket)
            return Task::none();
        w->discovery.reset();
        // Separate from the findings: a message can carry this notice and still bring a plan.
        if (m.unreadable)
            app.set_notice(notice_failure(*m.unreadable));
        // Without findings an earlier plan is left in place and just the failure flag is set.
        if (!m.findings)
            w->discovery_failed = true;
        else
            w->plan = wizard::MachineSetup::plan(w->machine, *m.findings);
        return Task::none();
    }
    Task operator()(message::Installed m) { return installed(app, m); }
    Task operator()(message::Reached m) {
        if (w && w->reaching == m.ticket) {
            w->reaching.reset();
            // A job that stopped without an answer still ends as a result with a sentence, so the
            // view has something to show in place of a test that never finishes. The drawer,
            // network and proof arms do the same.
            w->reach = m.reach
                           ? std::move(*m.reach)
                           : wizard::Reach(wizard::reach::Untested{"the connection test stopped without answering"});
        }
        return Task::none();
    }
    Task operator()(message::DrawerChecked m) {
        if (w && w->drawer_checking == m.ticket) {
            w->drawer_checking.reset();
            w->drawer_check =
                m.check
                    ? std::move(*m.check)
                    : wizard::DrawerCheck(wizard::drawer::CheckFailed{"the drawer check stopped without answering"});
        }
        return Task::none();
    }
    Task operator()(message::Heard m) {
        if (w && w->listening == m.ticket) {
            w->listening.reset();
            w->listen =
                m.heard ? std::move(*m.heard)
                        : wizard::mega65_connection::Heard(std::string("the network check stopped without answering"));
        }
        return Task::none();
    }
    Task operator()(message::Proved m) {
        if (!w || !w->proving || w->proving->ticket != m.ticket)
            return Task::none();
        if (m.proof)
            w->proof = std::move(*m.proof);
        else
            w->proof = wizard::Proof{w->proving->candidate.target.name, std::string(w->proving->candidate.sample->id),
                                     wizard::proof::Failed{"the proof build stopped without answering"}};
        // Must stay last: the failure branch above still reads the target and sample names from
        // proving.
        w->proving.reset();
        return Task::none();
    }
    Task operator()(message::Looked m) {
        if (w && w->looking == m.ticket) {
            w->looking.reset();
            // When the look failed, the pins, installed list and compiler note from before are
            // kept.
            if (m.found) {
                w->pins = std::move(m.found->pins);
                w->installed = std::move(m.found->installed);
                w->no_compiler = std::move(m.found->no_compiler);
            }
        }
        return Task::none();
    }
    Task operator()(message::Applied m) { return applied(app, m); }
    Task operator()(message::FieldSaved m) { return field_saved(app, m); }
    Task operator()(message::PathSaved m) { return path_saved(app, m); }
    Task operator()(message::Refreshed m) {
        if (w && w->refresh == m.ticket) {
            w->refresh.reset();
            w->refresh_note = std::move(m.headline);
        }
        return Task::none();
    }
};

} // namespace

app::Message wrap(Message message) {
    return app::Message(msg::Wizard{std::move(message)});
}

// Opens the chooser just for someone with nothing set up: no recent projects, no machines and no
// tool settings in a set-up that could be read. An unreadable set-up opens nothing.
void open_first_start_chooser(StudioApp& app) {
    if (!app.recent_projects.empty())
        return;
    const auto& setup = app.setup.last;
    if (!setup || !setup->machines().empty())
        return;
    auto drafts = shared_setup::tool_drafts(*setup);
    if (const auto* tools = drafts.as_object(); tools && !tools->empty())
        return;
    app.setup_wizard.chooser = wizard::Chooser::first_start();
}

bool any_open(const StudioApp& app) {
    return app.setup_wizard.wizard || app.setup_wizard.chooser;
}

// The wizard comes before the chooser when both are open. Closing it sends Finish, so its choices
// are applied and its queue is walked; closing the chooser simply discards the picks.
std::optional<app::Message> close_message(const StudioApp& app) {
    if (app.setup_wizard.wizard)
        return wrap(message::Finish{});
    if (app.setup_wizard.chooser)
        return wrap(message::ChooserClose{});
    return std::nullopt;
}

// Carries install progress from the job's thread to the interface. The job writes shared->last
// under the mutex, and this copies it into the slot, which the view can then read without a lock.
void poll(StudioApp& app) {
    std::erase_if(app.setup_wizard.emulators, [](LaunchedTool& tool) { return tool.ended(); });
    auto take = [&app](std::optional<InstallSlot>& slot) {
        if (!slot)
            return;
        app.idle = 0;
        std::lock_guard lock(slot->shared->mutex);
        // Before the first report there is nothing to copy, and the slot keeps the progress it
        // had.
        if (slot->shared->last)
            slot->progress = slot->shared->last;
    };
    take(app.setup_wizard.outside_install);
    if (app.setup_wizard.wizard)
        take(app.setup_wizard.wizard->install);
}

Task update(StudioApp& app, Message message) {
    auto& state = app.setup_wizard;
    // The pointer is taken afresh for each message, so an arm starts with the wizard that is open
    // now or with null.
    return core::visit(WizardHandler{app, state, state.wizard ? &*state.wizard : nullptr}, std::move(message));
}

} // namespace studio::app::wizard_flow
