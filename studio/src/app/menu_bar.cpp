/*
 * Connects the menu bar to the application: it works out which items apply, builds the menus,
 * classifies messages while a menu is open and handles keys and mouse actions on the bar. The
 * menus come from studio_menus, which joins the leading menus of the editor or file manager with
 * the studio's own, using a MenuState gathered from the app. A command becomes a message through
 * command_message; MenuChosen closes the bar and then runs the message it carries. While no menu
 * is open, menu_model uses cached titles in place of full menus.
 */
#include <studio/app/projects/recent_checking.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/folder_reveals.hpp>
#include <studio/app/dialogs/message.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/key_map.hpp>
#include <studio/app/sidebar/sidebar.hpp>

#include <studio/project/project.hpp>
#include <studio/recent/recent_projects.hpp>
#include <studio/services/tree_ops.hpp>

#include <editor/modes/menu.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/menu_bar.hpp>
#include <ui/menu_view.hpp>

#include <core/path_components.hpp>

#include <array>
#include <mutex>
#include <optional>
#include <type_traits>

namespace studio::app::menu_bar {

namespace {

using menus::Command;

bool openable_recent(const StudioApp& app) {
    return !recent_checking::openable(app).empty();
}

bool active_file_in_project(const StudioApp& app) {
    if (!app.has_project() || !app.editor.has_open_document())
        return false;
    const auto& path = app.editor.active_document().path;
    if (!path)
        return false;
    auto root = core::path_components(app.project->root);
    auto file = core::path_components(*path);
    // Compares whole components, so /w/app2/main.c does not count as inside /w/app although the
    // text begins the same. The size test comes first: it keeps std::equal from running past the
    // end of file, and it rules out the root itself.
    return file.size() > root.size() && std::equal(root.begin(), root.end(), file.begin());
}

bool diagnostic_with_place(const StudioApp& app) {
    const auto& diagnostics = app.build.diagnostics();
    return std::ranges::any_of(diagnostics, [](const auto& d) { return d.file.has_value(); });
}

// Message has MenuChosen among its alternatives, so the inner one is held through a pointer; a
// type cannot contain itself by value. Being shared and const, it lets copies of a menu item use
// one inner message.
Message chosen(Message inner) {
    return Message(msg::MenuChosen{std::make_shared<const Message>(std::move(inner))});
}

} // namespace

// Gathers what the menus need to know about the app at this moment. The result holds a pointer to
// app.machine, so it must not be kept longer than app; studio_menus uses it at once.
menus::MenuState menu_state(const StudioApp& app) {
    menus::MenuState s;
    s.project_open = app.has_project();
    // Looking at the recent folders touches the disk: only while a dropdown can show the flag.
    s.openable_recent = std::holds_alternative<ui::menu::bar_state::Open>(app.menu_bar) && openable_recent(app);
    s.build_running = app.build.status() == build::BuildStatus::Running;
    // Success alone is not enough: a build that succeeded without artifacts leaves nothing to run.
    s.runnable = app.build.status() == build::BuildStatus::Succeeded && !app.build.artifacts().empty();
    s.making_image = app.image_result.has_value();
    s.explorer_entry_mutable = services::tree_ops::mutable_entry(app).has_value();
    s.folder_detachable = sidebar::detachable_folder(app).has_value();
    s.active_file_in_project = active_file_in_project(app);
    s.diagnostic_with_place = diagnostic_with_place(app);
    s.sidebar_shown = app.sidebar_visible;
    s.terminal_visible = app.terminal_visible;
    s.terminal_maximized = app.tool_rows_before_maximize.has_value();
    s.terminal_manager_visible = app.terminal_manager_visible;
    s.output_visible = app.output_visible;
    s.machine = &app.machine;
    // The active target is asked for only with a project open; otherwise the target fields keep
    // what MenuState starts with.
    if (app.has_project()) {
        const auto& target = app.active_target();
        s.target_count = app.project->manifest.targets.size();
        s.has_distribution = target.distribution_settings().has_value();
        s.run_target = target.run_target;
    }
    return s;
}

// Chooses whose menus lead the bar. An active file manager tab is not enough: without its app
// there are no menus to take, so the editor's lead. With no project the answer is NoProject even
// if that tab is active.
menus::Leading leading(const StudioApp& app) {
    if (!app.has_project())
        return menus::Leading::NoProject;
    return file_manager_tab::active(app) && app.file_manager.app ? menus::Leading::FileManager : menus::Leading::Editor;
}

namespace {

// Takes the editor's menus and wraps their messages as msg::Editor. Each menu is a copy, so its
// shortcuts can be removed without touching the editor's own.
std::vector<ui::menu::Menu<Message>> editor_menus(const StudioApp& app) {
    std::vector<ui::menu::Menu<Message>> out;
    const bool vim = app.editor.keymap_profile == editor::app::KeymapProfile::Vim;
    for (auto menu : editor::modes::menu::menu_specs(app.editor)) {
        // A chord the studio answers first never reaches the editor's row.
        for (auto& entry : menu.entries)
            if (auto* item = std::get_if<ui::menu::Item<editor::app::Message>>(&entry); item && item->shortcut)
                if (const auto* command = std::get_if<editor::app::msg::MenuCommand>(&item->message))
                    if (const auto* row = editor::modes::menu::entry_for(command->command))
                        if (auto chord = editor::modes::menu::accelerator_chord(*row, vim);
                            chord && chords::answers_otherwise(*chord))
                            item->shortcut.reset();
        out.push_back(menu.map([](const editor::app::Message& m) { return Message(msg::Editor{m}); }));
    }
    return out;
}

std::vector<ui::menu::Menu<Message>> file_manager_menus(const StudioApp& app) {
    std::vector<ui::menu::Menu<Message>> out;
    if (!app.file_manager.app)
        return out;
    // Each item goes back to the instance whose menus these are; a later instance drops it.
    const std::uint64_t instance = app.file_manager.instance;
    for (const auto& menu : ::file_manager::app::menu::menu_specs(*app.file_manager.app))
        out.push_back(menu.map([instance](const ::file_manager::app::Message& m) {
            return Message(msg::FileManager{instance, std::make_shared<const ::file_manager::app::Message>(m)});
        }));
    return out;
}

} // namespace

std::vector<ui::menu::Menu<Message>> studio_menus(const StudioApp& app) {
    const menus::Leading which = leading(app);
    std::vector<ui::menu::Menu<Message>> lead;
    if (which == menus::Leading::FileManager)
        lead = file_manager_menus(app);
    else if (which == menus::Leading::Editor)
        lead = editor_menus(app);
    menus::MenuMessages<Message> messages{
        command_message, [](build::machine::Message m) { return Message(msg::MachineAction{m}); }, chosen};
    return menus::studio_menu_specs<Message>(menu_state(app), which, std::move(lead), messages);
}

// Translates a command into the message that carries it out. A command without its own case
// travels as MenuCommand, whose handler acts on three commands and ignores the rest. A new command
// therefore needs a case in one of the two switches, and the default in both keeps the usual
// compiler warning about a missing case silent.
Message command_message(Command command) {
    switch (command) {
    case Command::NewProject:
        return msg::NewProject{};
    case Command::OpenProject:
        return msg::OpenProject{};
    case Command::OpenRecentProject:
        return dialogs::wrap(dialogs::RecentToggled{});
    case Command::CloseProject:
        return msg::CloseProject{};
    case Command::SwitchTarget:
        return msg::NextTarget{};
    case Command::Settings:
        return msg::OpenSettings{};
    case Command::Build:
        return msg::Build{};
    case Command::Run:
        return msg::Run{};
    case Command::BuildAndRun:
        return msg::BuildAndRun{};
    case Command::CreateDistribution:
        return msg::BuildDistribution{};
    case Command::UseActiveFileAsEntry:
        return msg::UseActiveFileAsEntry{};
    case Command::PutAssets:
        return msg::SendAssets{};
    case Command::NextDiagnostic:
        return msg::NextDiagnostic{};
    case Command::ToggleFiles:
        return msg::SidebarToggled{};
    case Command::ToggleTerminal:
        return msg::TerminalToggled{};
    case Command::ToggleBottomPanel:
        return msg::DockToggled{};
    case Command::ToggleTerminalManager:
        return msg::TerminalManagerToggled{};
    case Command::MaximizeTerminal:
        return msg::TerminalMaximizeToggled{};
    case Command::BuildOutput:
        return msg::DockTabSelected{BottomTab::Build};
    case Command::SourceControl:
        return msg::DockTabSelected{BottomTab::SourceControl};
    case Command::SearchInFiles:
        return msg::SearchInFiles{};
    case Command::CycleTheme:
        return msg::NextTheme{};
    case Command::FocusEditor:
        return msg::FocusRegion{Region::Editor};
    case Command::FocusTerminal:
        return msg::FocusRegion{Region::Terminal};
    case Command::ZoomIn:
        return msg::Zoom{msg::ZoomStep::Larger};
    case Command::ZoomOut:
        return msg::Zoom{msg::ZoomStep::Smaller};
    case Command::ActualSize:
        return msg::Zoom{msg::ZoomStep::Default};
    case Command::KeyboardShortcuts:
        return msg::ShortcutsToggled{};
    case Command::ReportProblem:
        return msg::ReportToggled{};
    case Command::About:
        return dialogs::wrap(dialogs::AboutToggled{});
    case Command::NewFile:
        return msg::ExplorerNewFile{};
    case Command::NewFolder:
        return msg::ExplorerNewFolder{};
    case Command::Rename:
        return msg::ExplorerRename{};
    case Command::MoveToTrash:
        return msg::ExplorerDelete{};
    case Command::RefreshExplorer:
        return msg::ExplorerRefresh{};
    case Command::AddFolder:
        return msg::ExplorerFolders{project::explorer_folders::Add{}};
    case Command::RemoveFolder:
        return msg::ExplorerFolders{project::explorer_folders::Remove{}};
    case Command::Quit:
        return msg::Quit{};
    case Command::SetUpMachines:
        return wizard_flow::wrap(wizard_flow::message::OpenChooser{});
    case Command::SetUpC64:
        return wizard_flow::wrap(wizard_flow::message::OpenWizard{"c64"});
    case Command::SetUpMega65:
        return wizard_flow::wrap(wizard_flow::message::OpenWizard{"mega65"});
    case Command::SetUpAmiga:
        return wizard_flow::wrap(wizard_flow::message::OpenWizard{"amiga"});
    default:
        return msg::MenuCommand{command};
    }
}

namespace {

// A job's answer says so on its type (`static constexpr bool answers_job = true;` in its struct): an open menu
// lets it through, or what waits for it would wait for ever (the next settings save, a project being opened, a
// dialog being read, a started shell, which would be hung up) or a failure it brings would never be told.
template <class T>
concept JobAnswer = requires {
    requires T::answers_job;
};

// A message of a dialog, of the wizard or of the update notice answers a job when the one it carries does.
template <class Nested> bool carries_job_answer(const Nested& nested) {
    const auto answers = []<class T>(const T&) { return JobAnswer<T>; };
    // Nested may be a type that core::visit accepts or a plain std::variant; the requires test
    // picks the visitor at compile time. Only the type of the held alternative counts, not its
    // value.
    if constexpr (requires { core::visit(answers, nested); })
        return core::visit(answers, nested);
    else
        return std::visit(answers, nested);
}

} // namespace

// Tells whether an open menu keeps this message from the app. The message is first reduced to a
// class, and menus::swallowed_by_menu decides from that and the bar's state. The order of the type
// tests matters: a FileManager message is classed as background before the JobAnswer test is
// reached, and what no branch matches ends as UserInput.
bool swallowed_by_menu(StudioApp& app, const Message& message) {
    using menus::MessageClass;
    MessageClass kind = core::visit(
        [](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, msg::Event>) {
                const auto* mouse = std::get_if<gui::mouse::Event>(&m.event);
                return mouse && std::holds_alternative<gui::mouse::ButtonPressed>(*mouse)
                           ? MessageClass::WindowMousePress
                           : MessageClass::WindowEvent;
            } else if constexpr (std::is_same_v<T, msg::CapturedPointer>) {
                // A press on a widget is a press outside the bar as much as one on the empty window.
                return std::holds_alternative<gui::mouse::ButtonPressed>(m.event) ? MessageClass::CapturedMousePress
                                                                                  : MessageClass::UserInput;
            } else if constexpr (std::is_same_v<T, msg::MenuChosen>) {
                return MessageClass::MenuChosen;
            } else if constexpr (std::is_same_v<T, msg::MenuOpen>) {
                return MessageClass::MenuOpen;
            } else if constexpr (std::is_same_v<T, msg::MenuHoverTitle>) {
                return MessageClass::MenuHoverTitle;
            } else if constexpr (std::is_same_v<T, msg::MenuHoverItem>) {
                return MessageClass::MenuHoverItem;
            } else if constexpr (std::is_same_v<T, msg::FileManager>) {
                return MessageClass::FileManagerBackground;
            } else if constexpr (std::is_same_v<T, msg::Tick> || std::is_same_v<T, msg::CursorBlink> ||
                                 std::is_same_v<T, msg::FirstFrameShown> || JobAnswer<T>) {
                return MessageClass::Tick;
            } else if constexpr (std::is_same_v<T, msg::Dialog> || std::is_same_v<T, msg::Wizard> ||
                                 std::is_same_v<T, msg::Update>) {
                // These types wrap a further message, so the class depends on what is inside: a
                // button click in a dialog is UserInput, while the answer of a job is Tick and
                // gets the same treatment as a clock tick.
                return carries_job_answer(m.message) ? MessageClass::Tick : MessageClass::UserInput;
            } else {
                return MessageClass::UserInput;
            }
        },
        message);
    return menus::swallowed_by_menu(app.menu_bar, kind);
}

