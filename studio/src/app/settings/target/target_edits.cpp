/*
 * Applies the settings dialog's pending target edits to the open project's manifest and keeps the
 * dialog and session on the right target as names change or targets go away. The pending rename
 * and the form are held apart, and finish_target_edit commits the rename first so that the form
 * then finds its target under the new name. Removing a target drops a pending rename and can move
 * both the form and the active target to the manifest's default.
 */
#include <studio/app/dialogs/dialogs.hpp>
#include <core/try.hpp>

namespace studio::app::dialogs {

namespace {

project::ProjectError no_project_open() {
    return {project::Fault::Closed, "no project is open"};
}

} // namespace

std::expected<std::optional<Renamed>, project::ProjectError> commit_target_rename(StudioApp& app) {
    auto& modal = app.dialogs.settings;
    if (!modal || !modal->rename)
        return std::nullopt;
    if (!app.has_project())
        return std::unexpected(no_project_open());
    // Copied because the reset below clears the dialog's rename, while both names are still needed
    // for the session, the form and the result.
    const PendingRename pending = *modal->rename;
    if (auto renamed = rename_target(app.project->manifest, pending.old_name, pending.text); !renamed)
        return std::unexpected(project::ProjectError{project::Fault::Field, renamed.error().text()});
    modal->rename.reset();
    if (pending.old_name != pending.text) {
        modal->project_changed = true;
        if (app.session->active == pending.old_name)
            app.session->set_active_target(*app.project, pending.text);
    }
    // flush_target_form finds its target by the form's name, so without this step it would report
    // the renamed target as gone.
    if (modal->form && modal->form->name == pending.old_name)
        modal->form->name = pending.text;
    return Renamed{pending.old_name, pending.text};
}

std::expected<void, project::ProjectError> flush_target_form(StudioApp& app) {
    auto& modal = app.dialogs.settings;
    if (!modal || !modal->form)
        return {};
    if (!app.has_project())
        return std::unexpected(no_project_open());
    for (auto& target : app.project->manifest.targets) {
        if (target.name != modal->form->name)
            continue;
        // The draft is complete before anything is assigned, so a field that is refused leaves the
        // target in the manifest as it was.
        auto drafted = TAMLORE_TRY(modal->form->draft_target(target));
        target = std::move(drafted);
        return {};
    }
    return std::unexpected(project::ProjectError{project::Fault::Gone, "the target no longer exists"});
}

std::expected<std::string, project::ProjectError> finish_target_edit(StudioApp& app, const std::string& name) {
    auto renamed = TAMLORE_TRY(commit_target_rename(app));
    TAMLORE_TRY_VOID(flush_target_form(app));
    // With "main" renamed to "demo", a caller asking for "main" gets "demo" back; a name the
    // rename didn't touch is returned unchanged.
    if (renamed && renamed->old_name == name)
        return renamed->new_name;
    return name;
}

std::optional<TargetForm> target_form_named(const StudioApp& app, std::string_view name) {
    if (!app.has_project())
        return std::nullopt;
    if (const auto* target = app.project->manifest.find_target(name))
        return form_for(*target);
    return std::nullopt;
}

void remove_target(StudioApp& app, const std::string& name) {
    if (app.build.status() == build::BuildStatus::Running) {
        app.set_notice(notice_attention("build in progress — remove the target after it finishes"));
        return;
    }
    if (!app.has_project())
        return;
    if (auto removed = dialogs::remove_target(app.project->manifest, name); !removed) {
        app.set_notice(notice_failure(removed.error().text()));
        return;
    }
    // Read after the removal, because removing the default target makes another one the default.
    const std::string fallback = app.project->manifest.default_target;
    if (app.session->active == name) {
        app.session->set_active_target(*app.project, fallback);
        app.build.reset();
        app.diagnostic_cursor = 0;
    }
    auto& modal = app.dialogs.settings;
    if (!modal)
        return;
    modal->project_changed = true;
    modal->rename.reset();
    // A form open on a different target keeps its unsaved edits and its page. With no form, or
    // with the removed target's form, the fallback is loaded instead.
    if (modal->form && modal->form->name != name)
        return;
    modal->form = target_form_named(app, fallback);
    select_page(app, Page::Project);
}

} // namespace studio::app::dialogs
