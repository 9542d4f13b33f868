/*
 * Handles the messages of the settings dialog. update passes a message to the matching operator(),
 * which edits the open dialog's drafts or starts work that answers later with another message.
 * Native pickers and background jobs answer through wrap, and by then the dialog may have closed,
 * so the handlers that take such answers check for it again. Draft edits mark the dialog as
 * project_changed or studio_changed and are written when SaveSettings runs commit_settings.
 * Machine page requests do not wait for that: they go through the queue in
 * app.dialogs.machine_jobs, which runs one job at a time.
 */
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/folder_reveals.hpp>
#include <studio/app/dialogs/internal.hpp>
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/settings/machine/machine_settings.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/settings_saving.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <core/overloaded.hpp>
#include <core/debug_text.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs {

namespace {

// An empty list means that nothing was picked and becomes nullopt; of several paths the first is
// kept and the rest are dropped.
std::optional<std::string> first_path(std::vector<std::string> paths) {
    if (paths.empty())
        return std::nullopt;
    return std::move(paths.front());
}

// Opens a picker for a single path. to_message is called with the path or with nullopt, so it has
// to build a message for both cases; it is moved into the callback because the answer comes after
// this function has returned.
Task pick(gui::FileDialog::Kind kind, std::string title, std::string start,
          std::function<Message(std::optional<std::string>)> to_message) {
    gui::FileDialog dialog;
    dialog.kind = kind;
    dialog.title = std::move(title);
    dialog.directory = std::move(start);
    return gui::file_dialog(std::move(dialog), [f = std::move(to_message)](std::vector<std::string> paths) {
        return wrap(f(first_path(std::move(paths))));
    });
}

// The next waiting Machine page request, as a job on the pool, when none runs.
Task next_machine_job(StudioApp& app) {
    auto& jobs = app.dialogs.machine_jobs;
    // Both a new request and a finished job call this, so it must do nothing while a job runs. The
    // running job's answer, MachineActionDone, starts the next one.
    if (jobs.running || jobs.waiting.empty())
        return Task::none();
    machine_settings::Request request = std::move(jobs.waiting.front());
    // The request leaves the queue before its job starts, so a later SaveRow of the same machine
    // cannot replace what is already being written and is queued as a job of its own.
    jobs.waiting.erase(jobs.waiting.begin());
    jobs.running = true;
    return gui::blocking(
        [file = app.setup_file, keychain = app.keychain, request]() mutable {
            auto result = machine_settings::carry_out(file, *keychain, request);
            // The request travels back with its result, since take_result is given both. The
            // lambda is mutable so that the request can be moved here instead of copied.
            return std::pair{std::move(request), std::move(result)};
        },
        [](std::pair<machine_settings::Request, machine_settings::Result> done) {
            return wrap(MachineActionDone{std::move(done.first), std::move(done.second)});
        });
}

// The jobs write the file in the order they were asked; a Save row of a machine whose earlier Save row still
// waits takes its place, so the latest edits are what is written.
Task ask_machine_job(StudioApp& app, machine_settings::Request request) {
    auto& waiting = app.dialogs.machine_jobs.waiting;
    auto same = [&](const machine_settings::Request& other) {
        // get_if gives null for another kind of action, so two requests match when both are a
        // SaveRow with the same id.
        const auto* a = std::get_if<machine_settings::SaveRow>(&other.action);
        const auto* b = std::get_if<machine_settings::SaveRow>(&request.action);
        return a != nullptr && b != nullptr && a->id == b->id;
    };
    // The comparison is with the last waiting request alone, which keeps the order of the queue.
    // Two saves of one row in a row become one, but with a different request between them all
    // three stay, as replacing the first would move the newer edit ahead of that request.
    if (!waiting.empty() && same(waiting.back()))
        waiting.back() = std::move(request);
    else
        waiting.push_back(std::move(request));
    return next_machine_job(app);
}

// The native picker of an adapter's file or folder setting; a text setting opens nothing.
Task browse_setting_path(std::string_view adapter, std::string_view key,
                         std::function<Message(std::optional<std::string>)> to_message) {
    // An adapter or key that no schema knows gives no field and is treated like a text setting.
    auto field = find_field(adapter, key);
    if (!field || field->kind == build::SettingKind::Text)
        return Task::none();
    // Text is ruled out above, so a kind other than Folder opens the file picker.
    auto kind =
        field->kind == build::SettingKind::Folder ? gui::FileDialog::Kind::PickFolder : gui::FileDialog::Kind::OpenFile;
    return pick(kind, std::string(field->label), {}, std::move(to_message));
}

Task show_failure(StudioApp& app, const std::string& text) {
    app.set_notice(notice_failure(text));
    return Task::none();
}

// A project-page action after the current target edit is finished; the name it continues with.
std::optional<std::string> finished(StudioApp& app, const std::string& name) {
    // Callers must go on with the name returned here, not with the one they passed in. On nullopt
    // the failure has already been shown and they just stop.
    auto result = finish_target_edit(app, name);
    if (!result) {
        app.set_notice(notice_failure(result.error()));
        return std::nullopt;
    }
    return *result;
}

// Replaces the dialog's form with one for the named target and turns to the Target page; if there
// is no form for that name, nothing changes. The old form is overwritten, so callers finish or
// flush its edits first.
void show_form(StudioApp& app, std::string_view name) {
    if (auto form = target_form_named(app, name)) {
        select_page(app, Page::Target);
        if (app.dialogs.settings)
            app.dialogs.settings->form = std::move(*form);
    }
}

// Marks the dialog changed and hands the form to the edit, when both exist.
template <class Edit> void edit_form(StudioApp& app, Edit edit) {
    auto& modal = app.dialogs.settings;
    if (!modal)
        return;
    // The mark is set before the form is looked for, so a call without a form still marks the
    // project as changed.
    modal->project_changed = true;
    if (modal->form)
        edit(*modal->form);
}

// Goes through edit_form, so the project is marked as changed even when the form has no
// distribution draft to edit.
template <class Edit> void edit_distribution(StudioApp& app, Edit edit) {
    edit_form(app, [&](TargetForm& form) {
        if (form.distribution)
            edit(*form.distribution);
    });
}

std::optional<std::filesystem::path> project_root(const StudioApp& app) {
    if (!app.has_project())
        return std::nullopt;
    return app.project->root;
}

// Opens the picker that an edit of the include paths or distribution inputs asked for. The answer
// is sent as a new action for the same list and reaches its handler as another message; without a
// request nothing opens.
Task list_picker(const std::optional<project::PickerRequest>& request, bool include_paths) {
    if (!request)
        return Task::none();
    gui::FileDialog dialog;
    dialog.title = request->title;
    dialog.directory = request->start.string();
    dialog.kind = request->kind == project::PickerRequest::Kind::Files ? gui::FileDialog::Kind::OpenFiles
                                                                       : gui::FileDialog::Kind::PickFolder;
    // Copied out because the request belongs to the caller's outcome, which is gone by the time
    // the picker answers.
    const auto row = request->row;
    const bool files = request->kind == project::PickerRequest::Kind::Files;
    return gui::file_dialog(std::move(dialog), [row, files, include_paths](std::vector<std::string> paths) {
        // An include path answer names its row and carries one folder. Here and below, an empty
        // list still sends a message, with nullopt inside, so the list's update also hears of a
        // picker that gave nothing.
        if (include_paths) {
            std::optional<std::filesystem::path> folder;
            if (!paths.empty())
                folder = paths.front();
            return wrap(IncludePaths{project::include_paths::Picked{row, folder}});
        }
        if (files) {
            std::optional<std::vector<std::filesystem::path>> picked;
            if (!paths.empty())
                picked.emplace(paths.begin(), paths.end());
            return wrap(DistributionInputs{project::distribution_inputs::FilesPicked{picked}});
        }
        std::optional<std::filesystem::path> folder;
        if (!paths.empty())
            folder = paths.front();
        return wrap(DistributionInputs{project::distribution_inputs::FolderPicked{folder}});
    });
}

} // namespace