// Offers a key press to the menu bar. A nullopt means the bar did not take it and the caller may
// use it elsewhere; a Task, even an empty one, means it was taken. A closed bar takes only F10
// without Shift, Control or Alt, while an open one takes every key, whether or not it has an
// effect.
std::optional<Task> menu_key(StudioApp& app, const gui::keyboard::KeyPressed& press) {
    if (std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar)) {
        if (!press.key.is_named(gui::NamedKey::F10) || press.modifiers.shift || press.modifiers.control ||
            press.modifiers.alt)
            return std::nullopt;
        ui::menu::on_f10_closed(app.menu_bar, true);
        return Task::none();
    }
    auto bar = studio_menus(app);
    if (auto picked = ui::menu::handle_key(app.menu_bar, bar, press.key))
        return update(app, std::move(*picked));
    // The highlight stays in sight in a menu that scrolls because the window is too short for it.
    if (const auto* open = std::get_if<ui::menu::bar_state::Open>(&app.menu_bar); open && open->menu < bar.size()) {
        // The state was read again after handle_key, which may have changed it, and the menu index
        // checked against bar. The room is worked out from the current scale and window height, so
        // the offset suits the dropdown as it is now laid out.
        const float s = app.layout().scale;
        const double room = ui::menu::dropdown_list_height(bar[open->menu], s, app.window_height);
        const auto top = ui::menu::dropdown_scroll_for(bar[open->menu], open->selected, s, room);
        return Task(gui::scroll_to(gui::Id(std::string(ui::menu::dropdown_scroll_id)),
                                   gui::AbsoluteOffset{0.0f, static_cast<float>(top)}));
    }
    return Task::none();
}

