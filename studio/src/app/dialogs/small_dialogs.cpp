/*
 * Holds the state changes behind the New Project, About, recent projects, shortcuts and
 * confirmation dialogs, plus a few helpers for settings rows, text scale and hardware. Each
 * SmallDialogsHandler overload takes one message, changes the shared dialog state and returns a
 * Task for whatever must happen next. Creating a project takes two messages: CreateProject checks
 * the form and starts a job, and ProjectCreated brings its result back. The form can be closed
 * between the two, so code on the way back checks that it is still there.
 */
#include <studio/app/projects/recent_checking.hpp>
#include <studio/app/dialogs/internal.hpp>
#include <studio/app/build_and_run/machine_actions.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/ops.hpp>
#include <studio/services/tree_ops.hpp>
#include <studio/product.hpp>
#include <studio/project/project_template.hpp>
#include <studio/recent/recent_projects.hpp>
#include <studio/shortcuts/registry.hpp>

#include <run/setup/setup_file.hpp>

#include <ui/licences.hpp>

#include <core/overloaded.hpp>
#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace studio::app::dialogs {

namespace {

using Tone = NewProjectForm::Tone;

void set_status(NewProjectForm& form, std::string text, Tone tone) {
    form.status = std::pair{std::move(text), tone};
}

// Checks run in order: no form or a job already running, a refusal to switch projects, no
// location, unreadable hardware setup. The last three write their reason into the form and leave
// it open for another try.
Task create_project(StudioApp& app) {
    if (!app.dialogs.new_project || app.dialogs.new_project->creating)
        return Task::none();
    // The job gets this copy, so edits made while it runs do not change what is created; live is
    // the form on screen, which takes the status and the creating flag.
    NewProjectForm form = *app.dialogs.new_project;
    auto& live = *app.dialogs.new_project;
    if (auto refusal = project_ops::switch_refusal(app)) {
        set_status(live, *refusal, Tone::Attention);
        return Task::none();
    }
    if (!form.location) {
        set_status(live, form.existing ? "choose the project folder" : "choose a location", Tone::Attention);
        return Task::none();
    }
    const auto& chosen = project::template_at(form.template_index);
    auto hardware = hardware_configured(app.setup.last, chosen.machine);
    if (!hardware) {
        set_status(live, hardware.error(), Tone::Failure);
        return Task::none();
    }
    // The folder may sit on a slow or hung mount: a job makes it.
    live.creating = true;
    // Runs with copies alone and returns either the new project's root or the error text; the
    // second function turns that into the ProjectCreated message.
    return gui::blocking(
        [form, chosen, with_hardware = *hardware] {
            auto made = form.existing ? project::Project::create_in(*form.location, form.name, chosen, with_hardware)
                                      : project::Project::create(*form.location, form.name, chosen, with_hardware);
            if (!made)
                return ProjectCreated{std::unexpected(std::move(made.error()))};
            return ProjectCreated{made->root};
        },
        [](ProjectCreated created) { return wrap(std::move(created)); });
}

// A failure goes to the form if one is open, with creating cleared so that Create works again, and
// otherwise to a notice.
Task project_created(StudioApp& app, ProjectCreated& created) {
    if (!created.root) {
        if (app.dialogs.new_project) {
            app.dialogs.new_project->creating = false;
            set_status(*app.dialogs.new_project, std::move(created.root.error()), Tone::Failure);
        } else {
            app.set_notice(notice_failure(std::move(created.root.error())));
        }
        return Task::none();
    }
    // Made: the new project opens, whether the dialog waited for it or was closed meanwhile.
    app.dialogs.new_project.reset();
    return project_ops::switch_project(app, *created.root);
}

} // namespace

// A setting that is blank after trimming counts as unset. With HOME missing or empty the base is
// the current directory, giving ./Documents/Tamlore Corvana.
std::filesystem::path projects_folder(const std::optional<std::string>& setting) {
    if (setting) {
        auto trimmed = core::utf8::trim(*setting);
        if (!trimmed.empty())
            return std::filesystem::path(std::string(trimmed));
    }
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home != nullptr && *home != '\0' ? std::filesystem::path(home) : ".";
    return base / "Documents" / "Tamlore Corvana";
}