app::Message wrap(Message message) {
    return app::Message(msg::Dialog{std::move(message)});
}

// The handlers are built anew for each message, so whatever has to last until the next one is kept
// in app.
Task update(StudioApp& app, Message message) {
    // Each dialog message has exactly one arm among these: a message without one does not compile.
    return core::visit(core::Overloaded{SettingsHandler{app}, SmallDialogsHandler{app}}, std::move(message));
}

Task SettingsHandler::operator()(SettingsPageSelected m) {
    select_page(app, m.page);
    // A rename still being typed is dropped, not committed, whichever page was chosen.
    if (modal)
        modal->rename.reset();
    return Task::none();
}

Task SettingsHandler::operator()(SaveSettings) {
    return commit_settings(app);
}

Task SettingsHandler::operator()(SettingsCommitted m) {
    // The result is taken in before quitting hears that a write was answered: settings_committed
    // clears the pending commit and may bring the dialog back with its drafts.
    settings_committed(app, std::move(m));
    return quitting::write_answered(app);
}

Task SettingsHandler::operator()(DismissSettings) {
    return dismiss_settings(app);
}

Task SettingsHandler::operator()(ProjectNameChanged m) {
    if (modal) {
        modal->project_name = m.text;
        modal->project_changed = true;
    }
    return Task::none();
}

