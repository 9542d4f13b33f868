// Every chord of the shortcut registry pressed into the studio's window, headless, with what each one does:
// the dialog it opens, the panel it shows, the file it writes, the build it starts, what a machine on the
// network received or the notice that says why it can do nothing now. The divider nudges, which the registry
// does not list, move their dividers.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "build/ultimate_peer.hpp"

#include <studio/build/notice_chords.hpp>
#include <studio/menus/chord_labels.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

#include <gui/headless.hpp>

#include <map>
#include <sstream>

namespace studio::app::testing {
namespace {

using Ui = gui::Headless<Held, Message>;

// The key press a user makes for a registry chord, in the control-chord form the registry's labels show.
void press_chord(Ui& ui, std::string_view chord, std::uint8_t label_kind) {
    // The label kind comes from the registry row, because the same chord can stand for different
    // keys under another kind. The answer holds the key's text and the modifiers to press with it.
    const auto keys = ui::keys::chord_keys(label_kind, chord);
    // The key text is taken as a typed character unless it is one of the two names below. A
    // registry chord on another named key needs its own branch here, or its name would be pressed
    // as if it were a character.
    gui::Key key = gui::Key::character(keys.key);
    if (keys.key == "F2")
        key = gui::Key::named(gui::NamedKey::F2);
    else if (keys.key == "Del")
        key = gui::Key::named(gui::NamedKey::Delete);
    ui->press_key(key, keys.modifiers);
    // Drawing after the press lets a check that looks for drawn text see the window as the chord
    // left it.
    ui->render();
}

// For keys that are no registry chord, such as the arrows; without the last argument the key is
// pressed bare.
void press_named(Ui& ui, gui::NamedKey named, gui::Modifiers modifiers = {}) {
    ui->press_key(gui::Key::named(named), modifiers);
    ui->render();
}

// Runs the window's timers and finished jobs until the check holds, or a minute passes.
bool wait_for(Ui& ui, const std::function<bool()>& done) {
    // The limit is real time on the steady clock, so a change of the system's clock neither
    // shortens nor stretches it. It is looked at between rounds, after the check itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The check runs before anything else, so a condition that already holds returns true without
    // moving the window's time on. A caller that waits for a change must therefore first make sure
    // the old state does not satisfy its check.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Each round first gives background jobs up to 20 ms of real time, then moves the window's
        // own timers on by 33 ms. Both are needed: some answers come from a job, and others are
        // picked up when a timer fires.
        ui->wait_until(done, std::chrono::milliseconds(20));
        ui->advance(std::chrono::milliseconds(33));
    }
    return true;
}

// Compares the whole last component of the path, not its trailing letters: "/x/demo/other.asm"
// matches "other.asm", while "/x/demo/another.asm" does not. The folder is not compared, and no
// open file gives false.
bool ends_with(const std::optional<std::string>& path, std::string_view name) {
    return path && std::filesystem::path(*path).filename() == name;
}

// No notice reads as an empty text, so a comparison fails with a readable message instead of
// following an empty optional.
std::string notice_text(const StudioApp& app) {
    return app.notice ? app.notice->text : std::string();
}

class WindowChords : public StudioFixture {
  protected:
    void SetUp() override {
        // The order of the targets matters to the tests: "one" is active at the start, "two" is
        // what a switch goes to and is the manifest's index 1, and cutting the list to one entry
        // leaves "one".
        home_.write("demo/tamlore-project.json", R"({"version": 1, "name": "demo", "default_target": "one",
 "targets": [{"name": "one", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme",
   "toolchain": "acme", "run_target": "vice-x64sc", "entry": "main.asm"},
  {"name": "two", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme",
   "toolchain": "acme", "run_target": "vice-x64sc", "entry": "other.asm"}]})");
        home_.write("demo/main.asm", "; main\n* = $c000\n    rts\n");
        // The second target's entry does not assemble: its build leaves a diagnostic to step to.
        home_.write("demo/other.asm", "; other\n* = $c000\n    lda #\n");
        root_ = home_ / "demo";
        start(root_.string());
        settle();
        // The same size that each test gives its headless window, so the state and the window
        // agree from the first drawing.
        app_->window_width = 1024;
        app_->window_height = 768;
    }
};