Task Handler::operator()(msg::MenuOpen m) {
    ui::menu::on_open(app.menu_bar, m.menu);
    return Task::none();
}

Task Handler::operator()(msg::MenuHoverTitle m) {
    ui::menu::on_hover_title(app.menu_bar, m.menu);
    return Task::none();
}

Task Handler::operator()(msg::MenuHoverItem m) {
    ui::menu::on_hover_item(app.menu_bar, m.entry);
    return Task::none();
}

Task Handler::operator()(msg::MenuChosen m) {
    // Closed before the carried message runs, so that the code it reaches finds no menu open. The
    // parameter is taken by value and keeps the shared inner message alive until update_inner
    // returns. A null message just closes the bar.
    app.menu_bar = ui::menu::bar_state::Closed{};
    if (!m.message)
        return Task::none();
    return update_inner(app, *m.message);
}

// Receives the commands that fell through to the default of command_message. Opening the start
// page acts directly on the editor and leaves no Task to return; the other two hand back the Task
// of the function they call.
Task Handler::operator()(msg::MenuCommand m) {
    switch (m.command) {
    case Command::OpenStartPage:
        app.editor.open_start_page_tab();
        break;
    case Command::FileManager:
        return file_manager_tab::open(app);
    case Command::RevealThemes:
        return dialogs::show_themes_folder(dialogs::FolderShown::Asked::ThemesFromMenu);
    default:
        break;
    }
    return Task::none();
}

