// The Target page's previews against the real build command, and its edits saved into the project file.

#include "dialogs/dialogs_fixture.hpp"

#include <studio/build/toolchain.hpp>

namespace studio::app::testing {
namespace {

using dialogs::Page;

// The preview is one line of text while the plan is a program and a list of arguments. Python's
// shlex splits the line as a POSIX shell would, so the two agree only if the preview quotes each
// argument correctly.
TEST_F(DialogsFixture, TheRunsLineSplitsIntoTheBuildPlansArguments) {
    open_project();
    send(msg::OpenSettings{Page::Target});
    send(dialog(dialogs::IncludePaths{project::include_paths::Add{}}));
    // Edits address a row by its id, so the id given to the added row is read back before the path
    // is typed.
    const auto row = modal().form->include_rows.rows.back().id;
    send(dialog(dialogs::IncludePaths{project::include_paths::Edit{row, "lib dir"}}));
    // This value and the folder above hold a space on purpose: joined without quotes, each would
    // split into two arguments.
    send(dialog(dialogs::TargetSettingChanged{"acme", "define", "DEBUG LEVEL=2"}));

    auto previews = dialogs::target_previews(*app_);
    ASSERT_TRUE(previews.command) << previews.command.error();
    ASSERT_TRUE(previews.command->starts_with("Runs: "));

    // The plan of the same form, as Save would store it.
    ASSERT_TRUE(dialogs::flush_target_form(*app_));
    // Taken after the flush, so that the plan is built from the edits and not from the target as
    // it was opened.
    auto context = app_->build_context();
    ASSERT_TRUE(context);
    auto plan = build::toolchain("acme")->plan(*context);
    ASSERT_TRUE(plan) << plan.error().text;
    std::string expected = plan->program;
    // The program and each argument stand on a line of their own, the same shape the Python script
    // prints; print adds the final line break.
    for (const auto& arg : plan->args)
        expected += "\n" + arg;
    const auto split =
        python("import shlex,sys; print('\\n'.join(shlex.split(sys.argv[1][len('Runs: '):])))", {*previews.command});
    EXPECT_EQ(split, expected + "\n");
    // Without this the comparison could pass with the include folder absent from both sides.
    EXPECT_NE(expected.find("lib dir"), std::string::npos) << expected;
}

TEST_F(DialogsFixture, TheDeployLineIsCountedAgainstItsLimit) {
    open_project();
    send(msg::OpenSettings{Page::Target});
    send(dialog(dialogs::TargetRunChanged{"fs-uae"}));
    // "main.prg" and a space leave 109 bytes for the arguments of a 118-byte line.
    send(dialog(dialogs::TargetRunArgumentsChanged{std::string(109, 'a')}));
    auto fits = dialogs::target_previews(*app_).deploy;
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_TRUE(fits->ends_with("  ·  118 / 118 bytes")) << *fits;

    // 8 bytes for main.prg, 1 for the space and 111 arguments make 120, two over the limit. The
    // 118 bytes above still pass, so the limit itself is allowed.
    send(dialog(dialogs::TargetRunArgumentsChanged{std::string(111, 'a')}));
    auto refused = dialogs::target_previews(*app_).deploy;
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.starts_with("the deploy command is 120 bytes; deployd accepts at most 118"))
        << refused.error();
}

TEST_F(DialogsFixture, PreviewsNameTheFirstRefusal) {
    open_project();
    send(msg::OpenSettings{Page::Target});
    send(dialog(dialogs::TargetDistributionFormatChanged{"d64"}));
    EXPECT_EQ(dialogs::target_previews(*app_).command.error(), "unsupported distribution format \"d64\"");
    // The format is still the refused d64, yet the sentence is now about the toolchain: the
    // adapter is looked up before the distribution is checked.
    send(dialog(dialogs::TargetToolchainChanged{"nope"}));
    EXPECT_EQ(dialogs::target_previews(*app_).command.error(), "no toolchain adapter registered for \"nope\"");
    // The id is written as a quoted string, its own quotes and line breaks escaped.
    send(dialog(dialogs::TargetToolchainChanged{"a\"b\n"}));
    EXPECT_EQ(dialogs::target_previews(*app_).command.error(), R"(no toolchain adapter registered for "a\"b\n")");
}

// The previews show the shared set-up as Save would leave it: the set-up the dialog read when it opened, with
// the page's unsaved tool drafts on top. Drawing them reads no file: what another tool writes meanwhile shows
// once the dialog is opened again.
TEST_F(DialogsFixture, PreviewsShowTheSetUpTheDialogReadUnderTheToolDrafts) {
    open_project();
    // Three programs in three folders, so the path in the preview tells which set-up it came from.
    const auto other = home_.write("other/acme", "#!/bin/sh\n", true).string();
    const auto later = home_.write("later/acme", "#!/bin/sh\n", true).string();
    const auto draft = home_.write("draft/acme", "#!/bin/sh\n", true).string();
    // Must be written before the dialog opens, since that is when the set-up is read.
    home_.write("setup.json", R"({"tools": {"acme": {"program": ")" + other + R"("}}})");
    send(msg::OpenSettings{Page::Target});
    auto command = dialogs::target_previews(*app_).command;
    ASSERT_TRUE(command) << command.error();
    EXPECT_TRUE(command->starts_with("Runs: " + other + " ")) << *command;

    // The unsaved draft wins over the program read from the file.
    send(dialog(dialogs::MachineToolChanged{"acme", "program", draft}));
    command = dialogs::target_previews(*app_).command;
    ASSERT_TRUE(command) << command.error();
    EXPECT_TRUE(command->starts_with("Runs: " + draft + " ")) << *command;

    home_.write("setup.json", R"({"tools": {"acme": {"program": ")" + later + R"("}}})");
    // Dismissing drops the draft too: the reopened dialog shows the program now in the file, not
    // the drafted one.
    send(dialog(dialogs::DismissSettings{}));
    send(msg::OpenSettings{Page::Target});
    command = dialogs::target_previews(*app_).command;
    ASSERT_TRUE(command) << command.error();
    EXPECT_TRUE(command->starts_with("Runs: " + later + " ")) << *command;
}

// Python reads the file back, so the test does not lean on the studio's own reader, which could
// share a mistake with its writer.
TEST_F(DialogsFixture, SaveWritesTheFormThatPythonReadsBack) {
    open_project();
    send(msg::OpenSettings{Page::Target});
    send(dialog(dialogs::TargetEntryChanged{"src/game.asm"}));
    send(dialog(dialogs::TargetDistributionNameChanged{"  SPACE GAME "}));
    send(dialog(dialogs::TargetDistributionIdChanged{"SG"}));
    send(dialog(dialogs::TargetCommandChanged{"acme -f cbm -o {output} {entry}"}));
    send(dialog(dialogs::TargetSettingChanged{"acme", "define", "DEBUG"}));
    // send also runs the job that Save starts, so the file is written by the time it is read
    // below.
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_EQ(notice(), "project settings saved");
    EXPECT_FALSE(app_->dialogs.settings);
    const auto read = python("import json,sys; t=json.load(open(sys.argv[1]))['targets'][0]; "
                             "print(t['entry'], t['distribution']['disk_name'], t['distribution']['disk_id'], "
                             "t['command'], t['settings']['acme']['define'], sep='|')",
                             {manifest_path().string()});
    EXPECT_EQ(read, "src/game.asm|SPACE GAME|SG|acme -f cbm -o {output} {entry}|DEBUG\n");
}

TEST_F(DialogsFixture, ChangingTheToolchainKeepsAnEditedCommand) {
    open_project();
    send(msg::OpenSettings{Page::Target});
    // The command is still the factory line at this point, so it follows the toolchain. Once
    // edited it stays through a change, until the reset puts in the factory line of the toolchain
    // chosen by then, acme.
    send(dialog(dialogs::TargetToolchainChanged{"kickassembler"}));
    EXPECT_EQ(modal().form->command, dialogs::factory_command("kickassembler"));
    send(dialog(dialogs::TargetCommandChanged{"my line"}));
    send(dialog(dialogs::TargetToolchainChanged{"acme"}));
    EXPECT_EQ(modal().form->command, "my line");
    send(dialog(dialogs::TargetCommandReset{}));
    EXPECT_EQ(modal().form->command, dialogs::factory_command("acme"));
}

TEST_F(DialogsFixture, RenamingTheActiveDefaultTargetMovesBothAndTheForm) {
    open_project();
    send(msg::OpenSettings{Page::Project});
    send(dialog(dialogs::TargetRenameStarted{"c64-acme"}));
    send(dialog(dialogs::TargetRenameInput{"c64-acme", "release"}));
    send(dialog(dialogs::TargetRenameSubmitted{}));
    // The manifest's default, the session's active target and the open form each hold the name on
    // their own, so the rename has to reach all three.
    EXPECT_EQ(app_->project->manifest.default_target, "release");
    EXPECT_EQ(app_->session->active, "release");
    EXPECT_EQ(modal().form->name, "release");
    // A rename typed and left by switching pages is dropped.
    send(dialog(dialogs::TargetRenameInput{"release", "dropped"}));
    send(dialog(dialogs::SettingsPageSelected{Page::General}));
    EXPECT_FALSE(modal().rename);
    EXPECT_EQ(app_->project->manifest.targets[0].name, "release");
}

} // namespace
} // namespace studio::app::testing