Task SettingsHandler::operator()(ProjectsDirBrowse) {
    return pick(gui::FileDialog::Kind::PickFolder, "Choose the folder new projects are created in", {},
                [](std::optional<std::string> p) { return Message(ProjectsDirBrowsed{std::move(p)}); });
}

// While the dialog is open the folder is a draft that waits for Save. Without a dialog there is no
// Save to wait for, so the folder goes to the settings file through settings_saving and into the
// app at once.
Task SettingsHandler::operator()(ProjectsDirBrowsed m) {
    if (!m.path)
        return Task::none();
    if (modal) {
        modal->projects_dir = settings::path_text(*m.path);
        modal->studio_changed = true;
        return Task::none();
    }
    const std::filesystem::path folder(*m.path);
    settings_saving::ask(
        app, {[folder](settings::StudioConfig& c) { settings::set_projects_dir(c, folder); }, std::nullopt});
    app.projects_dir = folder;
    return Task::none();
}

Task SettingsHandler::operator()(ProjectsDirReset) {
    if (modal) {
        // A reset is kept as no folder at all: commit_settings then passes nullopt on instead of a
        // path.
        modal->projects_dir.reset();
        modal->studio_changed = true;
    }
    return Task::none();
}

Task SettingsHandler::operator()(OpenProjectsFolder) {
    std::optional<std::string> draft;
    // The dialog's draft goes before the app's folder even when a reset has left it empty, so the
    // folder opened follows the unsaved choice.
    if (modal)
        draft = modal->projects_dir;
    else if (app.projects_dir)
        draft = core::path_text(*app.projects_dir);
    return show_projects_folder(projects_folder(draft));
}

Task SettingsHandler::operator()(ThemeSelected m) {
    return select_theme(app, m.name);
}

Task SettingsHandler::operator()(ThemeLoaded m) {
    theme_loaded(app, std::move(m));
    return Task::none();
}

Task SettingsHandler::operator()(OpenThemesFolder) {
    return show_themes_folder(FolderShown::Asked::ThemesFolder);
}

Task SettingsHandler::operator()(FolderShown m) {
    folder_shown(app, std::move(m));
    return Task::none();
}

Task SettingsHandler::operator()(SetCheck m) {
    if (modal) {
        modal->check_for_updates = m.on;
        modal->studio_changed = true;
    }
    return Task::none();
}

Task SettingsHandler::operator()(InstallsChecked m) {
    // Answers the disk check that settings_read started; if the dialog has closed meanwhile, the
    // result is dropped.
    if (modal)
        modal->missing_installs = std::move(m.missing);
    return Task::none();
}

Task SettingsHandler::operator()(SetBetas m) {
    if (modal) {
        modal->offer_betas = m.on;
        modal->studio_changed = true;
    }
    return Task::none();
}

Task SettingsHandler::operator()(EditorRow m) {
    return editor_row(app, m.row, m.value);
}

Task SettingsHandler::operator()(EditTarget m) {
    // The edit in progress is finished first. If that fails, the current form stays on screen and
    // its text is not lost to the other target's form.
    if (auto name = finished(app, m.name))
        show_form(app, *name);
    return Task::none();
}

Task SettingsHandler::operator()(AddTarget) {
    // The rename and the form are both settled before the new target's form takes their place; a
    // failure in either stops here, before a target is added.
    if (auto renamed = commit_target_rename(app); !renamed)
        return show_failure(app, renamed.error());
    if (auto flushed = flush_target_form(app); !flushed)
        return show_failure(app, flushed.error());
    if (!app.has_project())
        return Task::none();
    // This changes the manifest in memory. The file is written at Save, and Dismiss puts back the
    // manifest as it was when the dialog opened.
    auto added = app.project->manifest.add_default_target();
    if (!added)
        return show_failure(app, added.error().text());
    if (modal)
        modal->project_changed = true;
    show_form(app, *added);
    return Task::none();
}