// Gives three answers: an error when the setup could not be read, true when it has at least one
// machine of the matching kind, and false otherwise. A machine name not listed below has no kind
// and so gives false, not an error.
std::expected<bool, std::string> hardware_configured(const std::expected<::run::setup::Setup, std::string>& setup,
                                                     std::string_view machine) {
    if (!setup)
        return std::unexpected(setup.error());
    std::optional<::run::setup::Kind> kind;
    if (machine == "c64")
        kind = ::run::setup::Kind::C64u;
    else if (machine == "mega65")
        kind = ::run::setup::Kind::Mega65;
    else if (machine == "amiga")
        kind = ::run::setup::Kind::Apollo;
    return kind && !setup->machines_of(*kind).empty();
}

// Scales dialogs against a text size of 15, growing at half the rate above it: 12 gives 0.8, 15
// gives 1 and 30 gives 1.5. Zero or a negative size counts as 16, about 1.03.
float dialog_scale(float text_size) {
    const float t = text_size > 0 ? text_size : 16;
    const float ratio = t / 15;
    return ratio <= 1 ? ratio : 1 + (ratio - 1) / 2;
}

// What value means depends on the row: an amount to change by for FontSize and Indent, off or on
// for the others, where Keymap takes nonzero as Vim. A row number outside the enum does nothing.
Task editor_row(StudioApp& app, std::uint8_t row, std::int8_t value) {
    namespace em = editor::app::msg;
    switch (static_cast<EditorRowKind>(row)) {
    case EditorRowKind::FontSize:
        return forward_editor(app, em::ZoomBy{static_cast<float>(value)});
    case EditorRowKind::Keymap:
        return forward_editor(app, em::SetKeymapProfile{value != 0 ? editor::app::KeymapProfile::Vim
                                                                   : editor::app::KeymapProfile::Standard});
    case EditorRowKind::Indent:
        return forward_editor(app, em::IndentBy{value});
    case EditorRowKind::Wrap:
        return forward_editor(app, em::SetWrap{value != 0});
    case EditorRowKind::MenuBar:
        return forward_editor(app, em::SetShowMenuBar{value != 0});
    case EditorRowKind::BasicLineNumbers:
        return forward_editor(app, em::SetBasicAutoLineNumbers{value != 0});
    }
    return Task::none();
}

Task open_new_project(StudioApp& app) {
    NewProjectForm form;
    std::optional<std::string> setting;
    // projects_folder takes text, so the stored path is turned into text and parsed again; this
    // way a blank one falls back to the default.
    if (app.projects_dir)
        setting = core::path_text(*app.projects_dir);
    form.location = projects_folder(setting);
    app.dialogs.new_project = std::move(form);
    return Task(gui::focus(gui::Id(new_project_name_id)));
}

Task SmallDialogsHandler::operator()(ShortcutGroupSelected m) {
    d.shortcut_group = m.group;
    return Task::none();
}

Task SmallDialogsHandler::operator()(AboutToggled) {
    d.about = !d.about;
    return Task::none();
}

// About has to close first, or it would still lie over the page being opened.
Task SmallDialogsHandler::operator()(ShowThirdPartyLicences) {
    d.about = false;
    app.focus = Region::Editor;
    return sidebar::open_page(
        app, {"Third-Party Licences", ui::licences::page(product_name), "Studio/Third-Party Licences", 0},
        sidebar::OpenMode::Keep);
}

Task SmallDialogsHandler::operator()(RecentToggled) {
    d.recent = !d.recent;
    // Reset on opening and on closing, so the list starts at its first row.
    d.recent_selection = 0;
    // A folder may have gone or come back since the list was last checked.
    if (d.recent)
        recent_checking::check_again(app);
    return Task::none();
}

Task SmallDialogsHandler::operator()(RecentSelectionMoved m) {
    const auto count = static_cast<std::int64_t>(openable_recent_projects(app).size());
    if (count == 0)
        return Task::none();
    // The list may have shrunk since the selection was stored, so it is clamped first: 5 in a list
    // of three becomes 2.
    const auto current = std::min<std::int64_t>(static_cast<std::int64_t>(d.recent_selection), count - 1);
    // The remainder of a negative number is negative in C++, hence the added count: from 0 with
    // step -1 in a list of three, (-1 + 3) % 3 is 2, the last row.
    d.recent_selection = static_cast<std::size_t>(((current + m.step) % count + count) % count);
    return Task::none();
}

