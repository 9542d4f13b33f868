// The Source Control tab and the Explorer keep up with the disk in the headless window, over a real git
// repository and a real bash: a save typed with `:w`, a `git init` typed into the terminal, the studio's
// window taking the focus back, a status read asked with ↻ and a finished build each show at once, without
// waiting for the periodic read (whose clock stands still here).

#include "app/editor_window.hpp"

#include <studio/app/source_control/source_control.hpp>

#include <term/session.hpp>

#include <fmt/format.h>

namespace studio::app::testing {
namespace {

class PanelsFollow : public EditorWindowFixture {
  public:
    std::string git(std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", "-c", "commit.gpgsign=false"});
        const auto ran = project::testing::run_program(args, root_.string());
        EXPECT_EQ(ran.status, 0) << ran.output;
        return ran.output;
    }

    void commit_everything() {
        git({"init", "-q", "-b", "main"});
        git({"add", "-A"});
        git({"commit", "-q", "-m", "First"});
    }

    // Window ▸ Source Control, then the first status read; the periodic read never comes due afterwards.
    void show_source_control() {
        const auto frozen = std::chrono::steady_clock::now();
        app_->git.set_clock([frozen] { return frozen; });
        ASSERT_TRUE(choose("Window", "Source Control"));
        ASSERT_TRUE(pump_until([&] { return app_->git.has_read() && !app_->git.busy(); })) << all_texts();
    }

    // The Explorer lists a name among its rows.
    bool explorer_lists(std::string_view name) {
        const auto* tree = app_->sidebar.explorer ? &app_->sidebar.explorer->tree : nullptr;
        if (!tree)
            return false;
        for (const auto& row : tree->rows())
            if (row.label == name)
                return shows(name);
        return false;
    }
};

TEST_F(PanelsFollow, ASaveTypedInTheEditorShowsInSourceControl) {
    ASSERT_NO_FATAL_FAILURE(open_window("  rts\n"));
    commit_everything();
    ASSERT_NO_FATAL_FAILURE(show_source_control());
    ASSERT_TRUE(shows("main — clean")) << all_texts();

    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    app_->focus = Region::Editor;
    type("A ; changed");
    named(gui::NamedKey::Escape);
    type(":w");
    named(gui::NamedKey::Enter);
    EXPECT_TRUE(pump_until([&] { return shows("main — 0 staged, 1 changed"); })) << all_texts();
    EXPECT_EQ(read_file(root_ / "main.asm"), "  rts ; changed\n");
}

TEST_F(PanelsFollow, GitInitTypedIntoTheTerminalShowsInSourceControl) {
    ASSERT_NO_FATAL_FAILURE(open_window("  rts\n"));
    ASSERT_NO_FATAL_FAILURE(show_source_control());
    ASSERT_TRUE(shows("This project is not in a git repository.")) << all_texts();

    term::SpawnOptions options;
    options.environment = term::Environment{{"HOME", home_.path().string()},
                                            {"PATH", "/usr/bin:/bin"},
                                            {"LC_ALL", "C"},
                                            {"SHELL", "/bin/bash"},
                                            {"PS1", "$ "}};
    app_->terminals.set_spawn_options(std::move(options));
    send(msg::TerminalNew{});
    const auto at_prompt = [&] {
        const auto* session = app_->terminals.active_session();
        return session && session->terminal.prompt_count > 0;
    };
    ASSERT_TRUE(pump_until(at_prompt));
    ASSERT_EQ(app_->focus, Region::Terminal);
    for (char c : std::string("git init -q -b main"))
        ui().press_key(gui::Key::character(std::string(1, c)), {}, std::string(1, c));
    ui().press_key(gui::Key::named(gui::NamedKey::Enter), {}, "\r");
    EXPECT_TRUE(pump_until([&] {
        return app_->git.root().has_value() && !app_->git.busy() && !shows("This project is not in a git repository.");
    })) << all_texts();
    EXPECT_TRUE(shows(app_->git.summary())) << all_texts();
    EXPECT_TRUE(app_->git.summary().starts_with("main (no commits yet) — ")) << app_->git.summary();
}

TEST_F(PanelsFollow, TheExplorerListsFilesMadeOutsideOnFocusAndAfterAStatusRead) {
    ASSERT_NO_FATAL_FAILURE(open_window("  rts\n"));
    commit_everything();
    ASSERT_NO_FATAL_FAILURE(show_source_control());
    ASSERT_TRUE(pump_until([&] { return explorer_lists("main.asm"); })) << all_texts();

    // Another program writes a file; the studio's window takes the focus back.
    project::testing::write_file(root_ / "outside.asm", "  nop\n");
    ui().send(gui::Event(gui::window::Event(gui::window::Focused{})));
    EXPECT_TRUE(pump_until([&] { return explorer_lists("outside.asm"); })) << all_texts();

    // Source Control's ↻ reads the status, and what it finds lists the folders again.
    project::testing::write_file(root_ / "read.asm", "  nop\n");
    ui().render();
    const auto refresh = ui().bounds_of(gui::Id("studio-git-refresh"));
    ASSERT_TRUE(refresh);
    ui().click(refresh->center());
    EXPECT_TRUE(pump_until([&] { return explorer_lists("read.asm"); })) << all_texts();
}

TEST_F(PanelsFollow, AFinishedBuildShowsItsFolderInTheExplorer) {
    // The template's own program, which acme builds.
    ASSERT_NO_FATAL_FAILURE(open_window(read_file(root_ / "main.asm")));
    commit_everything();
    ASSERT_NO_FATAL_FAILURE(show_source_control());
    ASSERT_TRUE(pump_until([&] { return explorer_lists("main.asm"); })) << all_texts();
    ASSERT_FALSE(std::filesystem::exists(root_ / "build"));
    ASSERT_FALSE(explorer_lists("build"));

    ASSERT_TRUE(choose("Build", "Build"));
    ASSERT_TRUE(pump_until([&] { return app_->build.status() != build::BuildStatus::Running; })) << all_texts();
    ASSERT_TRUE(std::filesystem::exists(root_ / "build")) << all_texts();
    EXPECT_TRUE(pump_until([&] { return explorer_lists("build"); })) << all_texts();
}

} // namespace
} // namespace studio::app::testing
