/*
 * Turns a snapshot of the studio's state into finished menus whose items already hold the message
 * they send. Control runs from studio_menu_specs: it builds the project entries, reworks or drops
 * the leading menus, puts the project entries into the first menu, merges the studio's own menus
 * and last wraps the messages. That order matters, because the edits find rows by label and would
 * otherwise hit the studio's rows of the same name. The templates take the host's message type and
 * reach the host through the callbacks in MenuMessages; nothing is kept between calls.
 */
#pragma once

// The studio's menu bar: the leading menus (a small File menu without a project, else the editor's or the
// file manager's menus with the project entries put in), then Build, Machine, Window and Help merged in by
// title. Rebuilt from the state whenever a menu is open or the bar gets a key, so labels and enabled flags are
// always current; with no menu open the bar draws only the titles, which the studio keeps.

#include <studio/build/machine.hpp>

#include <ui/menu.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace studio::menus {

// The studio's own menu commands; the host turns each into its message.
enum class Command {
    NewProject,
    OpenProject,
    OpenRecentProject,
    CloseProject,
    SwitchTarget,
    Settings,
    SetUpMachines,
    SetUpC64,
    SetUpMega65,
    SetUpAmiga,
    NewFile,
    NewFolder,
    Rename,
    MoveToTrash,
    RefreshExplorer,
    AddFolder,
    RemoveFolder,
    Build,
    Run,
    BuildAndRun,
    CreateDistribution,
    UseActiveFileAsEntry,
    PutAssets,
    NextDiagnostic,
    FileManager,
    ToggleFiles,
    ToggleTerminal,
    MaximizeTerminal,
    ToggleTerminalManager,
    OpenStartPage,
    ToggleBottomPanel,
    BuildOutput,
    SourceControl,
    SearchInFiles,
    CycleTheme,
    RevealThemes,
    FocusEditor,
    FocusTerminal,
    ZoomIn,
    ZoomOut,
    ActualSize,
    KeyboardShortcuts,
    ReportProblem,
    About,
    Quit,
};

// What the menus' labels and enabled flags follow.
struct MenuState {
    // Besides enabling entries, this decides the shape of the bar: while it is false the leading
    // menus are dropped and the machine menu is built without a run target, whatever run_target
    // holds.
    bool project_open = false;
    bool openable_recent = false; // a recent project other than the open one still has its project file
    // Switch Target needs more than one: with 1 target the entry is disabled, with 2 it is enabled
    // if a project is open.
    std::size_t target_count = 0;
    // Enables Rename… and Move to Trash…, and in the editor's layout also decides which row shows
    // the rename chord.
    bool explorer_entry_mutable = false; // the Explorer shows and its selected entry may be renamed or deleted
    bool folder_detachable = false;
    // Holds back Build and Run and Create Distribution Image; the plain Build entry does not look
    // at it.
    bool build_running = false;
    // Run follows this flag alone; project_open is not checked again for it.
    bool runnable = false;         // the last build succeeded and produced an artifact
    bool has_distribution = false; // the active target has distribution settings
    bool making_image = false;
    bool active_file_in_project = false;
    // Compared as exact text with "mega65-etherload" for Put Assets on MEGA65, and handed to the
    // machine menu. An empty optional simply compares unequal.
    std::optional<std::string> run_target;
    bool diagnostic_with_place = false;
    bool sidebar_shown = false;
    bool terminal_visible = false;
    bool terminal_maximized = false;
    bool terminal_manager_visible = true;
    bool output_visible = false;
    // Borrowed, not owned: it must stay valid while the menus are built. Null stands for a
    // default-constructed state.
    const build::machine::State* machine = nullptr;
};

// Picks how the leading menus are edited before the merge. NoProject gives the small File menu
// even when a project is open, and a closed project gives it whichever value is passed.
enum class Leading { NoProject, Editor, FileManager };