Task SmallDialogsHandler::operator()(NewProjectNameChanged m) {
    if (d.new_project) {
        d.new_project->name = m.text;
        // The status spoke of the form as it was before this edit.
        d.new_project->status.reset();
    }
    return Task::none();
}

Task SmallDialogsHandler::operator()(NewProjectTemplateSelected m) {
    // An index past the end is ignored; the template list sends one when a picked label matches no
    // template.
    if (d.new_project && m.index < project::templates.size())
        d.new_project->template_index = m.index;
    return Task::none();
}

Task SmallDialogsHandler::operator()(NewProjectModeSelected m) {
    // The location is a parent folder in one mode and the project folder itself in the other, so
    // it cannot carry over. Pressing the mode already chosen keeps it.
    if (d.new_project && d.new_project->existing != m.existing) {
        d.new_project->existing = m.existing;
        d.new_project->location.reset();
        d.new_project->status.reset();
    }
    return Task::none();
}

Task SmallDialogsHandler::operator()(NewProjectLocationBrowse) {
    if (!d.new_project)
        return Task::none();
    gui::FileDialog dialog;
    dialog.kind = gui::FileDialog::Kind::PickFolder;
    dialog.title = d.new_project->existing ? "Choose the project folder" : "Choose parent folder";
    return gui::file_dialog(std::move(dialog), [](std::vector<std::string> paths) {
        std::optional<std::string> picked;
        // An empty list becomes an empty path, which the handler below ignores, leaving the
        // earlier location in place.
        if (!paths.empty())
            picked = std::move(paths.front());
        return wrap(NewProjectLocationPicked{std::move(picked)});
    });
}

Task SmallDialogsHandler::operator()(NewProjectLocationPicked m) {
    // A folder picked after the dialog closed has no form left to fill.
    if (!d.new_project || !m.path)
        return Task::none();
    std::filesystem::path folder(*m.path);
    // Must run before folder is moved from. An existing folder lends its name to a blank field, so
    // /work/pong gives "pong", while a name already typed is kept.
    if (d.new_project->existing && core::utf8::trim(d.new_project->name).empty())
        d.new_project->name = core::path_text(folder.filename());
    d.new_project->location = std::move(folder);
    d.new_project->status.reset();
    return Task::none();
}

Task SmallDialogsHandler::operator()(CreateProject) {
    return create_project(app);
}

Task SmallDialogsHandler::operator()(ProjectCreated m) {
    return project_created(app, m);
}

Task SmallDialogsHandler::operator()(NewProjectClosed) {
    d.new_project.reset();
    return Task::none();
}

Task SmallDialogsHandler::operator()(ConfirmAccepted) {
    if (!d.confirm)
        return Task::none();
    // The action is moved out before the reset, which destroys the confirmation that holds it.
    auto action = std::move(d.confirm->action);
    d.confirm.reset();
    if (auto* trash = std::get_if<confirm::MoveToTrash>(&action))
        return services::tree_ops::delete_entry(app, trash->path);
    if (auto* remove = std::get_if<confirm::RemoveTarget>(&action))
        remove_target(app, remove->name);
    else if (auto* discard = std::get_if<confirm::Discard>(&action))
        source_control::discard_confirmed(app, discard->path.string());
    else if (std::holds_alternative<confirm::PowerOff>(action))
        return machine_actions::power_off_confirmed(app);
    else if (auto* emulator = std::get_if<confirm::SetUpEmulator>(&action)) {
        // As the file manager's Set up… does: the Machine page with that emulator's settings.
        Task task = open_settings(app, Page::Machine);
        app.dialogs.file_manager_focus = emulator->id;
        return task;
    }
    return Task::none();
}

Task SmallDialogsHandler::operator()(ConfirmCancelled) {
    d.confirm.reset();
    return Task::none();
}

// The arrow keys, Return and the drawn list all take their rows from here, so an index means the
// same project in each.
std::vector<std::filesystem::path> openable_recent_projects(const StudioApp& app) {
    return recent_checking::openable(app);
}

} // namespace studio::app::dialogs
