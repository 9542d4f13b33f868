// The Set Up Machine wizard driven by its messages in a headless studio: discovery, installs and checks
// answer through stand-ins (or the real acme), and what the wizard writes lands in the shared set-up file.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/pump_until.hpp"

#include <studio/app/menu_bar.hpp>

#include <studio/app/wizard/flow.hpp>
#include <studio/app/wizard/view.hpp>

#include <gui/headless.hpp>

#include <run/setup/setup_file.hpp>

#include <fmt/format.h>

namespace studio::app::testing {
namespace {

namespace wm = wizard_flow::message;
using project::testing::write_file;

// Lifts a wizard message into the studio's own Message, the type that send() and update() take.
Message wizard(wizard_flow::Message m) {
    return wizard_flow::wrap(std::move(m));
}

// Points to the studio without owning it. Copying this state into a window therefore gives a
// second view of the same studio, and whoever owns the app must outlive the window.
struct WizardState {
    StudioApp* app = nullptr;
};

class WizardFlow : public StudioFixture {
  protected:
    // start() has to come first, because the services replaced here belong to the app it sets up.
    void SetUp() override {
        start();
        auto& services = app_->setup_wizard.services;
        services.pins = [this] { return pins; };
        services.discover = [this](const discovery::Configured& configured) {
            seen_configured = configured;
            ++discoveries;
            return findings;
        };
        // Reports half of the pin's size before answering, so progress exists even for an install
        // that is then refused.
        services.install = [this](const manifest::Pin& pin, const manifest::ProgressFn& progress) {
            progress({pin.bytes / 2, manifest::Phase::Downloading});
            return install_answer(pin);
        };
        services.refresh = [] { return std::optional<std::string>("Using the built-in tool list."); };
        services.no_compiler = [](const std::string&) { return std::optional<std::string>(); };
        // Proof builds go to the test's own folder rather than the system's temporary one.
        services.proof_limits.temporary = scratch.path();
    }

    static discovery::Discovered found(std::string_view adapter, std::string_view field, const std::string& path,
                                       std::optional<std::string> version = std::nullopt) {
        return {discovery::probe_for(adapter, field), discovery::finding::Ok{std::move(version), path}};
    }
    static discovery::Discovered missing(std::string_view adapter, std::string_view field) {
        return {discovery::probe_for(adapter, field), discovery::finding::Missing{}};
    }

    manifest::Pin pin(std::string adapter, std::string field) {
        manifest::Pin p;
        p.adapter_id = std::move(adapter);
        p.field_key = std::move(field);
        p.label = "VICE";
        p.name = "VICE";
        p.version = "3.9";
        p.url = "https://vice.example/vice-3.9.tar.gz";
        p.sha256 = std::string(64, 'a');
        p.bytes = 2'000'000;
        p.folder_key = "vice";
        p.member = "bin/x64sc";
        return p;
    }

    // Needs an open wizard. Call it afresh after each message instead of keeping the reference,
    // since Finish, OpenWizard and OpenChooser can replace or remove the wizard.
    wizard_flow::Wizard& w() { return *app_->setup_wizard.wizard; }
    std::string notice() const { return app_->notice ? app_->notice->text : std::string(); }
    ::run::setup::Setup shared() { return *::run::setup::SetupFile(home_ / "setup.json").read(); }

    // Lays out and renders the present state once in a new window. It shows that the view copes
    // with that state; what the window contains is left to other checks.
    void draw() {
        app_->window_width = 1024;
        app_->window_height = 768;
        gui::Application<WizardState, Message> program;
        program.update = [](WizardState& win, Message m) { return update(*win.app, std::move(m)); };
        program.view = [](const WizardState& win) { return view(*win.app); };
        gui::Headless<WizardState, Message> ui(WizardState{app_.get()}, program, {1024, 768});
        ASSERT_EQ(ui->render().width(), 1024);
    }