// What one chord is tested with: the first function brings the studio into a state where the
// effect will show, the second reads the effect and clears away what would disturb the next chord.
struct ChordRow {
    std::function<void(Ui&, StudioApp&)> before;
    std::function<void(Ui&, StudioApp&)> check;
};

TEST_F(WindowChords, EveryRegisteredChordDoesWhatItsRowSays) {
    const std::filesystem::path root = root_;
    // The window takes the app over, so the fixture's app_ is empty from here until the last line
    // of the test. Everything in between goes through the reference taken from the window's state.
    Ui ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    const auto nothing = [](Ui&, StudioApp&) {};
    // An older notice would end the wait in the refusal check at once, so it is dropped before the
    // chord is pressed.
    const auto machine = [](Ui&, StudioApp& a) { a.notice.reset(); };
    const auto machine_refused = [](Ui& u, StudioApp& a) {
        // A target run by an emulator has no machine to act on: the notice says which target would, once the
        // shared set-up has been read afresh.
        EXPECT_TRUE(wait_for(u, [&] { return a.notice.has_value(); })) << "no notice";
        EXPECT_TRUE(notice_text(a).starts_with("Machine ▸ ")) << notice_text(a);
        EXPECT_NE(notice_text(a).find("needs"), std::string::npos) << notice_text(a);
    };
    // An Explorer entry below the project folder selected with the keys, the sidebar holding the focus.
    const auto explorer_entry = [](Ui& u, StudioApp& a) {
        // The arrow keys go to the part that holds the focus, so the sidebar has to be visible,
        // show the Explorer and be focused before they are pressed. The tree must also have more
        // than its first row, or there would be no entry to step down to.
        a.sidebar_visible = true;
        a.sidebar_panel = SidebarPanel::Explorer;
        a.focus = Region::Sidebar;
        ASSERT_TRUE(wait_for(u, [&] { return a.sidebar.explorer && a.sidebar.explorer->tree.rows().size() > 1; }));
        press_named(u, gui::NamedKey::ArrowDown);
        press_named(u, gui::NamedKey::ArrowDown);
    };
    // These two carry a value from a row's preparation to its check. The lambdas hold them by
    // reference, so they are declared before the table and outlive it.
    std::size_t dialogs_before = 0;
    std::string theme_before;

    // The table is for looking up; the order of the presses is the registry's. The studio is not
    // reset between rows, so some checks rest on earlier ones: the failing build needs the target
    // "two" to be active already, which the ⇧⌘T row brings about.
    const std::map<std::string_view, ChordRow> rows{
        {"⇧⌘N",
         {nothing,
          [](Ui&, StudioApp& a) {
              // The dialog is closed by hand, as an open one would still be there when the next
              // chord is pressed.
              EXPECT_TRUE(a.dialogs.new_project);
              a.dialogs.new_project.reset();
          }}},
        {"⇧⌘O",
         {[&](Ui& u, StudioApp&) { dialogs_before = u->host().dialogs().size(); },
          [&](Ui& u, StudioApp&) {
              // The count must grow by exactly one, so a chord that asked twice would not pass.
              // The newest dialog is the last in the list.
              ASSERT_TRUE(wait_for(u, [&] { return u->host().dialogs().size() == dialogs_before + 1; }))
                  << u->host().dialogs().size();
              EXPECT_EQ(u->host().dialogs().back().title, "Open Project");
          }}},
        {"⇧⌘T",
         {nothing,
          [](Ui& u, StudioApp& a) {
              // The active target is read at once, since the press itself switches it. Opening the
              // target's entry file takes a job, so that part is waited for.
              EXPECT_EQ(a.session->active, "two");
              EXPECT_TRUE(wait_for(u, [&] { return ends_with(a.editor.active_file_path(), "other.asm"); }));
          }}},
        {"⌘,",
         {nothing,
          [](Ui& u, StudioApp& a) {
              // The dialog opens once its job has read the set-up and the settings.
              EXPECT_TRUE(wait_for(u, [&] { return a.dialogs.settings.has_value(); }));
              a.dialogs.settings.reset();
          }}},
        {"⌘B",
         {nothing,
          [](Ui& u, StudioApp& a) {
              // Failure is the wanted outcome here: the active target is "two", whose source has
              // an instruction without its operand. The status alone is not enough, as the build
              // must also leave a diagnostic.
              EXPECT_TRUE(wait_for(u, [&] { return a.build.status() == build::BuildStatus::Failed; }))
                  << static_cast<int>(a.build.status());
              EXPECT_FALSE(a.build.diagnostics().empty());
          }}},
        {"⌘R",
         {nothing,
          [](Ui&, StudioApp& a) {
              // The builds made by these rows fail, so there is nothing to run and the notice
              // names the chord that builds. The chord's text is asked for, not written out, so it
              // follows the label the studio shows.
              EXPECT_EQ(notice_text(a), "no runnable artifact — build first (" + build::studio_chord("⌘B") + ")");
          }}},
        {"⇧⌘R",
         {nothing,
          [](Ui& u, StudioApp& a) {
              // Read straight after the press, while the wish to run is still held. The wait below
              // also asks that no build is pending, because the status may still say Failed from
              // an earlier build and would end the wait before this one began.
              EXPECT_EQ(a.after_build, AfterBuild::Run);
              EXPECT_TRUE(
                  wait_for(u, [&] { return a.build.status() == build::BuildStatus::Failed && !a.pending_build; }));
          }}},
        {"⇧⌘B",
         {[&](Ui& u, StudioApp& a) {
              // The chord acts on the file in front, so main.asm has to be the active one before
              // the press; opening it takes a job.
              a.editor.open_file_at((root / "main.asm").string(), 1, 1);
              ASSERT_TRUE(wait_for(u, [&] { return ends_with(a.editor.active_file_path(), "main.asm"); }));
          },
          [&](Ui& u, StudioApp& a) {
              // A job writes the project file; its answer says so.
              const std::string saved = "entry is now main.asm — " + menus::studio_chord("⌘B") + " builds it";
              EXPECT_TRUE(wait_for(u, [&] { return notice_text(a) == saved; })) << notice_text(a);
              // The project is read again from the disk, which proves that the file was written
              // and not just the open project changed. Index 1 is "two", the target that was
              // active.
              auto reopened = project::Project::open(root);
              ASSERT_TRUE(reopened);
              EXPECT_EQ(reopened->manifest.targets.at(1).entry, "main.asm");
          }}},
        {"⌘E",
         {nothing,
          [](Ui& u, StudioApp& a) {
              EXPECT_TRUE(wait_for(u, [&] { return ends_with(a.editor.active_file_path(), "other.asm"); }));
          }}},
        {"⇧⌘E",
         {[](Ui&, StudioApp& a) { a.sidebar_panel = SidebarPanel::Docs; },
          [](Ui&, StudioApp& a) {
              EXPECT_TRUE(a.sidebar_visible);
              EXPECT_EQ(a.sidebar_panel, SidebarPanel::Explorer);
              EXPECT_EQ(a.focus, Region::Sidebar);
          }}},
        {"⇧⌘D", {nothing, [](Ui&, StudioApp& a) { EXPECT_EQ(a.sidebar_panel, SidebarPanel::Docs); }}},
        {"⇧⌘L", {nothing, [](Ui&, StudioApp& a) { EXPECT_EQ(a.sidebar_panel, SidebarPanel::Outline); }}},
        {"⇧⌘F",
         {nothing,
          [](Ui&, StudioApp& a) {
              EXPECT_EQ(a.bottom_tab, BottomTab::Search);
              EXPECT_TRUE(a.output_visible);
          }}},
        {"⌘J",
         {[](Ui&, StudioApp& a) { a.terminal_visible = false; },
          [](Ui&, StudioApp& a) { EXPECT_TRUE(a.terminal_visible); }}},
        {"⇧⌘J",
         {[](Ui&, StudioApp& a) { a.output_visible = false; },
          [](Ui&, StudioApp& a) { EXPECT_TRUE(a.output_visible); }}},
        {"⌘1",
         {[](Ui&, StudioApp& a) { a.focus = Region::Terminal; },
          [](Ui&, StudioApp& a) { EXPECT_EQ(a.focus, Region::Editor); }}},
        {"⌘2",
         {[](Ui&, StudioApp& a) { a.focus = Region::Editor; },
          [](Ui&, StudioApp& a) { EXPECT_EQ(a.focus, Region::Terminal); }}},
        {"⌃⌘T",
         {[&](Ui&, StudioApp& a) { theme_before = a.theme.name; },
          // The theme arrives once its job has loaded it.
          [&](Ui& u, StudioApp& a) { EXPECT_TRUE(wait_for(u, [&] { return a.theme.name != theme_before; })); }}},
        {"⌃⌘R", {machine, machine_refused}},
        {"⌃⌘B", {machine, machine_refused}},
        {"⌃⌘U", {machine, machine_refused}},
        {"⌃⌘P", {machine, machine_refused}},
        {"⌃⌘C", {machine, machine_refused}},
        {"⌃⌘O", {machine, machine_refused}},
        {"⌃⌘4", {machine, machine_refused}},
        {"F2",
         {explorer_entry,
          [](Ui&, StudioApp& a) {
              // The name field is open and nothing has been renamed. Dropping it keeps the
              // following keys from being typed into it.
              EXPECT_TRUE(a.sidebar.edit);
              a.sidebar.edit.reset();
          }}},
        {"Del",
         {explorer_entry,
          [](Ui&, StudioApp& a) {
              // The chord stops at the question, and dropping the question leaves the file in
              // place for the rows that follow.
              EXPECT_TRUE(a.dialogs.confirm);
              a.dialogs.confirm.reset();
          }}},
        {"⇧⌘H", {nothing, [](Ui&, StudioApp& a) { EXPECT_TRUE(a.dialogs.shortcuts); }}},
    };

    // The registry leads: a chord added to it without a row in the table ends the test at the
    // lookup. A row whose chord has left the registry is simply not run.
    for (const auto& shortcut : shortcuts::registry()) {
        SCOPED_TRACE(std::string(shortcut.action) + " " + std::string(shortcut.chord));
        const auto row = rows.find(shortcut.chord);
        ASSERT_NE(row, rows.end()) << "no effect written down for this chord";
        row->second.before(ui, app);
        press_chord(ui, shortcut.chord, shortcut.label_kind);
        row->second.check(ui, app);
    }
    // Gives the app back to the fixture, so that app_ is filled again when the test ends.
    app_ = std::move(ui.state().app);
}