// All three callbacks must be set, since calling an empty std::function throws. They run while the
// bar is built, for disabled items too, so they should make a message and not carry out the
// command. Message has to be copyable, because entries are copied from initializer lists and into
// the first menu.
template <class Message> struct MenuMessages {
    std::function<Message(Command)> command;
    // Called for the machine entries that carry a message; those without one become separators.
    std::function<Message(build::machine::Message)> machine;
    std::function<Message(Message)> chosen; // wraps every item of the finished bar
};

template <class Message> using Menu = ui::menu::Menu<Message>;
template <class Message> using Entry = ui::menu::MenuEntry<Message>;

namespace detail {

// Makes the message at once through the command callback and stores it in the item, still without
// the chosen wrapper, which studio_menu_specs adds at the end.
template <class Message>
Entry<Message> item(const MenuMessages<Message>& m, std::string label, std::optional<std::string> shortcut,
                    bool enabled, Command command) {
    return ui::menu::Item<Message>{std::move(label), std::move(shortcut), m.command(command), enabled};
}

// Takes the name of an action, which can differ from the label shown: Move to Trash… asks for
// "Delete…", and Hide Files asks for "Show Files".
std::optional<std::string> shortcut_of(std::string_view action);
// Kept apart from shortcut_of because Quit is not among the project entries: the small File menu
// makes its own, and the other layouts fill in the chord on a Quit row that has none.
std::string quit_shortcut();

// Joins by exact title. With File and Window present, merging Build gives File, Window, Build;
// merging Window afterwards leaves the order alone and adds a separator and the studio's rows to
// the second menu.
template <class Message> void merge(std::vector<Menu<Message>>& menus, Menu<Message> studio_menu) {
    for (auto& menu : menus) {
        if (menu.title == studio_menu.title) {
            menu.entries.push_back(ui::menu::Separator{});
            for (auto& entry : studio_menu.entries) {
                menu.entries.push_back(std::move(entry));
            }
            // Stops at the first menu with the title. Going on would reach the push_back below and
            // add a second menu of that title with moved-from entries.
            return;
        }
    }
    menus.push_back(std::move(studio_menu));
}

// Exact comparison, so the ellipsis counts: "Keyboard Shortcuts" does not match "Keyboard
// Shortcuts…". A separator matches no label.
template <class Message> bool labelled(const Entry<Message>& entry, std::string_view label) {
    const auto* item = std::get_if<ui::menu::Item<Message>>(&entry);
    return item && item->label == label;
}

} // namespace detail

// The labels double as keys: studio_menu_specs removes or changes some of these rows by their
// exact text. A label changed here must be changed there too, or the row stays in the file
// manager's layout or keeps a chord it should give up.
template <class Message>
std::vector<Entry<Message>> studio_project_entries(const MenuState& s, const MenuMessages<Message>& m) {
    using detail::item;
    using detail::shortcut_of;
    // The separators leave three groups. The file manager's layout removes four rows of the middle
    // one, but Refresh Explorer stays, so two separators do not meet.
    return {
        item(m, "New Project…", shortcut_of("New Project…"), true, Command::NewProject),
        item(m, "Open Project…", shortcut_of("Open Project…"), true, Command::OpenProject),
        item(m, "Open Recent Project…", std::nullopt, s.openable_recent, Command::OpenRecentProject),
        item(m, "Close Project", std::nullopt, s.project_open, Command::CloseProject),
        item(m, "Switch Target", shortcut_of("Switch Target"), s.project_open && s.target_count > 1,
             Command::SwitchTarget),
        item(m, "Settings…", shortcut_of("Settings…"), true, Command::Settings),
        item(m, "Set Up Machines…", std::nullopt, true, Command::SetUpMachines),
        item(m, "Set Up Commodore 64…", std::nullopt, true, Command::SetUpC64),
        item(m, "Set Up MEGA65…", std::nullopt, true, Command::SetUpMega65),
        item(m, "Set Up Amiga…", std::nullopt, true, Command::SetUpAmiga),
        ui::menu::Separator{},
        item(m, "New File…", std::nullopt, s.project_open, Command::NewFile),
        item(m, "New Folder…", std::nullopt, s.project_open, Command::NewFolder),
        item(m, "Rename…", shortcut_of("Rename…"), s.explorer_entry_mutable, Command::Rename),
        item(m, "Move to Trash…", shortcut_of("Delete…"), s.explorer_entry_mutable, Command::MoveToTrash),
        item(m, "Refresh Explorer", std::nullopt, s.project_open, Command::RefreshExplorer),
        ui::menu::Separator{},
        item(m, "Add Folder to Explorer…", std::nullopt, s.project_open, Command::AddFolder),
        item(m, "Remove Folder from Explorer", std::nullopt, s.folder_detachable, Command::RemoveFolder),
    };
}

