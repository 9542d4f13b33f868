// Save and Dismiss of the Settings dialog, driven by its messages over a headless studio.

#include "dialogs/dialogs_fixture.hpp"

namespace studio::app::testing {
namespace {

using dialogs::Page;

TEST_F(DialogsFixture, DismissBringsBackTheThemeAndTheEditorsPreferences) {
    start();
    const std::string before = app_->theme.name;
    // Any theme other than the current one will do. The assertion stops the test if there is none,
    // because the iterator is dereferenced below.
    auto other = std::ranges::find_if(app_->theme_names, [&](const std::string& n) { return n != before; });
    ASSERT_NE(other, app_->theme_names.end());
    const float font = app_->editor.font_size;
    send(msg::OpenSettings{});
    send(dialog(dialogs::ThemeSelected{*other}));
    // The row is sent as its number, and 1 moves the font size by one step. The test relies only
    // on the size having changed, not on how large a step is.
    send(dialog(dialogs::EditorRow{static_cast<std::uint8_t>(dialogs::EditorRowKind::FontSize), 1}));
    EXPECT_EQ(app_->theme.name, *other);
    EXPECT_EQ(app_->editor.theme.name, *other) << "the theme previews in the editor at once";
    EXPECT_NE(app_->editor.font_size, font);

    send(dialog(dialogs::DismissSettings{}));
    EXPECT_FALSE(app_->dialogs.settings);
    EXPECT_EQ(app_->theme.name, before);
    EXPECT_EQ(app_->editor.theme.name, before);
    EXPECT_EQ(app_->editor.font_size, font);
}

// Cycle Theme asked before Settings opened, its job still loading the theme: Dismiss keeps that theme.
TEST_F(DialogsFixture, DismissKeepsAThemeAskedForBeforeTheDialogOpened) {
    start();
    const std::string before = app_->theme.name;
    auto other = std::ranges::find_if(app_->theme_names, [&](const std::string& n) { return n != before; });
    ASSERT_NE(other, app_->theme_names.end());
    // The job is held back: update returns the task without running it, so the dialog opens while
    // the old theme is still in place. If Dismiss simply restored the theme seen at opening, it
    // would undo the earlier request.
    Task loading = update(*app_, dialog(dialogs::ThemeSelected{*other}));
    send(msg::OpenSettings{});
    ASSERT_TRUE(app_->dialogs.settings);
    // Only now does the theme arrive, with the dialog already open. It must count as the theme to
    // return to, not as a preview made in the dialog.
    for (auto& answer : run_jobs(loading))
        send(std::move(answer));
    ASSERT_EQ(app_->theme.name, *other);

    send(dialog(dialogs::DismissSettings{}));
    EXPECT_EQ(app_->theme.name, *other);
    EXPECT_FALSE(app_->theme_asked);
}

TEST_F(DialogsFixture, SaveWritesTheStudioDraftsThatPythonReads) {
    start();
    send(msg::OpenSettings{});
    // The folder's name has a space, and it does not need to exist for the path to be saved.
    send(dialog(dialogs::ProjectsDirBrowsed{(home_ / "my projects").string()}));
    send(dialog(dialogs::SetCheck{false}));
    send(dialog(dialogs::SetBetas{true}));
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_FALSE(app_->dialogs.settings);
    const auto printed = python("import json,sys; d=json.load(open(sys.argv[1])); "
                                "print(d['projects_dir'], d['check_for_updates'], d['offer_betas'], sep='|')",
                                {(home_ / "settings.json").string()});
    // The two switches are set to opposite values, so a mix-up between them in the file would
    // show.
    EXPECT_EQ(printed, (home_ / "my projects").string() + "|False|True\n");
    // Save also updates the running app, so the new folder applies without a restart.
    ASSERT_TRUE(app_->projects_dir);
    EXPECT_EQ(*app_->projects_dir, home_ / "my projects");
}

TEST_F(DialogsFixture, DismissedStudioDraftsWriteNothing) {
    start();
    send(msg::OpenSettings{});
    send(dialog(dialogs::SetCheck{false}));
    send(dialog(dialogs::DismissSettings{}));
    // Both outcomes are accepted: no settings file at all, or one without the dismissed value. The
    // file is read only if it exists, since && stops at the first false operand.
    EXPECT_FALSE(std::filesystem::exists(home_ / "settings.json") &&
                 read_file(home_ / "settings.json").find("\"check_for_updates\": false") != std::string::npos);
}

// The tests compare this text byte for byte with the file after a Save, so its indentation and
// final line break are part of the check.
constexpr const char* shared_setup = R"({
  "machines": [],
  "tools": {
    "acme": {
      "program": "/usr/bin/acme"
    },
    "vice-x64sc": {
      "program": "/usr/bin/x64sc"
    }
  }
}
)";