TEST_F(WindowChords, TheDividerNudgesMoveTheirDividersByAStep) {
    Ui ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    // All three parts are shown first, so that each divider is there to be moved.
    app.sidebar_visible = true;
    app.terminal_visible = true;
    app.output_visible = true;
    ui->render();
    // The bottom panel's body moves by one row of the current layout, so the expected step is read
    // from the layout and not written as a number.
    const float row = app.workbench().row_height;
    // The last three fields are the expected changes, not sizes. A zero is checked as well: a
    // nudge must leave the other two dividers where they are.
    struct Case {
        gui::NamedKey key;
        bool shift;
        float sidebar;
        int rows;
        float body;
    };
    // ⌃⌘ arrows, pressed as Ctrl+Alt (and Shift for the bottom panel); ⇧⌃⌘← and → do nothing.
    const std::vector<Case> cases{
        {gui::NamedKey::ArrowRight, false, 16, 0, 0}, {gui::NamedKey::ArrowLeft, false, -16, 0, 0},
        {gui::NamedKey::ArrowUp, false, 0, 1, 0},     {gui::NamedKey::ArrowDown, false, 0, -1, 0},
        {gui::NamedKey::ArrowUp, true, 0, 0, row},    {gui::NamedKey::ArrowDown, true, 0, 0, -row},
        {gui::NamedKey::ArrowLeft, true, 0, 0, 0},    {gui::NamedKey::ArrowRight, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key) * 2 + c.shift);
        // Each case is measured from the sizes the case before it left. Opposite nudges cancel
        // out, as 16 pixels to the right and then 16 to the left, so the sizes do not drift
        // towards a limit.
        const float sidebar = app.sidebar_width;
        const int rows = app.tool_rows;
        const float body = app.output_body_height;
        gui::Modifiers modifiers = gui::Modifiers::command_key();
        modifiers.alt = true;
        modifiers.shift = c.shift;
        press_named(ui, c.key, modifiers);
        EXPECT_FLOAT_EQ(app.sidebar_width, sidebar + c.sidebar);
        EXPECT_EQ(app.tool_rows, rows + c.rows);
        EXPECT_NEAR(app.output_body_height, body + c.body, 0.01);
    }
    // The sidebar stops at its narrowest, 220 pixels.
    for (int i = 0; i < 4; ++i)
        press_named(ui, gui::NamedKey::ArrowLeft, [] {
            gui::Modifiers m = gui::Modifiers::command_key();
            m.alt = true;
            return m;
        }());
    // Four nudges take off at most 64 pixels, so this shows the stop for a width of up to 284.
    // From 250 the widths would be 234, then 220 instead of 218, and 220 from there on.
    EXPECT_FLOAT_EQ(app.sidebar_width, 220);
    app_ = std::move(ui.state().app);
}