namespace {

// With no menu open the bar draws only the titles, and they are fixed for each kind of leading menus (the
// editor's and the file manager's menus come from their tables whole, and the studio merges its own by title):
// they are taken once from a whole bar and kept, so that a frame does not build every item of every menu.
std::vector<ui::menu::Menu<Message>> titles_only(const StudioApp& app) {
    static std::mutex mutex;
    // One slot for each of the three values that leading returns, with the enum value as the
    // index. Another kind of leading menus needs a larger array, or the index would run past its
    // end.
    static std::array<std::optional<std::vector<ui::menu::Menu<Message>>>, 3> kept;
    const auto which = static_cast<std::size_t>(leading(app));
    // Held over the build as well as the lookup, so two threads cannot fill one slot together, and
    // until the returned copy has been made. studio_menus runs under it and so must not come back
    // here: a std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(mutex);
    if (!kept[which]) {
        auto titles = studio_menus(app);
        // Emptied, not cleared: a cleared vector keeps the room its items took (some 170 kB for all the menus).
        for (auto& menu : titles)
            menu.entries = decltype(menu.entries)();
        kept[which] = std::move(titles);
    }
    return *kept[which];
}

} // namespace

// Gives the view what it needs to draw the bar and to report the mouse. Full menus are built only
// while one is open, because the cached ones have titles but no items. The three callbacks capture
// nothing, so they stay valid without app.
view::workbench::MenuModel<Message> menu_model(const StudioApp& app) {
    view::workbench::MenuModel<Message> model;
    model.menus =
        std::holds_alternative<ui::menu::bar_state::Open>(app.menu_bar) ? studio_menus(app) : titles_only(app);
    model.state = app.menu_bar;
    model.open = [](std::optional<std::size_t> menu) { return Message(msg::MenuOpen{menu}); };
    model.hover_title = [](std::size_t menu) { return Message(msg::MenuHoverTitle{menu}); };
    model.hover_item = [](std::size_t entry) { return Message(msg::MenuHoverItem{entry}); };
    model.window_height = app.window_height;
    return model;
}

// Fills the cache slot for the present kind of leading menus, so that a later menu_model call with
// the bar closed only has to copy it. The other kinds are still built when first needed. Only this
// side effect matters; the returned copy is thrown away.
void keep_titles(const StudioApp& app) {
    (void)titles_only(app);
}

} // namespace studio::app::menu_bar