    std::vector<discovery::Discovered> findings;
    std::vector<manifest::Pin> pins;
    // Succeeds by default with a path that is only recorded. The return type is spelled out so
    // that the plain string converts to the expected value.
    std::function<manifest::Installed<std::filesystem::path>(const manifest::Pin&)> install_answer =
        [](const manifest::Pin&) -> manifest::Installed<std::filesystem::path> { return "/nowhere"; };
    discovery::Configured seen_configured;
    int discoveries = 0;
    TempFolder scratch;
};

// The first ticked machine becomes the current one and the others wait in the queue. Each Finish
// takes the next from the front, and a Finish with an empty queue closes the wizard.
TEST_F(WizardFlow, AFirstStartOpensTheChooserAndWalksEveryTickedMachine) {
    ASSERT_TRUE(app_->setup_wizard.chooser);
    EXPECT_FALSE(app_->setup_wizard.chooser->reopened);
    draw();
    for (const char* id : {"c64", "mega65", "amiga"})
        send(wizard(wm::ChooserToggle{id}));
    send(wizard(wm::ChooserStart{}));
    ASSERT_TRUE(app_->setup_wizard.wizard);
    EXPECT_FALSE(app_->setup_wizard.chooser);
    EXPECT_EQ(w().machine, "c64");
    EXPECT_EQ(w().queue, (std::vector<std::string>{"mega65", "amiga"}));
    EXPECT_EQ(w().refresh_note, "Using the built-in tool list.");
    // send() carries the search through to its answer, so the plan is there as soon as it returns.
    ASSERT_TRUE(w().plan);
    draw();
    send(wizard(wm::Finish{}));
    EXPECT_EQ(w().machine, "mega65");
    EXPECT_EQ(w().queue, (std::vector<std::string>{"amiga"}));
    send(wizard(wm::Finish{}));
    EXPECT_EQ(w().machine, "amiga");
    // Draws each stage of the last machine, where the queue is already empty.
    for (auto stage : w().plan->stages()) {
        send(wizard(wm::Stage{stage}));
        draw();
    }
    EXPECT_EQ(wizard_flow::close_message(*app_).has_value(), true);
    send(wizard(wm::Finish{}));
    EXPECT_FALSE(app_->setup_wizard.wizard);
}

// Keys alone: Tab reaches the machines and the buttons, Space and Enter press them, Continue keeps the focus
// from stage to stage, and on the last stage Check the tools is the first button.
TEST_F(WizardFlow, KeysAloneTickAMachineWalkEveryStageAndCheckTheTools) {
    // Only acme is found, so the proof at the end of the walk builds the acme sample with the real
    // program.
    findings = {found("acme", "program", "/usr/bin/acme", "0.97")};
    app_->window_width = 1024;
    app_->window_height = 768;
    gui::Application<WizardState, Message> program;
    program.update = [](WizardState& win, Message m) { return update(*win.app, std::move(m)); };
    program.view = [](const WizardState& win) { return view(*win.app); };
    // draw() leaves the subscriptions out; this window runs by itself on key presses and needs
    // them.
    program.subscription = [](const WizardState& win) { return subscription(*win.app); };
    gui::Headless<WizardState, Message> ui(WizardState{app_.get()}, program, {1024, 768});
    // Renders before each key so that it meets the widgets left by the one before, and once more
    // at the end so that positions asked for afterwards are current.
    auto keys = [&](std::initializer_list<gui::NamedKey> names, bool shift = false) {
        for (const auto key : names) {
            ui->render();
            ui->press_key(gui::Key::named(key), gui::Modifiers{.shift = shift});
        }
        ui->render();
    };
    using gui::NamedKey;

    keys({NamedKey::Tab, NamedKey::Tab, NamedKey::Space}); // the projects folder's Change…, then Commodore 64
    ASSERT_TRUE(app_->setup_wizard.chooser);
    EXPECT_EQ(app_->setup_wizard.chooser->chosen(), std::vector<std::string>{"c64"});
    EXPECT_TRUE(ui->bounds_of(gui::Id("wizard-start")));
    keys({NamedKey::Tab, NamedKey::Tab, NamedKey::Tab, NamedKey::Enter}); // MEGA65, Amiga, Set up
    ASSERT_TRUE(app_->setup_wizard.wizard);
    // Here the window runs the search as a job of its own, so the plan arrives later and has to be
    // waited for.
    ASSERT_TRUE(ui->wait_until([&] { return w().plan.has_value(); }, std::chrono::seconds(30)));

    // Shift+Tab from nothing goes round to the end: Close, Search again, Continue. Continue keeps the focus
    // through every stage of the plan; on the last, where it is gone, Enter presses nothing.
    keys({NamedKey::Tab, NamedKey::Tab, NamedKey::Tab}, true);
    // Kept as a value for the loop, which compares the wizard's stage with each following entry
    // while the key presses change the wizard.
    const auto stages = w().plan->stages();
    ASSERT_EQ(stages.front(), w().stage);
    for (auto next = std::next(stages.begin()); next != stages.end(); ++next) {
        keys({NamedKey::Enter});
        EXPECT_EQ(w().stage, *next);
    }
    EXPECT_EQ(w().stage, wizard::Stage::FirstProgram);
    keys({NamedKey::Enter});
    EXPECT_EQ(w().stage, wizard::Stage::FirstProgram);
    EXPECT_FALSE(ui->bounds_of(gui::Id("wizard-continue")));
    // With Continue gone nothing holds the focus, so one Tab reaches the first button of the
    // stage.
    keys({NamedKey::Tab, NamedKey::Space});
    // The build may still be running or may already be over when the key press returns, so either
    // state is accepted before the wait.
    ASSERT_TRUE(w().proving || w().proof);
    ASSERT_TRUE(ui->wait_until([&] { return w().proof.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(std::holds_alternative<wizard::proof::Built>(w().proof->outcome));

    // Shift+Tab goes round to Close; Enter ends the walk and keeps the acme found.
    keys({NamedKey::Tab}, true);
    keys({NamedKey::Enter});
    EXPECT_FALSE(app_->setup_wizard.wizard);
    EXPECT_EQ(shared().tool("acme", "program"), "/usr/bin/acme");
}

// The chooser greets a first start and keeps the keys, but the quit chord still quits.
TEST_F(WizardFlow, TheQuitChordQuitsOverTheChooserWhileOtherChordsStayWithIt) {
    ASSERT_TRUE(app_->setup_wizard.chooser);
    // Builds a Ctrl+Shift press with both the letter and the physical key filled in, as a window
    // would report it, and wraps it as a studio event.
    const auto chord = [](const char* letter, gui::Code code) {
        gui::keyboard::KeyPressed press;
        press.key = press.modified_key = gui::Key::character(letter);
        press.physical.code = code;
        press.modifiers.control = true;
        press.modifiers.shift = true;
        return Message(msg::Event{gui::Event(gui::keyboard::Event(press))});
    };
    // A chord other than quit must neither end the studio nor close the chooser behind the user's
    // back.
    EXPECT_FALSE(sends_exit(chord("b", gui::Code::KeyB)));
    EXPECT_TRUE(app_->setup_wizard.chooser);
    EXPECT_TRUE(sends_exit(chord("q", gui::Code::KeyQ)));
}

TEST_F(WizardFlow, AnUnreadableSetupOpensNothing) {
    // The text is valid JSON, but an array where the set-up needs an object. The second start()
    // makes the studio meet this file from the beginning.
    write_file(home_ / "setup.json", "[1]");
    start();
    send(wizard(wm::OpenWizard{"c64"}));
    EXPECT_FALSE(app_->setup_wizard.wizard);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_FALSE(notice().empty());
}

// The search reads the set-up itself: a file that turned unreadable since it was last read fails the search.
TEST_F(WizardFlow, ASetupThatTurnsUnreadableFailsTheNextSearch) {
    send(wizard(wm::OpenWizard{"c64"}));
    ASSERT_TRUE(app_->setup_wizard.wizard);
    write_file(home_ / "setup.json", "[1]");
    send(wizard(wm::Reprobe{}));
    // Unlike a wizard opened over a damaged file, one that is already open stays open and marks
    // the search as failed.
    EXPECT_TRUE(w().discovery_failed);
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_NE(notice().find("cannot be read"), std::string::npos) << notice();
}

// As a user leaves it in the window: File ▸ Set Up Commodore 64… looks for the tools, and Escape closes the
// wizard, writing the one it found into the shared set-up and saying so in the status line.
TEST_F(WizardFlow, EscapeWritesTheFoundToolAndTheWindowSaysSo) {
    findings = {found("acme", "program", "/usr/bin/acme", "0.97"), missing("vice-x64sc", "program")};
    // The window takes the app over, so app_ is empty from here to the last line. Helpers that go
    // through app_, such as w() and notice(), must not be called meanwhile; shared() reads the
    // file and still works.
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_TRUE(app.setup_wizard.chooser);
    ui->press_key(gui::Key::named(gui::NamedKey::Escape)); // the first start's chooser
    ASSERT_FALSE(app.setup_wizard.chooser);
    ASSERT_TRUE(press_menu_keys(ui.driver(), menu_keys(menu_bar::studio_menus(app), "File", "Set Up Commodore 64…")));
    // The menu only starts the search. The plan must have arrived before Escape, or there would be
    // no found tool to write.
    ASSERT_TRUE(pump_until(ui, [&] { return app.setup_wizard.wizard && app.setup_wizard.wizard->plan; }));
    ui->render();
    ui->press_key(gui::Key::named(gui::NamedKey::Escape));
    // One path, because acme was found and the emulator was not.
    const std::string said = "c64: wrote 1 tool path(s) to this machine's settings";
    // Each round renders again before looking, since the text can only be found once it has been
    // drawn.
    ASSERT_TRUE(pump_until(ui, [&] {
        ui->render();
        return drawn_text(ui, said).has_value();
    })) << (app.notice ? app.notice->text : "no notice");
    EXPECT_FALSE(app.setup_wizard.wizard);
    EXPECT_EQ(shared().tool("acme", "program"), "/usr/bin/acme");
    // Hands the app back to the fixture while the window still exists, so that it is the owner
    // again at teardown.
    app_ = std::move(ui.state().app);
}

TEST_F(WizardFlow, StagesWriteFoundToolsButNeverOverwriteTheUsersOwn) {
    // The user's own petcat differs from the one the search finds, which makes an overwrite
    // visible.
    write_file(home_ / "setup.json", R"({"tools": {"petcat": {"program": "/opt/my/petcat"}}})");
    findings = {found("acme", "program", "/usr/bin/acme", "0.97"), found("petcat", "program", "/usr/bin/petcat"),
                missing("vice-x64sc", "program")};
    send(wizard(wm::OpenWizard{"c64"}));
    ASSERT_TRUE(w().plan);
    // The search is told about the one tool already configured, the petcat from the file.
    EXPECT_EQ(seen_configured.size(), 1u);
    send(wizard(wm::Stage{wizard::Stage::Emulators}));
    // Moving to another stage is what writes. Three tools were looked for, but only acme counts:
    // petcat is already set by the user and the emulator is missing.
    EXPECT_EQ(notice(), "c64: wrote 1 tool path(s) to this machine's settings");
    EXPECT_EQ(w().applied, 1u);
    EXPECT_EQ(shared().tool("acme", "program"), "/usr/bin/acme");
    EXPECT_EQ(shared().tool("petcat", "program"), "/opt/my/petcat");
    // Nothing new: no notice, nothing counted.
    app_->notice.reset();
    send(wizard(wm::Stage{wizard::Stage::Hardware}));
    EXPECT_FALSE(app_->notice);
    // The count covers the latest stage change only, so it returns to 0 instead of staying at 1.
    EXPECT_EQ(w().applied, 0u);
    auto [summary, role] = wizard_view::summary_line(w(), *w().plan);
    // acme accounts for Assembly and petcat for BASIC. The missing emulator does not keep the
    // machine from being ready to write programs.
    EXPECT_EQ(summary, "Commodore 64: ready to write Assembly and BASIC.");
    draw();
}

TEST_F(WizardFlow, AnInstallReprobesOnSuccessAndSurvivesTheWizardClosing) {
    pins = {pin("vice-x64sc", "program")};
    findings = {missing("vice-x64sc", "program")};
    send(wizard(wm::OpenWizard{"c64"}));
    send(wizard(wm::Stage{wizard::Stage::Emulators}));
    draw();
    // Taken after the wizard's own search, so that the difference counts only searches caused by
    // the install.
    int before = discoveries;
    send(wizard(wm::Install{"vice-x64sc", "program"}));
    EXPECT_FALSE(w().install);
    EXPECT_EQ(w().install_note->text, "VICE 3.9 installed.");
    EXPECT_EQ(w().install_note->tone, build::Tone::Good);
    EXPECT_EQ(discoveries, before + 1) << "a successful install looks again";
    // An installed tool is recorded as managed, apart from the paths that tool() reads.
    EXPECT_EQ(shared().managed("vice-x64sc", "program"), "/nowhere");

    install_answer = [](const manifest::Pin&) -> manifest::Installed<std::filesystem::path> {
        return std::unexpected(manifest::Refusal{manifest::refusal::Download{"offline"}});
    };
    before = discoveries;
    send(wizard(wm::Install{"vice-x64sc", "program"}));
    EXPECT_EQ(w().install_note->text, "could not download VICE 3.9: offline");
    EXPECT_EQ(discoveries, before) << "a refused install does not look again";

    // An install still running when the wizard closes reports as the studio's notice.
    auto task = update(*app_, wizard(wm::Install{"vice-x64sc", "program"}));
    ASSERT_TRUE(w().install);
    // update() returned the task instead of finishing it, and run_jobs() collects the answers
    // without delivering them. That freezes the install between its end and its report.
    auto answers = run_jobs(task);
    // Brings the progress reported by the job into the wizard's state, where the label reads it.
    wizard_flow::poll(*app_);
    ASSERT_TRUE(w().install->progress);
    EXPECT_EQ(w().install->progress->bytes, 1'000'000u);
    draw();
    // Half of 2,000,000 bytes was reported, which the label shows as 1.0 of 2.0 MB.
    EXPECT_EQ(wizard_view::fetch_label(w().install->pin, w().install), "Downloading VICE 3.9 — 1.0 of 2.0 MB");
    send(wizard(wm::OpenChooser{}));
    EXPECT_FALSE(app_->setup_wizard.wizard);
    // The install has no wizard to report to any more, so the studio itself holds it until the
    // answer comes.
    ASSERT_TRUE(app_->setup_wizard.outside_install);
    for (auto& answer : answers)
        send(std::move(answer));
    EXPECT_FALSE(app_->setup_wizard.outside_install);
    EXPECT_EQ(notice(), "could not download VICE 3.9: offline");

    send(wizard(wm::OpenWizard{"c64"}));
    send(wizard(wm::Install{"kickassembler", "jar"}));
    // The pins hold only the emulator, so this request is refused by name, even though no button
    // was pressed for it.
    EXPECT_EQ(notice(), "kickassembler.jar is not a tool this build pins");
}

// The built-in pins carry no download address: no stage of any machine offers a Download button for them, each
// such row says the tool is installed by hand and keeps its Choose button; a pin with an address is offered.
TEST_F(WizardFlow, APinWithoutAnAddressIsNeverOfferedForDownload) {
    // The service reads this member on each call, so the wizards opened below work with the real
    // built-in list.
    pins = manifest::builtin_pins();
    ASSERT_FALSE(pins.empty());
    for (const auto& p : pins)
        ASSERT_FALSE(p.downloadable()) << p.adapter_id << "." << p.field_key;
    // Nothing found on this computer: every need of every machine has a row.
    for (const char* machine : {"c64", "mega65", "amiga"})
        for (const auto& need : wizard::machine(machine)->needs)
            if (discovery::probe_for(need.adapter, need.field) != nullptr)
                findings.push_back(missing(need.adapter, need.field));
    app_->window_width = 1024;
    app_->window_height = 768;
    gui::Application<WizardState, Message> program;
    program.update = [](WizardState& win, Message m) { return update(*win.app, std::move(m)); };
    program.view = [](const WizardState& win) { return view(*win.app); };
    std::size_t rows_seen = 0;
    // Compared with rows_seen at the end. Without it, a window that drew no rows at all would pass
    // the check for absent install buttons.
    std::size_t choose_shown = 0; // rows below the fold are not laid out
    for (const char* machine : {"c64", "mega65", "amiga"}) {
        // Ends the wizard of the machine before, so that each machine starts from a fresh plan.
        if (app_->setup_wizard.wizard)
            send(wizard(wm::Finish{}));
        send(wizard(wm::OpenWizard{machine}));
        ASSERT_TRUE(app_->setup_wizard.wizard);
        ASSERT_EQ(w().machine, machine);
        ASSERT_TRUE(w().plan) << machine;
        for (auto stage : w().plan->stages()) {
            send(wizard(wm::Stage{stage}));
            // The window drawn afresh over the state the messages left.
            gui::Headless<WizardState, Message> ui(WizardState{app_.get()}, program, {1024, 768});
            ui->render();
            for (const wizard::Row* row : w().plan->stage_rows(stage)) {
                const auto id = [&](std::string_view what) {
                    return gui::Id(fmt::format("wizard-{}-{}-{}", what, row->need.adapter, row->need.field));
                };
                // No bounds means the button was not laid out. The id is built from adapter and
                // field, so it belongs to exactly this row.
                EXPECT_FALSE(ui->bounds_of(id("install")))
                    << machine << " " << row->need.adapter << "." << row->need.field;
                if (ui->bounds_of(id("choose")))
                    ++choose_shown;
                ++rows_seen;
            }
        }
    }
    EXPECT_GT(rows_seen, 5u);
    EXPECT_GT(choose_shown * 2, rows_seen) << "the rows were drawn";
    // Sends the message without a button, to show that the install itself refuses such a pin and
    // does not rely on the view hiding it.
    send(wizard(wm::Install{"kickassembler", "jar"}));
    EXPECT_FALSE(w().install);
    EXPECT_EQ(notice(), "KickAssembler 5.25 has no download address in this build — install it by hand");

    // The opposite case: the same question with an address in the pin must offer the download, so
    // the refusal above comes from the missing address.
    pins = {pin("vice-x64sc", "program")};
    findings = {missing("vice-x64sc", "program")};
    send(wizard(wm::Finish{}));
    send(wizard(wm::OpenWizard{"c64"}));
    const auto rows = w().plan->stage_rows(wizard::Stage::Emulators);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front()->download(w().installed, pins)) << "a pin with an address is offered";
}

TEST_F(WizardFlow, ConnectionValuesAreSavedToTheDefaultMachines) {
    send(wizard(wm::OpenWizard{"amiga"}));
    // The spaces around the host are dropped before saving, as the address read back below shows.
    send(wizard(wm::HostChanged{" apollo.lan "}));
    send(wizard(wm::SaveHost{}));
    EXPECT_EQ(notice(), "Apollo: Studio will deploy to apollo.lan");
    // Read back from the set-up file. No such machine had been configured, so saving the host
    // created it along with its name.
    auto apollo = shared().default_machine(::run::setup::Kind::Apollo);
    ASSERT_TRUE(apollo);
    EXPECT_EQ(apollo->name, "Apollo");
    EXPECT_EQ(apollo->address, "apollo.lan");
    // An unchanged host keeps the last outcome and says nothing.
    w().reach = wizard::reach::Answered{"a ping reply"};
    app_->notice.reset();
    send(wizard(wm::SaveHost{}));
    EXPECT_FALSE(app_->notice);
    // The outcome put in by hand survives because the saved host is the same; a repeated save does
    // not throw away a test result.
    EXPECT_TRUE(w().reach);
    // A name without a colon has no volume and is refused with the text that was typed.
    send(wizard(wm::DrawerChanged{"Sources"}));
    send(wizard(wm::SaveDrawer{}));
    EXPECT_EQ(notice(), "A deploy drawer starts with its volume, like Personal:Sources — got \"Sources\"");
    send(wizard(wm::DrawerChanged{"Work:Deploy/"}));
    send(wizard(wm::SaveDrawer{}));
    EXPECT_EQ(notice(), "Apollo: deploys go to Work:Deploy/");
    // An empty drawer is no error: it goes back to the default one, which the notice names.
    send(wizard(wm::DrawerChanged{""}));
    send(wizard(wm::SaveDrawer{}));
    EXPECT_EQ(notice(), "Apollo: deploys go to Personal:Sources (Studio's default)");
    // A host no client could use (here one ping would take for an option) is refused before any test runs.
    send(wizard(wm::HostChanged{"-c"}));
    send(wizard(wm::TestConnection{}));
    EXPECT_EQ(notice(), "“-c” is not a machine address: type a host name or an IPv4 address, optionally followed by "
                        "a colon and a port number, like 192.168.1.64 or c64u.local:8080");
    // The refused text stays out of the set-up, which still holds the address saved earlier.
    EXPECT_EQ(shared().default_machine(::run::setup::Kind::Apollo)->address, "apollo.lan");
    draw();

    send(wizard(wm::OpenWizard{"mega65"}));
    // Takes an offered address directly instead of through the host field. The part after the
    // percent sign names the network interface and must be kept.
    send(wizard(wm::UseAddress{"fe80::1%eth0"}));
    EXPECT_EQ(notice(), "MEGA65: Studio will deploy to fe80::1%eth0");
    auto mega65 = shared().default_machine(::run::setup::Kind::Mega65);
    ASSERT_TRUE(mega65);
    EXPECT_EQ(mega65->name, "machine");
    EXPECT_TRUE(w().manual_address);
    draw();
}

// The host field takes what Run, Connections and the checks can all use: a port out of range or a stray colon
// is refused with the reason and saves nothing; a host with its port is saved as typed.
TEST_F(WizardFlow, AHostNoClientCanUseIsRefusedAndNotSaved) {
    send(wizard(wm::OpenWizard{"c64"}));
    // The first text ends in a colon with no port after it. The second loses its spaces in the
    // message, and its port 0 lies just below the allowed range of 1 to 65535.
    for (const auto& [typed, reason] : std::vector<std::pair<std::string, std::string>>{
             {"127.0.0.1:", "“127.0.0.1:” is not a machine address: type a host name or an IPv4 address, optionally "
                            "followed by a colon and a port number, like 192.168.1.64 or c64u.local:8080"},
             {" c64u:0 ", "“c64u:0” names port 0, but a port number is from 1 to 65535"}}) {
        send(wizard(wm::HostChanged{typed}));
        send(wizard(wm::SaveHost{}));
        EXPECT_EQ(notice(), reason);
        EXPECT_EQ(app_->notice->tone, build::Tone::Failure);
        // No machine may appear at all, since none existed before and nothing valid was typed.
        EXPECT_FALSE(shared().default_machine(::run::setup::Kind::C64u)) << typed;
    }
    send(wizard(wm::HostChanged{"127.0.0.1:2121"}));
    send(wizard(wm::SaveHost{}));
    auto saved = shared().default_machine(::run::setup::Kind::C64u);
    ASSERT_TRUE(saved) << notice();
    EXPECT_EQ(saved->address, "127.0.0.1:2121");
}

TEST_F(WizardFlow, TheFirstProgramIsProvedWithRealAcmeAndCopiedOnce) {
    findings = {missing("acme", "program")};
    send(wizard(wm::OpenWizard{"c64"}));
    // With no tool found or configured there is nothing to build, so the user gets a hint in the
    // attention tone and no failed proof.
    send(wizard(wm::CheckTools{}));
    EXPECT_EQ(notice(), "no build tool is configured for this machine yet — nothing to prove");
    EXPECT_EQ(app_->notice->tone, Tone::Attention);

    write_file(home_ / "setup.json", R"({"tools": {"acme": {"program": "/usr/bin/acme"}}})");
    findings = {found("acme", "program", "/usr/bin/acme", "0.97")};
    // Both the file and the findings changed behind the wizard, so it has to search again before
    // the proof can use acme.
    send(wizard(wm::Reprobe{}));
    send(wizard(wm::Stage{wizard::Stage::FirstProgram}));
    send(wizard(wm::CheckTools{}));
    ASSERT_TRUE(w().proof);
    auto* built = std::get_if<wizard::proof::Built>(&w().proof->outcome);
    ASSERT_NE(built, nullptr) << std::get<wizard::proof::Failed>(w().proof->outcome).sentence;
    EXPECT_EQ(w().proof->sample, "c64-acme-hello");
    draw();

    // Keeps the copies inside the test's home instead of the user's real projects folder.
    app_->projects_dir = home_ / "projects";
    send(wizard(wm::CopySample{"c64-acme-hello"}));
    EXPECT_EQ(w().copy_note->text, "Copied to " + (home_ / "projects/c64-acme-hello").string());
    // The copy is untouched, so the second request names the same folder and makes no new one.
    send(wizard(wm::CopySample{"c64-acme-hello"}));
    EXPECT_EQ(w().copy_note->text, "Already in your projects folder: " + (home_ / "projects/c64-acme-hello").string());
    draw();
}

TEST_F(WizardFlow, ALateAnswerOfAnAbandonedJobIsDropped) {
    // Runs the first search while findings is empty and keeps its answer back. It is delivered
    // only after a newer search has finished.
    auto first = update(*app_, wizard(wm::OpenWizard{"c64"}));
    auto stale = run_jobs(first);
    findings = {found("acme", "program", "/usr/bin/acme")};
    send(wizard(wm::Reprobe{}));
    ASSERT_TRUE(w().plan);
    for (auto& answer : stale)
        send(std::move(answer));
    // The row comes from the newer search, which found acme. Accepting the late answer would have
    // replaced the plan with one made from no findings.
    EXPECT_EQ(w().plan->rows.size(), 1u);
    send(wizard(wm::ChooseLanguage{"acme"}));
    // Choosing a language leaves no proof standing, so the wizard shows no result until the tools
    // are checked.
    EXPECT_FALSE(w().proof);
}

} // namespace
} // namespace studio::app::testing