TEST_F(DialogsFixture, AToolFieldEditedBackLeavesTheSetUpFileUntouched) {
    project::testing::write_file(home_ / "setup.json", shared_setup);
    start();
    send(msg::OpenSettings{Page::Machine});
    send(dialog(dialogs::MachineToolChanged{"acme", "program", "/opt/acme"}));
    // The value returns to the stored one apart from the blanks around it. They are trimmed before
    // the comparison, so the field no longer counts as changed and Save has nothing to write.
    send(dialog(dialogs::MachineToolChanged{"acme", "program", "  /usr/bin/acme "}));
    EXPECT_TRUE(modal().changed_tools.empty());
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_EQ(read_file(home_ / "setup.json"), shared_setup) << "byte-identical";
    EXPECT_NE(notice(), "shared tool settings saved");
}

// A native picker answers after its dialog has gone (dismissed while the picker was open): the answer
// fills nothing, reopens nothing and writes nothing. (The projects folder's answer is left out: the
// first-run chooser asks for it without a dialog and saves it at once.)
TEST_F(DialogsFixture, PickerAnswersAfterTheDialogClosedChangeNothing) {
    project::testing::write_file(home_ / "setup.json", shared_setup);
    open_project();
    const std::string project_file = read_file(root_ / "tamlore-project.json");
    // Both dialogs are opened and closed again first, so that any draft left behind by them would
    // be there for the late answers to fill.
    send(msg::OpenSettings{Page::Target});
    send(dialog(dialogs::DismissSettings{}));
    send(msg::NewProject{});
    send(dialog(dialogs::NewProjectClosed{}));
    ASSERT_FALSE(app_->dialogs.settings);
    ASSERT_FALSE(app_->dialogs.new_project);

    const std::string picked = (home_ / "picked").string();
    // One late answer for each kind of picker. The two dialogs are checked after every one, so a
    // failure points at the answer that reopened something.
    for (const dialogs::Message& late : std::vector<dialogs::Message>{
             dialogs::TargetEntryPicked{picked}, dialogs::TargetSettingBrowsed{"vice-x64sc", "program", picked},
             dialogs::MachineToolBrowsed{"acme", "program", picked}, dialogs::NewProjectLocationPicked{picked}}) {
        send(dialog(late));
        EXPECT_FALSE(app_->dialogs.settings);
        EXPECT_FALSE(app_->dialogs.new_project);
    }
    // A Save with no dialog open must write nothing either; it would bring out an answer that had
    // been kept somewhere unseen.
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_EQ(read_file(root_ / "tamlore-project.json"), project_file);
    EXPECT_EQ(read_file(home_ / "setup.json"), shared_setup);
    EXPECT_FALSE(std::filesystem::exists(home_ / "picked"));
}

TEST_F(DialogsFixture, SaveChangesOnlyTheEditedToolFields) {
    project::testing::write_file(home_ / "setup.json", shared_setup);
    start();
    send(msg::OpenSettings{Page::Machine});
    send(dialog(dialogs::MachineToolChanged{"acme", "program", "/opt/my acme"}));
    // Emptying the only field of vice-x64sc removes the tool's whole object, which the script
    // below checks with "in".
    send(dialog(dialogs::MachineToolChanged{"vice-x64sc", "program", ""}));
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_EQ(notice(), "shared tool settings saved");
    // The script prints acme before and after and whether vice-x64sc is still there. It then
    // deletes the tools from both versions and compares the rest, so the last True means nothing
    // outside them changed.
    const auto diff = python("import json,sys\n"
                             "a=json.loads(sys.argv[1]); b=json.load(open(sys.argv[2]))\n"
                             "print(a['tools']['acme'], b['tools']['acme'], 'vice-x64sc' in b['tools'])\n"
                             "del a['tools']; del b['tools']; print(a == b)",
                             {shared_setup, (home_ / "setup.json").string()});
    EXPECT_EQ(diff, "{'program': '/usr/bin/acme'} {'program': '/opt/my acme'} False\nTrue\n");
}

TEST_F(DialogsFixture, ADismissedProjectEditNeverWritesTheProjectFile) {
    open_project();
    const std::string stored = read_file(manifest_path());
    // This is a copy, not a reference: the edits below change the open project's manifest itself,
    // and the copy is what Dismiss has to bring back.
    const auto manifest = app_->project->manifest;
    send(msg::OpenSettings{Page::Project});
    send(dialog(dialogs::ProjectNameChanged{"Renamed"}));
    send(dialog(dialogs::AddTarget{}));
    // Project edits take effect in memory at once, while the file stays as it was until Save. That
    // is why Dismiss has to restore the manifest and not merely drop a draft.
    ASSERT_EQ(app_->project->manifest.targets.size(), 2u);
    send(dialog(dialogs::TargetEntryChanged{"other.asm"}));
    send(dialog(dialogs::RemoveTarget{app_->project->manifest.targets[0].name}));
    // RemoveTarget only asks; the target goes once the question is accepted. It is the original
    // target that is removed, so Dismiss must bring it back as well as drop the added one.
    send(dialog(dialogs::ConfirmAccepted{}));
    ASSERT_EQ(app_->project->manifest.targets.size(), 1u);
    send(dialog(dialogs::DismissSettings{}));
    EXPECT_EQ(read_file(manifest_path()), stored);
    EXPECT_EQ(app_->project->manifest, manifest);
    // Removing targets can also move the session's active target, so this has to return to the
    // default along with the manifest.
    EXPECT_EQ(app_->session->active, manifest.default_target);
}