Task SettingsHandler::operator()(DuplicateTarget m) {
    auto name = finished(app, m.name);
    if (!name || !app.has_project())
        return Task::none();
    auto copy = app.project->manifest.duplicate_target(*name);
    if (!copy)
        return show_failure(app, copy.error().text());
    if (modal)
        modal->project_changed = true;
    // The form now shows the copy, so further edits go to it and not to the target it was made
    // from.
    show_form(app, *copy);
    return Task::none();
}

Task SettingsHandler::operator()(RemoveTarget m) {
    auto name = finished(app, m.name);
    if (!name || !app.has_project())
        return Task::none();
    // Nothing is removed yet: the question holds the target's name, and the removal waits for its
    // answer. The name is the one finished returned, so a rename that was just committed is
    // respected.
    app.dialogs.confirm = confirm::Confirm{
        confirm::RemoveTarget{*name}, fmt::format("Remove target “{}”?", *name),
        fmt::format("Its toolchain, run adapter and settings are removed from {}'s manifest. The source "
                    "files it builds are untouched.",
                    app.project->manifest.name),
        "Remove"};
    return Task::none();
}

Task SettingsHandler::operator()(MakeDefaultTarget m) {
    auto name = finished(app, m.name);
    if (!name || !app.has_project())
        return Task::none();
    if (auto made = app.project->manifest.set_default_target(*name); !made)
        return show_failure(app, made.error().text());
    if (modal)
        modal->project_changed = true;
    return Task::none();
}

Task SettingsHandler::operator()(TargetRenameStarted m) {
    if (!modal)
        return Task::none();
    // The name and the text start out equal. The first goes on naming the target while
    // TargetRenameInput replaces the second as the user types.
    modal->rename = PendingRename{m.name, m.name};
    // The id must be that of the rename input, or neither the focus nor the selection reaches it.
    // With the old name selected, typing replaces it.
    return Task(
        gui::batch({gui::focus(gui::Id("studio-target-rename")), gui::select_all(gui::Id("studio-target-rename"))}));
}

Task SettingsHandler::operator()(TargetRenameCancelled) {
    if (modal)
        modal->rename.reset();
    return Task::none();
}

Task SettingsHandler::operator()(TargetRenameInput m) {
    if (modal)
        modal->rename = PendingRename{m.name, m.text};
    return Task::none();
}

Task SettingsHandler::operator()(TargetRenameSubmitted) {
    if (auto renamed = commit_target_rename(app); !renamed)
        return show_failure(app, renamed.error());
    return Task::none();
}