TEST_F(WindowChords, ChordsThatCanDoNothingSayWhy) {
    Ui ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    // A build in progress holds the target and the entry where they are.
    ASSERT_TRUE(app.build.start(*app.build_context()));
    // The registry's own rows are used, so the presses carry the right label kind. Both chords
    // must stay registered, as the pointers are followed below.
    const auto* switch_target = shortcuts::find_chord("⇧⌘T");
    const auto* use_entry = shortcuts::find_chord("⇧⌘B");
    press_chord(ui, switch_target->chord, switch_target->label_kind);
    // Read without waiting: the refusal has to come from the press itself, while the build started
    // above is still running. A wait here could let the build end and change the answer.
    EXPECT_EQ(notice_text(app), "build in progress — switch after it finishes");
    EXPECT_EQ(app.session->active, "one");
    press_chord(ui, use_entry->chord, use_entry->label_kind);
    EXPECT_EQ(notice_text(app), "build in progress — change the entry after it finishes");
    // The build must be over before the next part, or the switch would be refused for the running
    // build and not for the single target. How it ended does not matter.
    EXPECT_TRUE(wait_for(ui, [&] { return app.build.status() != build::BuildStatus::Running; }));
    // A project of one target has nothing to switch to.
    app.project->manifest.targets.resize(1);
    press_chord(ui, switch_target->chord, switch_target->label_kind);
    EXPECT_EQ(notice_text(app), "project defines only one target");
    // Having one target is no error, so the notice carries the good tone.
    EXPECT_EQ(app.notice->tone, Tone::Good);
    // Without a project both say to open one first.
    app.project.reset();
    // The session goes together with the project, so nothing is left that still names an active
    // target.
    app.session.reset();
    const std::string open_first = "open a project first (" + menus::studio_chord("⇧⌘O") + ")";
    press_chord(ui, switch_target->chord, switch_target->label_kind);
    EXPECT_EQ(notice_text(app), open_first);
    press_chord(ui, use_entry->chord, use_entry->label_kind);
    EXPECT_EQ(notice_text(app), open_first);
    app_ = std::move(ui.state().app);
}

