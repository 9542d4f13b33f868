// The workbench against input far larger than a person makes: a repository with a hundred thousand
// untracked files and a tool that prints ten megabytes on one line. Each is read off the interface thread,
// kept within its bound, drawn in summary, and the studio keeps answering afterwards.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "build/support.hpp"
#include "project/child_process.hpp"

#include <studio/app/source_control/source_control.hpp>
#include <studio/app/workbench/dock_text.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t untracked_files = 100'000;

// Whether any pixel of the region has the colour, give or take rounding.
bool has_colour(const QImage& image, QRect region, core::theme::Color colour) {
    region = region.intersected(image.rect());
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.redF() - colour.r) < 0.02 && std::abs(pixel.greenF() - colour.g) < 0.02 &&
                std::abs(pixel.blueF() - colour.b) < 0.02)
                return true;
        }
    return false;
}

class HugeInput : public StudioFixture {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(make_demo_project()); }

    void git(std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        auto ran = project::testing::run_program(args, root_.string());
        ASSERT_EQ(ran.status, 0) << ran.output;
    }

    // The studio as the window runs it, drawn at 1024 × 768.
    gui::Headless<Held, Message> drawn() {
        return gui::Headless<Held, Message>(Held{std::move(app_)}, headless_application(), {1024, 768});
    }
};

TEST_F(HugeInput, AHundredThousandUntrackedFilesAreListedLazilyAndStayMarkable) {
    git({"init", "-q", "-b", "main", "."});
    // A hundred folders of a thousand empty files each.
    for (std::size_t folder = 0; folder < 100; ++folder) {
        const fs::path dir = root_ / "many" / std::to_string(folder);
        fs::create_directories(dir);
        for (std::size_t file = 0; file < untracked_files / 100; ++file) {
            const int fd = ::open((dir / ("f" + std::to_string(file))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    start(root_.string());
    settle();
    send(msg::DockTabSelected{BottomTab::SourceControl});
    ASSERT_TRUE(tick_until([&] { return !app_->git.busy() && app_->git.has_read(); }));
    const std::size_t entries = app_->git.entries().size();
    ASSERT_GE(entries, untracked_files);
    EXPECT_EQ(app_->git.last_error(), std::nullopt);

    auto ui = drawn();
    StudioApp& app = *ui.state().app;
    ASSERT_TRUE(app.output_visible);
    ASSERT_EQ(app.bottom_tab, BottomTab::SourceControl);
    const QImage first = ui->render();
    ASSERT_EQ(first.width(), 1024);
    const auto list = ui->bounds_of(gui::Id("studio-source-control-rows"));
    ASSERT_TRUE(list) << "the rows stand in a list of their own";

    // The wheel far past the end shows the last rows; the frame is drawn as before.
    ui->scroll(list->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -static_cast<float>(entries)});
    const QImage scrolled = ui->render();
    EXPECT_NE(scrolled, first) << "the list moved";

    // Every row marked at once, then none: the marks follow the whole list.
    ui.run_task(update(app, msg::GitMarksToggled{source_control::List::Changes}));
    EXPECT_EQ(app.git.marked_paths(source_control::List::Changes).size(), entries);
    (void)ui->render();
    ui.run_task(update(app, msg::GitMarksToggled{source_control::List::Changes}));
    EXPECT_TRUE(app.git.marked_paths(source_control::List::Changes).empty());

    // The studio still answers: a refresh reads the same repository again.
    ASSERT_TRUE(app.git.start(source_control::action::Refresh{}));
    ASSERT_TRUE(app.git.wait(std::chrono::seconds(60)));
    EXPECT_EQ(app.git.entries().size(), entries);
    (void)ui->render();
}

TEST_F(HugeInput, TenMegabytesOnOneLineAreKeptAndShownOnlyAsTheirTail) {
    constexpr std::size_t line = 10 * 1024 * 1024;
    const fs::path tool = home_.write("bin/acme",
                                      "#!/bin/sh\nhead -c " + std::to_string(line) +
                                          " /dev/zero | tr '\\000' x\necho ' the end' >&2\nexit 1\n",
                                      true);
    build::testing::ScopedEnv acme("ACME", tool.c_str());
    start(root_.string());
    settle();
    send(msg::Build{});
    ASSERT_TRUE(tick_until([&] {
        return !app_->pending_build && app_->build.status() != build::BuildStatus::Running &&
               app_->build.status() != build::BuildStatus::Idle;
    }));
    ASSERT_EQ(app_->build.status(), build::BuildStatus::Failed);
    const std::string& output = app_->build.output();
    EXPECT_GE(output.size(), line);
    EXPECT_LE(output.size(), build::RunLimits{}.output_cap + 1024) << "the kept output has its bound";
    EXPECT_EQ(std::count(output.begin(), output.end(), 'x'), static_cast<std::ptrdiff_t>(line));

    auto ui = drawn();
    StudioApp& app = *ui.state().app;
    EXPECT_EQ(app.bottom_tab, BottomTab::Build) << "a failed build shows its tab";
    const QImage image = ui->render();
    const auto body = ui->bounds_of(gui::Id("studio-build-output"));
    ASSERT_TRUE(body);
    // The cut line stands in the attention colour above the tail that is drawn.
    EXPECT_TRUE(has_colour(image, body->toAlignedRect(), app.theme.attention))
        << "the body says that the output was cut";

    // The window keeps answering: the dock folds and opens, and the next frame is drawn.
    ui.run_task(update(app, msg::DockToggled{}));
    EXPECT_FALSE(app.output_visible);
    (void)ui->render();
    ui.run_task(update(app, msg::DockToggled{}));
    EXPECT_TRUE(app.output_visible);
    EXPECT_EQ(ui->render().width(), 1024);
}

} // namespace
} // namespace studio::app::testing