Task SettingsHandler::operator()(TargetEntryChanged m) {
    edit_form(app, [&](TargetForm& f) { f.entry = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetEntryBrowse) {
    if (!app.has_project())
        return Task::none();
    return pick(gui::FileDialog::Kind::OpenFile, "Choose entry source", app.project->root.string(),
                [](std::optional<std::string> p) { return Message(TargetEntryPicked{std::move(p)}); });
}

Task SettingsHandler::operator()(TargetEntryPicked m) {
    // A picker that gave nothing leaves the entry as it was and does not mark the project as
    // changed.
    if (!m.path)
        return Task::none();
    std::filesystem::path picked(*m.path);
    if (app.has_project()) {
        // Works on the text of the paths, not on the disk. With the root /work/demo,
        // /work/demo/src/main.asm becomes src/main.asm, while /work/lib/main.asm gives
        // ../lib/main.asm and so stays absolute. An empty result, as between two drives, also
        // keeps the picked path.
        auto relative = picked.lexically_relative(app.project->root);
        if (!relative.empty() && *relative.begin() != "..")
            picked = relative;
    }
    edit_form(app, [&](TargetForm& f) { f.entry = core::path_text(picked); });
    return Task::none();
}

Task SettingsHandler::operator()(TargetToolchainChanged m) {
    edit_form(app, [&](TargetForm& f) {
        // Asked while toolchain still holds the old id, because a factory command goes with its
        // toolchain. An unedited command follows the change; one typed by hand is kept.
        if (f.command_is_factory())
            f.command = factory_command(m.id);
        f.toolchain = m.id;
    });
    return Task::none();
}

Task SettingsHandler::operator()(TargetRunChanged m) {
    edit_form(app, [&](TargetForm& f) { f.run_target = m.id; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetRunArgumentsChanged m) {
    edit_form(app, [&](TargetForm& f) { f.run_arguments = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetCommandChanged m) {
    edit_form(app, [&](TargetForm& f) { f.command = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetCommandReset) {
    edit_form(app, [&](TargetForm& f) { f.command = factory_command(f.toolchain); });
    return Task::none();
}

Task SettingsHandler::operator()(TargetDistributionFormatChanged m) {
    edit_distribution(app, [&](DistributionDraft& d) { d.format = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetDistributionNameChanged m) {
    edit_distribution(app, [&](DistributionDraft& d) { d.disk_name = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetDistributionIdChanged m) {
    edit_distribution(app, [&](DistributionDraft& d) { d.disk_id = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetDistributionProgramChanged m) {
    edit_distribution(app, [&](DistributionDraft& d) { d.program_name = m.text; });
    return Task::none();
}

Task SettingsHandler::operator()(TargetSettingChanged m) {
    // Blank text becomes nullopt through non_empty, so set_pref removes the key instead of storing
    // an empty string.
    edit_form(app, [&](TargetForm& f) { set_pref(f.settings, m.adapter, m.key, non_empty(m.text)); });
    return Task::none();
}

Task SettingsHandler::operator()(TargetSettingBrowse m) {
    // The adapter and key are copied into the callback, as the message is gone when the picker
    // answers.
    return browse_setting_path(m.adapter, m.key, [adapter = m.adapter, key = m.key](std::optional<std::string> p) {
        return Message(TargetSettingBrowsed{adapter, key, std::move(p)});
    });
}

Task SettingsHandler::operator()(TargetSettingBrowsed m) {
    // A picker answering after the dialog closed has nothing left to fill.
    if (!m.path || !modal)
        return Task::none();
    edit_form(app, [&](TargetForm& f) {
        set_pref(f.settings, m.adapter, m.key, core::json::Value(core::path_text(*m.path)));
    });
    return Task::none();
}

Task SettingsHandler::operator()(IncludePaths m) {
    // The draft is null without a dialog or a form, and the list's update is called all the same.
    // Choosing a folder takes two passes through this handler: the first asks for the picker, the
    // second brings its answer as Picked.
    project::include_paths::Draft* draft = modal && modal->form ? &modal->form->include_rows : nullptr;
    auto outcome = project::include_paths::update(draft, project_root(app), m.action);
    if (outcome.changed && modal)
        modal->project_changed = true;
    return list_picker(outcome.picker, true);
}

Task SettingsHandler::operator()(DistributionInputs m) {
    // Makes the same round trip as IncludePaths, with the answer coming back as FilesPicked or
    // FolderPicked.
    project::distribution_inputs::Draft* draft = modal && modal->form ? &modal->form->distribution_rows : nullptr;
    auto outcome = project::distribution_inputs::update(draft, project_root(app), m.action);
    if (outcome.changed && modal)
        modal->project_changed = true;
    return list_picker(outcome.picker, false);
}

Task SettingsHandler::operator()(MachinePage m) {
    if (!modal)
        return Task::none();
    // An edit that returns no request ends here; a returned one is queued at once and does not
    // wait for the dialog's Save.
    auto request = machine_settings::edit(modal->machines, m.action);
    if (!request)
        return Task::none();
    return ask_machine_job(app, std::move(*request));
}

Task SettingsHandler::operator()(SettingsRead m) {
    return settings_read(app, std::move(m));
}

Task SettingsHandler::operator()(MachineActionDone m) {
    // The dialog may have closed while the job ran. The steps after this run either way, since the
    // queue outlives the dialog.
    if (app.dialogs.settings)
        machine_settings::take_result(*app.dialogs.settings, m.request, m.result);
    // Must come before next_machine_job below: with running still set it would start nothing, and
    // the waiting requests would be stuck.
    app.dialogs.machine_jobs.running = false;
    setup_reads::changed(app);
    return Task::batch({next_machine_job(app), quitting::write_answered(app)});
}

Task SettingsHandler::operator()(MachineToolChanged m) {
    if (modal)
        machine_settings::tool_changed(*modal, m.tool, m.key, m.text);
    return Task::none();
}

Task SettingsHandler::operator()(MachineToolBrowse m) {
    return browse_setting_path(m.tool, m.key, [tool = m.tool, key = m.key](std::optional<std::string> p) {
        return Message(MachineToolBrowsed{tool, key, std::move(p)});
    });
}

Task SettingsHandler::operator()(MachineToolBrowsed m) {
    if (modal && m.path)
        machine_settings::tool_browsed(*modal, m.tool, m.key, std::filesystem::path(*m.path));
    return Task::none();
}

} // namespace studio::app::dialogs