// One entry per line, without the line ends. A newline at the end adds no empty entry: "a\nb\n"
// gives two, so the size can serve as the number of requests logged so far.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream text(read_file(file));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// A project of two targets on networked machines: a C64 Ultimate, whose stand-in on a loopback port logs every
// request, and a MEGA65 reached through a stand-in etherload that records its arguments.
class MachineChords : public StudioFixture {
  protected:
    void SetUp() override {
        home_.write("boards/tamlore-project.json", R"({"version": 1, "name": "boards", "default_target": "u64",
 "targets": [{"name": "u64", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme",
   "toolchain": "acme", "run_target": "c64-ultimate", "entry": "main.asm"},
  {"name": "m65", "machine": "mega65", "language": "45gs02-assembly", "dialect": "acme",
   "toolchain": "acme", "run_target": "mega65-etherload", "entry": "main.asm"}]})");
        home_.write("boards/main.asm", "; main\n* = $c000\n    rts\n");
        // The script writes its arguments one to a line into a file beside itself and replaces
        // that file on each run, so the file shows the last call. The line it prints stands for
        // the tool's report of a reset.
        etherload_ = home_.write("bin/etherload",
                                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n"
                                 "echo '10:00:02 INFO Reset to C64 mode'\n",
                                 true);
        peer_.emplace(log_);
        // The peer's host goes into the set-up below as the machine's address, so without one the
        // set-up would name no machine and the test stops here.
        ASSERT_FALSE(peer_->host().empty());
        // Put together from pieces because the script's path and the peer's host are known only
        // now. The defaults name a machine by its id for each kind, so "c64u" leads to "Desk" and
        // "mega65" to "Mega". It is written before the studio starts.
        home_.write("setup.json", R"({"tools": {"mega65-etherload": {"program": ")" + etherload_.string() +
                                      R"("}}, "machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" +
                                      peer_->host() + R"("}, {"id": "m", "name": "Mega", "kind": "mega65",
                                      "address": "10.0.0.7"}], "defaults": {"c64u": "u", "mega65": "m"}})");
        start((home_ / "boards").string());
        settle();
    }
    // Takes its folder from the base fixture, which is built before this member. It also stands
    // before the peer that writes to it, so it outlives the peer.
    std::filesystem::path log_ = home_ / "ultimate.log";
    std::filesystem::path etherload_;
    std::optional<build::testing::UltimatePeer> peer_;
};