TEST_F(DialogsFixture, SaveWritesTheProjectAndAFailedSaveKeepsTheDialogAndItsDrafts) {
    open_project();
    send(msg::OpenSettings{Page::Project});
    send(dialog(dialogs::ProjectNameChanged{"Space Game"}));
    // Another program rewrites the project file while the dialog is open.
    const std::string changed = read_file(manifest_path()) + "\n";
    // The extra line break leaves the JSON's meaning as it was, yet Save must still refuse: any
    // foreign change to the file counts, and overwriting it would lose the other program's work.
    project::testing::write_file(manifest_path(), changed);
    send(dialog(dialogs::SaveSettings{}));
    // An assertion rather than an expectation, because modal() on the next line needs the dialog
    // to be open.
    ASSERT_TRUE(app_->dialogs.settings) << "the drafts stay in the open dialog";
    EXPECT_EQ(modal().project_name, "Space Game");
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_EQ(read_file(manifest_path()), changed);

    send(dialog(dialogs::DismissSettings{}));
    EXPECT_EQ(app_->project->manifest.name, "demo");
}

TEST_F(DialogsFixture, SaveRefusalsLeaveTheProjectFileAsItWas) {
    struct Case {
        std::string what;
        dialogs::Message edit;
        std::string notice;
        bool stays_open;
    };
    const std::vector<Case> cases{
        {"blank entry", dialogs::TargetEntryChanged{"   "},
         "target “c64-acme” needs an entry source; nothing was saved", true},
        {"three-character disk id", dialogs::TargetDistributionIdChanged{"ZKX"},
         "Distribution disk ID must contain exactly two characters", true},
    };
    open_project();
    const std::string stored = read_file(manifest_path());
    for (const auto& c : cases) {
        // Each case gets a freshly opened dialog and dismisses it at the end, so one case's
        // invalid draft cannot cause the refusal expected of the next.
        send(msg::OpenSettings{Page::Target});
        send(dialog(c.edit));
        send(dialog(dialogs::SaveSettings{}));
        EXPECT_EQ(notice(), c.notice) << c.what;
        // The dialog stays open after a refusal, so the user can correct the entry.
        EXPECT_EQ(app_->dialogs.settings.has_value(), c.stays_open) << c.what;
        EXPECT_EQ(read_file(manifest_path()), stored) << c.what;
        send(dialog(dialogs::DismissSettings{}));
    }
}

TEST_F(DialogsFixture, OpeningOnAProjectPageWithoutAProjectShowsGeneral) {
    start();
    send(msg::OpenSettings{Page::Target});
    EXPECT_EQ(dialogs::selected_page(*app_), Page::General);
    // The arrows stop at Machine without a project.
    send(msg::OpenSettings{Page::Machine});
    gui::keyboard::KeyPressed down;
    down.key = gui::Key::named(gui::NamedKey::ArrowDown);
    // The key goes through the same event path as a real press. Machine is the last page that can
    // be reached here, so the selection neither moves on to a project page nor wraps round to the
    // first.
    send(msg::Event{gui::keyboard::Event(down)});
    EXPECT_EQ(dialogs::selected_page(*app_), Page::Machine);
}

TEST_F(DialogsFixture, EscAnswersAConfirmationBeforeClosingSettings) {
    open_project();
    send(msg::OpenSettings{Page::Project});
    // A second target is added before the removal is asked for. Esc must cancel only the question,
    // so both targets and the open dialog remain.
    send(dialog(dialogs::AddTarget{}));
    send(dialog(dialogs::RemoveTarget{"c64-acme"}));
    ASSERT_TRUE(app_->dialogs.confirm);
    gui::keyboard::KeyPressed esc;
    esc.key = gui::Key::named(gui::NamedKey::Escape);
    send(msg::Event{gui::keyboard::Event(esc)});
    EXPECT_FALSE(app_->dialogs.confirm);
    EXPECT_TRUE(app_->dialogs.settings);
    EXPECT_EQ(app_->project->manifest.targets.size(), 2u);
}

} // namespace
} // namespace studio::app::testing
