/*
 * Takes the settings dialog from opening to Save or Dismiss, and loads themes. open_settings reads
 * the files in a job, and settings_read builds the drafts from them along with the snapshots
 * Dismiss needs. commit_settings first settles the rename, the form and the manifest, then hands
 * the studio's settings to the coalesced saves and the tools and project file to one job.
 * app.dialogs.committing holds the dialog's state while that job runs and bars a second Save,
 * until settings_committed takes the result. For themes, app.theme_asked names the latest request,
 * and answers to older ones are dropped.
 */
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/settings/machine/machine_settings.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/settings_saving.hpp>
#include <studio/app/settings/file/settings_file.hpp>
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <core/theme/themes.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <array>
#include <iostream>

namespace studio::app::dialogs {

namespace {

// Page values index this array and selected_page casts an index back to a Page, so the order must
// match the enum and a new page needs a key here.
constexpr std::array<std::string_view, 5> page_keys{"general", "editor", "machine", "project", "target"};

editor::config::EditorConfig capture_editor(const editor::app::EditorApp& editor) {
    editor::config::EditorConfig snapshot;
    editor::config::write_preferences(editor, snapshot);
    // Set after write_preferences, so the snapshot holds whether the menu bar is shown now,
    // whatever was written before.
    snapshot.show_menu_bar = editor.menu_bar_shown;
    return snapshot;
}

// The editor takes back what its rows changed, then the rest of its preferences (the end of the update saves
// them); it keeps drawing with the studio's theme, which the studio puts back itself.
void restore_editor(StudioApp& app, editor::settings::SettingsSnapshot settings,
                    const editor::config::EditorConfig& snapshot) {
    // The snapshot is given the current theme's name, so restoring it does not ask for the theme
    // the editor had when the dialog opened.
    settings.theme = app.editor.theme.name;
    app.editor.restore_settings(settings);
    // Held across give and put back after it, so a theme that comes with the preferences does not
    // stay.
    auto theme = app.editor.theme;
    editor_preferences::give(app.editor, snapshot);
    if (snapshot.show_menu_bar)
        app.editor.menu_bar_shown = *snapshot.show_menu_bar;
    app.editor.theme = std::move(theme);
}

// Drops the last build's result and goes back to the first diagnostic, since both date from before
// the change.
void after_project_change(StudioApp& app) {
    app.build.reset();
    app.diagnostic_cursor = 0;
}

} // namespace

// Compares the draft of one field with its stored value instead of just marking it. If “a” is
// stored, typing “b” inserts the key and typing “a” again erases it, so commit_settings finds
// nothing to write. A field absent on both sides counts as unchanged.
void SettingsModal::track_tool_change(std::string_view tool, std::string_view field) {
    auto lookup = [&](const core::json::Value::Object& tools) -> const core::json::Value* {
        auto found = tools.find(tool);
        return found == tools.end() ? nullptr : found->second.find(field);
    };
    const auto* draft = lookup(tool_drafts);
    const auto* stored = lookup(stored_tools);
    std::pair<std::string, std::string> key{std::string(tool), std::string(field)};
    if ((draft == nullptr && stored == nullptr) || (draft != nullptr && stored != nullptr && *draft == *stored))
        changed_tools.erase(key);
    else
        changed_tools.insert(std::move(key));
}

// A stored key that matches no page, such as an empty one, gives General.
Page selected_page(const StudioApp& app) {
    for (std::size_t i = 0; i < page_keys.size(); ++i)
        if (app.settings_page == page_keys[i])
            return static_cast<Page>(i);
    return Page::General;
}

void select_page(StudioApp& app, Page page) {
    app.settings_page = std::string(page_keys[static_cast<std::size_t>(page)]);
}

Task open_settings(StudioApp& app, std::optional<Page> page) {
    app.dialogs.file_manager_focus.reset();
    // Both files live in the user's configuration folder, which may be slow to answer: a job reads them.
    return gui::blocking(
        [page, setup_file = app.setup_file, settings_path = app.paths.settings] {
            // setup stays empty if the read fails. settings_read takes that as the sign to show
            // the error and open no dialog.
            SettingsRead read{page, std::nullopt, {}, {}};
            if (auto setup = setup_file.read())
                read.setup = std::move(*setup);
            else
                read.error = setup.error().message();
            // The settings file as stored, not the studio's values in memory, seeds the three studio drafts.
            read.stored = settings::load_at(settings_path).value;
            return read;
        },
        [](SettingsRead read) { return wrap(std::move(read)); });
}

Task settings_read(StudioApp& app, SettingsRead read) {
    if (!read.setup) {
        app.set_notice(notice_failure(std::move(read.error)));
        return Task::none();
    }
    auto& setup = read.setup;
    if (read.page)
        select_page(app, *read.page);
    // Looked at after the requested page was selected, so a Project or Target page remembered from
    // before is caught too when no project is open.
    const Page shown = selected_page(app);
    if ((shown == Page::Project || shown == Page::Target) && !app.has_project())
        select_page(app, Page::General);

    const auto& loaded = read;
    SettingsModal modal;
    modal.projects_dir = loaded.stored.projects_dir;
    modal.check_for_updates = loaded.stored.check_for_updates;
    modal.offer_betas = loaded.stored.offer_betas.value_or(false);
    // Both captures are taken before the dialog appears, because the editor rows change the
    // running editor itself and Dismiss has to undo that.
    modal.editor_snapshot = capture_editor(app.editor);
    modal.editor_settings = app.editor.capture_settings();
    modal.machines = machine_settings::MachineSettings::from(*setup);
    // A theme asked for before the dialog opened and still being loaded is the one Dismiss keeps.
    modal.theme_at_opening = app.theme_asked.value_or(app.theme.name);
    auto drafts = shared_setup::tool_drafts(*setup);
    if (auto* object = drafts.as_object()) {
        // The two copies start out equal. Edits go to tool_drafts, and track_tool_change measures
        // them against stored_tools.
        modal.tool_drafts = *object;
        modal.stored_tools = *object;
    }
    // Moved after the machines and tool drafts have been built, as both read from *setup.
    modal.setup = std::move(*setup);
    if (app.has_project()) {
        modal.project_name = app.project->manifest.name;
        // Adding, duplicating or changing targets alters the project's manifest in memory while
        // the dialog is open; this copy is what Dismiss puts back.
        modal.manifest_snapshot = app.project->manifest;
        modal.active_at_opening = app.session->active;
        modal.form = form_for(app.active_target());
    }
    // Collected before the modal is moved away on the next line.
    auto installed = installed_paths(modal.setup);
    app.dialogs.settings = std::move(modal);
    // The disk check is a second job, so the dialog opens without waiting for it; the answer
    // arrives as InstallsChecked.
    return gui::blocking([installed = std::move(installed)] { return missing_paths(installed); },
                         [](std::set<std::string> missing) { return wrap(InstallsChecked{std::move(missing)}); });
}

Task commit_settings(StudioApp& app) {
    // The checks from here down to the manifest leave the dialog open with its drafts when they
    // refuse. Once the modal has been moved out below, it returns only if settings_committed
    // brings it back.
    if (!app.dialogs.settings)
        return Task::none();
    if (app.dialogs.committing) {
        app.set_notice(notice_attention("The last Save is still being written, so save again once it is"));
        return Task::none();
    }
    if (app.build.status() == build::BuildStatus::Running) {
        app.set_notice(notice_attention("build in progress — save after it finishes"));
        return Task::none();
    }
    if (auto renamed = commit_target_rename(app); !renamed) {
        app.set_notice(notice_failure(renamed.error()));
        return Task::none();
    }
    if (auto flushed = flush_target_form(app); !flushed) {
        app.set_notice(notice_failure(flushed.error()));
        return Task::none();
    }
    // A project page the manifest refuses keeps the dialog before anything is written.
    std::optional<project::ProjectManifest> manifest;
    const bool saves_project = app.dialogs.settings->project_changed && app.has_project();
    if (saves_project) {
        // The drafts are tried on a copy, so a refusal halfway through does not leave a partly
        // changed manifest in the project.
        manifest = app.project->manifest;
        if (auto refused = apply_settings_to_manifest(*manifest, *app.dialogs.settings)) {
            app.set_notice(notice_failure(*refused));
            return Task::none();
        }
    }
    SettingsModal modal = std::move(*app.dialogs.settings);
    app.dialogs.settings.reset();

    // The studio's own settings join the coalesced saves, which quitting waits for.
    if (modal.studio_changed) {
        std::optional<std::filesystem::path> folder;
        // Without a drafted folder this stays nullopt, which is how a reset reaches the
        // configuration.
        if (modal.projects_dir)
            folder = std::filesystem::path(*modal.projects_dir);
        const bool check = modal.check_for_updates.value_or(true);
        const bool betas = modal.offer_betas;
        settings_saving::ask(app, {[folder, check, betas](settings::StudioConfig& config) {
                                       settings::apply_settings_dialog(config, folder, check, betas);
                                   },
                                   std::nullopt});
        app.projects_dir = folder;
        updates::settings_saved(app, check, betas);
        // If the job below fails and this dialog comes back, its next Save does not ask for the
        // studio settings again.
        modal.studio_changed = false;
    }

    // Without such changes no job starts, so committing stays unset and the next Save is not held
    // up.
    if (modal.changed_tools.empty() && !saves_project)
        return Task::none();
    // The set-up's tools and the project file are written by a job; the project takes its new manifest at once
    // and gets the old one back if the file cannot be written.
    DialogState::Committing committing{std::move(modal), {}, {}};
    std::optional<std::filesystem::path> project_file;
    std::optional<std::string> disk_text;
    if (saves_project) {
        committing.project_root = app.project->root;
        // One step puts the new manifest in place and keeps the old one, which settings_committed
        // restores if the write fails.
        committing.manifest_before = std::exchange(app.project->manifest, *manifest);
        project_file = app.project->manifest_path();
        disk_text = app.project->disk_text;
    }
    // The job works on its own copy of the modal and never touches app. The original goes into
    // app.dialogs.committing, from where a failure can bring it back.
    auto job = [setup_file = app.setup_file, modal = committing.modal, project_file, disk_text, manifest] {
        SettingsCommitted done;
        if (!modal.changed_tools.empty()) {
            auto written =
                setup_file.update([&](::run::setup::Setup& setup) -> std::expected<void, ::run::setup::SetupError> {
                    // The changes go into the set-up that update hands over, not into modal.setup,
                    // which dates from the opening of the dialog.
                    machine_settings::patch_tool_changes(modal, setup);
                    return {};
                });
            // A failure here ends the job before the project file is written; done.project stays
            // unset and the old manifest is put back.
            if (!written) {
                done.tools_error = written.error().message();
                return done;
            }
            done.tools_written = true;
        }
        if (project_file)
            done.project = project::write_manifest_checked(*project_file, disk_text, *manifest);
        return done;
    };
    app.dialogs.committing = std::move(committing);
    return gui::blocking(std::move(job), [](SettingsCommitted done) { return wrap(std::move(done)); });
}

void settings_committed(StudioApp& app, SettingsCommitted done) {
    if (!app.dialogs.committing)
        return;
    DialogState::Committing committing = std::move(*app.dialogs.committing);
    // Cleared before the result is looked at, so a dialog that comes back can be saved again.
    app.dialogs.committing.reset();
    SettingsModal& modal = committing.modal;
    // Another project may have been opened, or this one closed, while the job ran. Its manifest
    // must then not be overwritten with this one's.
    const bool same_project = app.has_project() && app.project->root == committing.project_root;
    // What was not written comes back: the manifest as it was, and the dialog with its drafts unless another
    // one is open by now.
    auto keep_drafts = [&](std::string failure) {
        if (committing.manifest_before && same_project)
            app.project->manifest = std::move(*committing.manifest_before);
        app.set_notice(notice_failure(std::move(failure)));
        if (!app.dialogs.settings)
            app.dialogs.settings = std::move(modal);
    };
    if (done.tools_error) {
        keep_drafts(std::move(*done.tools_error));
        return;
    }
    // The tools count as saved even if the project file was refused; the dialog that then comes
    // back has just the project left to write.
    if (done.tools_written) {
        setup_reads::changed(app);
        // Written: a second Save of the same dialog has nothing left to write.
        modal.stored_tools = modal.tool_drafts;
        modal.changed_tools.clear();
        after_project_change(app);
        app.set_notice(notice_good("shared tool settings saved"));
    }
    // Unset when the Save had no project changes.
    if (!done.project)
        return;
    if (!*done.project) {
        // The file changed on disk (or cannot be written): nothing typed is lost; Dismiss still puts the
        // opening manifest back.
        keep_drafts(std::move(done.project->error()));
        return;
    }
    if (!same_project)
        return;
    // The text now on disk becomes the one that the next checked write is given to compare with.
    app.project->disk_text = std::move(**done.project);
    app.project->on_disk = true;
    after_project_change(app);
    project_ops::apply_active_machine(app);
    app.set_notice(notice_good("project settings saved"));
}

// Returns the reason for a refusal, or nullopt when the manifest has taken the drafts. The
// target's draft is checked before the name is set, and the target is replaced last, so a refused
// name leaves the targets as they were.
std::optional<std::string> apply_settings_to_manifest(project::ProjectManifest& manifest, const SettingsModal& modal) {
    std::optional<project::Target> drafted;
    if (modal.form) {
        if (core::utf8::trim(modal.form->entry).empty())
            return fmt::format("target “{}” needs an entry source; nothing was saved", modal.form->name);
        if (const auto* base = manifest.find_target(modal.form->name)) {
            auto draft = modal.form->draft_target(*base);
            if (!draft)
                return draft.error();
            drafted = std::move(*draft);
        }
    }
    if (auto named = set_name(manifest, modal.project_name); !named)
        return named.error().text();
    // The target is found by name, so a pending rename has to be committed before this is called,
    // as commit_settings does.
    if (drafted)
        for (auto& target : manifest.targets)
            if (target.name == drafted->name)
                target = *drafted;
    return std::nullopt;
}

Task dismiss_settings(StudioApp& app) {
    if (!app.dialogs.settings)
        return Task::none();
    SettingsModal modal = std::move(*app.dialogs.settings);
    app.dialogs.settings.reset();
    // Compared first, so a project the dialog did not change is left alone, along with its active
    // target.
    if (modal.manifest_snapshot && app.has_project() && app.project->manifest != *modal.manifest_snapshot) {
        app.project->manifest = *modal.manifest_snapshot;
        // Must follow the manifest: a target that was active at opening may have been renamed or
        // removed since and is there again only once the snapshot is back.
        if (modal.active_at_opening)
            app.session->set_active_target(*app.project, *modal.active_at_opening);
    }
    restore_editor(app, std::move(modal.editor_settings), modal.editor_snapshot);
    // A theme still being loaded counts as the current choice. On this path save_studio_config is
    // left to theme_loaded, which calls it once the theme has arrived.
    if (app.theme_asked.value_or(app.theme.name) != modal.theme_at_opening)
        return select_theme(app, modal.theme_at_opening);
    save_studio_config(app);
    // FONT SYNC: the studio's text size follows the editor's once the shell's sync exists.
    return Task::none();
}

Task next_theme(StudioApp& app) {
    // Steps on from the theme last asked for, not the one shown, so asking twice in quick
    // succession moves two themes along even if the first has not loaded yet.
    if (auto name = core::theme::next_theme_name(app.theme_names, app.theme_asked.value_or(app.theme.name)))
        return select_theme(app, *name);
    return Task::none();
}

Task select_theme(StudioApp& app, std::string_view name) {
    // Recorded before the job starts, because theme_loaded compares the answer with it.
    app.theme_asked = std::string(name);
    return gui::blocking(
        [name = std::string(name)] {
            ThemeLoaded loaded{name, std::nullopt, {}};
            if (auto theme = core::theme::load(settings::settings_folder_name, name))
                loaded.theme = std::move(*theme);
            else
                loaded.error = theme.error().text();
            return loaded;
        },
        [](ThemeLoaded loaded) { return wrap(std::move(loaded)); });
}

void theme_loaded(StudioApp& app, ThemeLoaded loaded) {
    // If A and then B are asked for, A's answer finds B here and is dropped, whichever load ends
    // first. Once a request is settled, later answers are dropped too.
    if (app.theme_asked != loaded.name)
        return;
    app.theme_asked.reset();
    // A theme that fails to load leaves the current one in use, and nothing is saved.
    if (!loaded.theme) {
        std::cerr << fmt::format("tamlore-corvana: theme '{}': {}\n", loaded.name, loaded.error);
        return;
    }
    // The studio takes a copy first, as the next line moves the theme into the editor.
    app.theme = *loaded.theme;
    app.editor.theme = std::move(*loaded.theme);
    save_studio_config(app);
}

} // namespace studio::app::dialogs