// What one machine chord is tested with: a preparation, then the two things compared after the
// press, the requests logged and the notice shown.
struct MachineRow {
    std::function<void(Ui&, StudioApp&)> before;
    // The requests the C64 Ultimate receives, in order, or none for a row that does not reach it.
    std::vector<std::string> requests;
    // The notice once the machine has answered.
    std::string answered;
};

TEST_F(MachineChords, EveryMachineChordReachesTheActiveTargetsMachine) {
    Ui ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    const std::string host = peer_->host();
    const auto nothing = [](Ui&, StudioApp&) {};
    // The clean start's requests show a fixed order: pause, write, read back, and only then reset
    // and resume. The first read covers $0002 to $9FFF, which is 40960 less 2, or 40958 bytes; the
    // second covers the 4096 bytes from $C000 to $CFFF.
    const std::map<std::string_view, MachineRow> rows{
        {"⌃⌘R", {nothing, {"PUT /v1/machine:reset", "PUT /v1/machine:resume"}, "C64 Ultimate reset (" + host + ")"}},
        {"⌃⌘B", {nothing, {"PUT /v1/machine:reboot"}, "C64 Ultimate rebooted (" + host + ")"}},
        {"⌃⌘U",
         {nothing,
          {"PUT /v1/machine:menu_button"},
          "C64 Ultimate menu button pressed (" + host + ") — press it again to leave the menu"}},
        {"⌃⌘P", {nothing, {"PUT /v1/machine:pause"}, "C64 Ultimate paused (" + host + ")"}},
        {"⌃⌘C",
         {nothing,
          {"PUT /v1/machine:pause", "POST /v1/machine:writemem?address=0002", "POST /v1/machine:writemem?address=E000",
           "GET /v1/machine:readmem?address=0002&length=40958", "GET /v1/machine:readmem?address=C000&length=4096",
           "PUT /v1/machine:reset", "PUT /v1/machine:resume"},
          "C64 Ultimate clean start (" + host + "): power-on RAM written and verified, then reset"}},
        // Power Off asks first; the machine hears of it only once the user confirms.
        {"⌃⌘O",
         {nothing,
          {"PUT /v1/machine:poweroff"},
          "C64 Ultimate powered off (" + host + ") — switching it on again takes the rocker"}},
        // The MEGA65's reset runs etherload; the Ultimate hears nothing of it.
        {"⌃⌘4",
         {[](Ui& u, StudioApp& a) {
              // The switch to the MEGA65 is not undone afterwards. The rows for the C64 Ultimate
              // therefore have to come before this one in the registry, or their chords would go
              // to the wrong machine.
              const auto* next = shortcuts::find_chord("⇧⌘T");
              press_chord(u, next->chord, next->label_kind);
              ASSERT_EQ(a.session->active, "m65");
          },
          {},
          "MEGA65 reset into C64 mode — still listening; Reset → MEGA65 Mode brings it back"}},
    };

    std::size_t machine_rows = 0;
    for (const auto& shortcut : shortcuts::registry()) {
        if (shortcut.group != "Machine")
            continue;
        // Counted to be compared with the table's size at the end. The lookup finds a chord
        // without a row, and the count finds a row that no registered chord used.
        ++machine_rows;
        SCOPED_TRACE(std::string(shortcut.action) + " " + std::string(shortcut.chord));
        const auto row = rows.find(shortcut.chord);
        ASSERT_NE(row, rows.end()) << "no effect written down for this chord";
        row->second.before(ui, app);
        // Taken after the preparation and just before the press, so what the machine was sent
        // earlier does not count towards this row. The notice is dropped at the same point, since
        // switching the target may have left one.
        const std::size_t logged = lines_of(log_).size();
        app.notice.reset();
        press_chord(ui, shortcut.chord, shortcut.label_kind);
        if (shortcut.chord == "⌃⌘O") {
            // The question waits for the shared set-up, read afresh, to name the machine.
            ASSERT_TRUE(wait_for(ui, [&] { return app.dialogs.confirm.has_value(); })) << notice_text(app);
            // The question must name the machine and its address as drawn in the window, so that
            // the user can see which one is about to go off.
            EXPECT_TRUE(drawn_text(ui, "Power off C64 Ultimate (" + host + ")?"));
            EXPECT_EQ(lines_of(log_).size(), logged) << "the machine was switched off before the user confirmed";
            const auto button = drawn_text(ui, "Power Off");
            ASSERT_TRUE(button);
            ui->click(button->center());
            ui->render();
        }
        // Neither half is enough alone: nothing is running yet while the set-up is still being
        // read, and the notice should be read with the work finished. With both true, the log can
        // be compared.
        ASSERT_TRUE(wait_for(ui, [&] { return !app.machine.running() && notice_text(app) == row->second.answered; }))
            << notice_text(app);
        const auto lines = lines_of(log_);
        // Compares what was logged since the press, in order and with nothing extra. If reset has
        // logged two lines and reboot one, the next row starts at index 3. An empty list demands
        // that the Ultimate was sent nothing.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end()),
                  row->second.requests);
    }
    EXPECT_EQ(machine_rows, rows.size());
    // Three arguments, one to a line: the address belongs to "Mega", the default for its kind,
    // which shows that the active target chose the machine.
    EXPECT_EQ(read_file(etherload_.string() + ".argv"), "-i\n10.0.0.7\n-4\n");
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