// The studio's own menus, in the order they merge: Build, Machine, Window, Help.
template <class Message>
std::vector<Menu<Message>> studio_own_menus(const MenuState& s, const MenuMessages<Message>& m) {
    using detail::item;
    using detail::shortcut_of;
    // Both parts are needed: a run target left in the state after the project closes must not
    // enable Put Assets.
    const bool mega65 = s.project_open && s.run_target == "mega65-etherload";
    Menu<Message> build{
        "Build",
        {
            item(m, "Build", shortcut_of("Build"), s.project_open, Command::Build),
            item(m, "Run", shortcut_of("Run"), s.runnable, Command::Run),
            item(m, "Build and Run", shortcut_of("Build and Run"), s.project_open && !s.build_running,
                 Command::BuildAndRun),
            item(m, "Create Distribution Image", std::nullopt,
                 s.has_distribution && !s.making_image && !s.build_running, Command::CreateDistribution),
            item(m, "Use Active File as Entry", shortcut_of("Use Active File as Entry"),
                 s.project_open && s.active_file_in_project, Command::UseActiveFileAsEntry),
            item(m, "Put Assets on MEGA65", std::nullopt, mega65, Command::PutAssets),
            item(m, "Next Diagnostic", shortcut_of("Next Diagnostic"), s.diagnostic_with_place,
                 Command::NextDiagnostic),
        },
        std::nullopt};
    Menu<Message> machine{"Machine", {}, std::nullopt};
    // Named so that it outlives the call below, which may be given a reference to it.
    const build::machine::State idle{};
    for (const auto& entry :
         build::machine::menu(s.machine ? *s.machine : idle, s.project_open ? s.run_target : std::nullopt)) {
        // A missing message is how the machine menu marks a separator.
        if (!entry.message) {
            machine.entries.push_back(ui::menu::Separator{});
        } else {
            // An empty chord becomes an empty optional, so the item has no shortcut instead of a
            // blank one.
            machine.entries.push_back(ui::menu::Item<Message>{
                entry.label, entry.chord.empty() ? std::nullopt : std::optional<std::string>(entry.chord),
                m.machine(*entry.message), entry.enabled});
        }
    }
    // Labels that switch between Show and Hide look up their chord under the one Show name, so the
    // shortcut stays the same whichever label is up.
    Menu<Message> window{
        "Window",
        {
            item(m, "File Manager", std::nullopt, s.project_open, Command::FileManager),
            item(m, s.sidebar_shown ? "Hide Files" : "Show Files", shortcut_of("Show Files"), true,
                 Command::ToggleFiles),
            item(m, s.terminal_visible ? "Hide Terminal" : "Show Terminal", shortcut_of("Show Terminal"), true,
                 Command::ToggleTerminal),
            item(m, s.terminal_maximized ? "Restore Terminal Height" : "Maximize Terminal", std::nullopt, true,
                 Command::MaximizeTerminal),
            item(m, s.terminal_manager_visible ? "Hide Terminal Manager" : "Show Terminal Manager", std::nullopt, true,
                 Command::ToggleTerminalManager),
            item(m, "Open Start Page", std::nullopt, true, Command::OpenStartPage),
            item(m, s.output_visible ? "Hide Bottom Panel" : "Show Bottom Panel", shortcut_of("Show Bottom Panel"),
                 true, Command::ToggleBottomPanel),
            item(m, "Build Output", std::nullopt, true, Command::BuildOutput),
            item(m, "Source Control", std::nullopt, s.project_open, Command::SourceControl),
            item(m, "Search in Files…", shortcut_of("Search in Files…"), s.project_open, Command::SearchInFiles),
            item(m, "Cycle Theme", shortcut_of("Cycle Theme"), true, Command::CycleTheme),
            item(m, "Reveal Themes Folder…", std::nullopt, true, Command::RevealThemes),
            ui::menu::Separator{},
            item(m, "Focus Editor", shortcut_of("Focus Editor"), true, Command::FocusEditor),
            item(m, "Focus Terminal", shortcut_of("Focus Terminal"), true, Command::FocusTerminal),
            ui::menu::Separator{},
            item(m, "Zoom In", std::nullopt, true, Command::ZoomIn),
            item(m, "Zoom Out", std::nullopt, true, Command::ZoomOut),
            item(m, "Actual Size", std::nullopt, true, Command::ActualSize),
        },
        std::nullopt};
    Menu<Message> help{
        "Help",
        {
            item(m, "Keyboard Shortcuts…", shortcut_of("Keyboard Shortcuts…"), true, Command::KeyboardShortcuts),
            ui::menu::Separator{},
            item(m, "Report a Problem…", std::nullopt, true, Command::ReportProblem),
            item(m, "About Tamlore Corvana", std::nullopt, true, Command::About),
        },
        std::nullopt};
    // The caller merges in this order, which is also the order in which menus without a matching
    // title are added at the end.
    return {std::move(build), std::move(machine), std::move(window), std::move(help)};
}

