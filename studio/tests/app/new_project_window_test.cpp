// New Project in the real program under Xvfb, as a new user makes a first project: a fresh home, the
// chooser closed, the command's chord, a name typed, the ACME template picked from the list and Create
// pressed; then the new project builds.

#include "app/app_fixture.hpp"
#include "app/new_project_points.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"
#include "project/child_process.hpp"

#include <studio/app/settings/file/settings_file.hpp>

#include <limits>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

TEST(NewProjectWindow, ANewUserMakesAnAcmeProjectThatAcmeAssemblesAndTheStudioBuilds) {
    TempFolder home;
    const NewProjectPoints points = new_project_points(home, QSize(1024, 768));
    ASSERT_FALSE(points.acme_row.isNull());

    XDisplay x(home.path());
    ASSERT_TRUE(x.started());
    auto started = start_studio(x, home.path());
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");

    // Escape closes the chooser a fresh home opens with; the dialog opens with the keys in its Name field.
    EXPECT_EQ(x.xdotool({"key", "--delay", "100", "Escape", "ctrl+shift+alt+n"}).status, 0);
    EXPECT_EQ(x.xdotool({"type", "--delay", "30", "space-game"}).status, 0);
    auto click = [&](QPointF at) {
        return x.xdotool({"mousemove", "--window", window, std::to_string(static_cast<int>(at.x())),
                          std::to_string(static_cast<int>(at.y())), "click", "1"});
    };
    EXPECT_EQ(click(points.template_list).status, 0);
    EXPECT_EQ(click(points.acme_row).status, 0);
    EXPECT_EQ(click(points.create).status, 0);

    const auto root = home / "Documents" / "Tamlore Corvana" / "space-game";
    EXPECT_TRUE(eventually_true([&] {
        return std::filesystem::exists(root / "main.asm") && std::filesystem::exists(root / "tamlore-project.json");
    })) << read_file(home / "studio.log");
    EXPECT_NE(read_file(root / "tamlore-project.json").find("\"acme\""), std::string::npos)
        << read_file(root / "tamlore-project.json");
    auto acme = run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root.string());
    ASSERT_EQ(acme.status, 0) << acme.output;

    // The studio switches to the new project once jobs have read its files; the settings then name it. Its
    // build writes the new project's program.
    const auto settings_file = home / ".config/tamlore-corvana/config.json";
    EXPECT_TRUE(eventually_true([&] {
        auto stored = settings::load_at(settings_file);
        return stored.value.last_project &&
               std::filesystem::path(*stored.value.last_project) == std::filesystem::canonical(root);
    })) << read_file(settings_file);
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+b"}).status, 0);
    const auto prg = root / "build/main.prg";
    EXPECT_TRUE(eventually_true([&] {
        return std::filesystem::exists(prg) && read_file(prg) == read_file(root / "reference.prg");
    })) << read_file(home / "studio.log");

    // Keyboard Shortcuts covers the middle of the window until Escape; the caret's blink is all that differs
    // between the shots before and after it, once the window has settled (the entry file shown, the build's
    // result in its tab).
    const QImage before = settled_screenshot(x, window, home / "before.ppm");
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+alt+h"}).status, 0);
    EXPECT_TRUE(
        eventually_true([&] { return changed_pixels(before, screenshot(x, window, home / "open.ppm")) > 20'000; }));
    EXPECT_EQ(x.xdotool({"key", "Escape"}).status, 0);
    EXPECT_TRUE(
        eventually_true([&] { return changed_pixels(before, screenshot(x, window, home / "closed.ppm")) < 2'000; }));

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

} // namespace
} // namespace studio::app::testing