// The whole bar. `leading` holds the editor's or the file manager's menus, already sending the host's
// messages; it is ignored without a project.
template <class Message>
std::vector<Menu<Message>> studio_menu_specs(const MenuState& s, Leading which, std::vector<Menu<Message>> leading,
                                             const MenuMessages<Message>& m) {
    std::vector<Menu<Message>> menus;
    // Built first because each layout needs it; two of them trim it before putting it in.
    std::vector<Entry<Message>> project = studio_project_entries(s, m);
    if (which == Leading::NoProject || !s.project_open) {
        Menu<Message> file{"File", std::move(project), std::nullopt};
        file.entries.push_back(ui::menu::Separator{});
        file.entries.push_back(
            ui::menu::Item<Message>{"Quit", detail::quit_shortcut(), m.command(Command::Quit), true});
        menus.push_back(std::move(file));
    } else if (which == Leading::FileManager) {
        menus = std::move(leading);
        for (auto& menu : menus) {
            // Rows are removed before the loop below takes pointers into the entries, as erasing
            // would invalidate them.
            std::erase_if(menu.entries, [](const Entry<Message>& e) {
                return detail::labelled(e, "Next Theme") || detail::labelled(e, "Hide Menu Bar");
            });
            for (auto& entry : menu.entries) {
                auto* item = std::get_if<ui::menu::Item<Message>>(&entry);
                if (!item) {
                    continue;
                }
                // Runs before the project entries go in, so the studio's own Settings… keeps its
                // name and chord and the two rows can be told apart.
                if (item->label == "Settings…") {
                    item->label = "File Manager Preferences…";
                    item->shortcut.reset();
                }
                // These rows stay but show no chord. The studio's own Run is merged later and
                // keeps its shortcut.
                if (item->label == "Run" || item->label == "Keyboard Shortcuts" ||
                    item->label == "Go to Bookmark or Recent…") {
                    item->shortcut.reset();
                }
                if (item->label == "Quit") {
                    // The studio's Quit answers the studio's quit chord.
                    item->message = m.command(Command::Quit);
                    // A shortcut the file manager already shows for Quit is kept; the studio's is
                    // the fallback.
                    if (!item->shortcut) {
                        item->shortcut = detail::quit_shortcut();
                    }
                }
            }
        }
        // Takes out the Explorer's file commands for this layout; the other project entries
        // remain.
        std::erase_if(project, [](const Entry<Message>& e) {
            return detail::labelled(e, "New File…") || detail::labelled(e, "New Folder…") ||
                   detail::labelled(e, "Rename…") || detail::labelled(e, "Move to Trash…");
        });
        project.push_back(ui::menu::Separator{});
        // The front menu is used next, so an empty list first gets a File menu to hold the project
        // entries.
        if (menus.empty()) {
            menus.push_back(Menu<Message>{"File", {}, std::nullopt});
        }
        menus.front().entries.insert(menus.front().entries.begin(), project.begin(), project.end());
    } else {
        // Compared below as an optional. If the action has no chord, it equals the items without a
        // shortcut, and resetting those changes nothing.
        const std::optional<std::string> rename_key = detail::shortcut_of("Rename…");
        menus = std::move(leading);
        // Must come before the check for an empty list: removing this menu can leave none, or make
        // another one the front menu.
        std::erase_if(menus, [](const Menu<Message>& menu) { return menu.title == "Workspace"; });
        for (auto& menu : menus) {
            std::erase_if(menu.entries, [](const Entry<Message>& e) {
                return detail::labelled(e, "New Window") || detail::labelled(e, "Settings…");
            });
            for (auto& entry : menu.entries) {
                auto* item = std::get_if<ui::menu::Item<Message>>(&entry);
                if (!item) {
                    continue;
                }
                // The editor's Quit is the window's, and the window's quit chord does it.
                if (item->label == "Quit" && !item->shortcut) {
                    item->shortcut = detail::quit_shortcut();
                }
                // F2 renames the Explorer's selected entry while there is one, and is the editor's otherwise:
                // it shows on the one row it does now.
                if (s.explorer_entry_mutable && item->shortcut == rename_key) {
                    item->shortcut.reset();
                }
            }
        }
        // The other half of the rule above: the studio's Rename… row is disabled now, so it gives
        // up the chord and the editor's row keeps it.
        if (!s.explorer_entry_mutable) {
            for (auto& entry : project) {
                if (auto* item = std::get_if<ui::menu::Item<Message>>(&entry); item && item->label == "Rename…") {
                    item->shortcut.reset();
                }
            }
        }
        project.push_back(ui::menu::Separator{});
        if (menus.empty()) {
            menus.push_back(Menu<Message>{"File", {}, std::nullopt});
        }
        // Taken after the push_back above, which could move the menus and leave the reference
        // dangling.
        auto& first = menus.front().entries;
        auto separator = std::find_if(first.begin(), first.end(), [](const Entry<Message>& e) {
            return std::holds_alternative<ui::menu::Separator>(e);
        });
        // Puts the project entries after the first group. With New, separator, Save the position
        // is 2, giving New, separator, project entries, separator, Save; the second separator is
        // the one just added to project. Without a separator they go at the end.
        auto at = separator == first.end() ? first.end() : separator + 1;
        first.insert(at, project.begin(), project.end());
    }
    for (auto& own : studio_own_menus(s, m)) {
        detail::merge(menus, std::move(own));
    }
    // Done last so that leading, project and studio items are each wrapped once. Wrapping earlier
    // would miss the menus merged later, or wrap some messages twice.
    for (auto& menu : menus) {
        for (auto& entry : menu.entries) {
            if (auto* item = std::get_if<ui::menu::Item<Message>>(&entry)) {
                item->message = m.chosen(std::move(item->message));
            }
        }
    }
    return menus;
}

} // namespace studio::menus
