// The Explorer with a folder of the project on a FUSE mount that stops answering, as a dead network mount
// does, in the headless window: expanding that folder shows it waiting, the window keeps drawing, another
// folder expanded meanwhile lists at once, and asking again does not send the hung folder to the read helper
// a second time.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/window_run.hpp"
#include "project/child_process.hpp"

#include <studio/app/sidebar/sidebar.hpp>

#include <gui/headless.hpp>
#include <test_support/mounts.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

// A folder passed through FUSE by tests/data/slow_fs.py (Debian's python3-fusepy); after `hang` every call on
// it waits an hour. Dropping it ends the server, which fails the waiting calls, and detaches the mount.
class HungMount {
  public:
    HungMount(const fs::path& backing, const fs::path& point)
        : point_(point), control_(backing.parent_path() / "hang-control") {
        fs::create_directories(point);
        server_.emplace(spawn({"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/slow_fs.py", backing.string(),
                               point.string(), control_.string()},
                              {"PATH=/usr/bin:/bin", "LC_ALL=C"}, (backing.parent_path() / "hang.log").string()));
        mounted_ = server_->started() && eventually_true([&] { return test_support::is_mount_point(point_); });
    }
    ~HungMount() {
        server_.reset();
        if (test_support::is_mount_point(point_))
            project::testing::run_program({"umount", "-l", point_.string()}, "/");
        fs::remove(control_);
    }
    HungMount(const HungMount&) = delete;
    HungMount& operator=(const HungMount&) = delete;

    bool ok() const { return mounted_; }
    void hang() const { test_support::write_file(control_, "3600\n"); }

  private:
    fs::path point_;
    fs::path control_;
    std::optional<test_support::RunningProgram> server_;
    bool mounted_ = false;
};

class HungFolderWindow : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        home_.write("demo/src/util.asm", "; util\n");
        home_.write("backing/inside.txt", "in\n");
        mount_.emplace(home_ / "backing", root_ / "remote");
        ASSERT_TRUE(mount_->ok()) << "no FUSE mount here (needs /dev/fuse and python3-fusepy: run scripts/setup.sh)";
        start(root_.string());
        ASSERT_TRUE(tick_until([&] {
            return app_->sidebar.explorer && row_of(root_ / "remote") && row_of(root_ / "src") && !app_->io->busy();
        }));
        app_->window_width = 1024;
        app_->window_height = 768;
        app_->sidebar_visible = true;
        app_->sidebar_panel = SidebarPanel::Explorer;
    }

    // The mount goes first: ending its server fails the calls still waiting on it, so nothing the studio
    // started stays stuck when the window goes.
    void TearDown() override {
        mount_.reset();
        ui_.reset();
    }

    std::optional<std::size_t> row_of(const fs::path& path) const {
        const auto& explorer = app_->sidebar.explorer;
        if (!explorer)
            return std::nullopt;
        for (std::size_t i = 0; i < explorer->tree.rows().size(); ++i)
            if (explorer->path_of(i) == path)
                return i;
        return std::nullopt;
    }

    std::optional<gui::Headless<Held, Message>> ui_;
    std::optional<HungMount> mount_;
};

// The Explorer's rows as text, for a failure's message.
std::string shown_rows(const StudioApp& app) {
    std::string out;
    if (app.sidebar.explorer)
        for (const auto& row : app.sidebar.explorer->tree.rows())
            out += std::string(row.depth * 2, ' ') + row.label + (row.expanded ? " (open)\n" : "\n");
    if (app.sidebar.explorer)
        for (const auto& [id, folder] : app.sidebar.explorer->reads)
            out += "reading " + folder.string() + "\n";
    if (app.sidebar.explorer)
        for (const auto& [form, phase] : app.sidebar.explorer->listings.data()->phases)
            out += "phase " + form + " " + std::to_string(static_cast<int>(phase)) + "\n";
    out += "ticks " + std::to_string(app.idle) + "\n";
    return out;
}

// Where the sidebar draws a text: other parts of the window (the source control list) may draw it too.
template <class Ui> std::optional<QRectF> in_sidebar(Ui& ui, const StudioApp& app, std::string_view text) {
    (void)ui->render();
    for (const auto& [bounds, drawn] : drawn_texts(ui))
        if (drawn == text && bounds.left() < app.sidebar_width)
            return bounds;
    return std::nullopt;
}

// Turns the studio's ticks in the window, as its timer does, until the check holds or a minute passes.
template <class Ui> bool tick_until_shown(Ui& ui, const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ui.run_task(Task::done(Message(msg::Tick{})));
        ui->wait_until(check, std::chrono::milliseconds(50));
    }
    return true;
}

// Presses the drawn label of a row, the way the user does.
template <class Ui> bool press_label(Ui& ui, const StudioApp& app, std::string_view label) {
    const auto at = in_sidebar(ui, app, label);
    if (!at)
        return false;
    ui->move_to(at->center());
    ui->press();
    ui->release();
    return true;
}

TEST_F(HungFolderWindow, AFolderThatNeverAnswersWaitsWhileTheWindowDrawsAndOtherFoldersList) {
    mount_->hang();
    auto& ui = ui_.emplace(Held{std::move(app_)}, headless_application(), QSize{1024, 768});
    StudioApp& app = *ui.state().app;
    const auto drawn = [&](std::string_view text) { return in_sidebar(ui, app, text).has_value(); };

    ASSERT_TRUE(press_label(ui, app, "remote")) << shown_rows(app);
    ASSERT_TRUE(tick_until_shown(ui, [&] { return app.sidebar.explorer->reads.size() == 1; })) << shown_rows(app);
    // The slow row comes after a second and a half of waiting, drawn by frames that go on meanwhile.
    ASSERT_TRUE(tick_until_shown(ui, [&] { return drawn("Still waiting for this folder"); })) << shown_rows(app);

    ASSERT_TRUE(press_label(ui, app, "src"));
    ASSERT_TRUE(tick_until_shown(ui, [&] { return drawn("util.asm"); }));
    EXPECT_TRUE(drawn("Still waiting for this folder"));
    EXPECT_FALSE(drawn("inside.txt"));

    // Refreshing reads every shown folder again; the hung one keeps its one read, and its next waits for that.
    const auto& explorer = *app.sidebar.explorer;
    ui.run_task(Task::done(Message(msg::ExplorerRefresh{})));
    const std::vector<fs::path> only_remote{root_ / "remote"};
    ASSERT_TRUE(tick_until_shown(ui, [&] { return explorer.queued == only_remote && explorer.reads.size() == 1; }));
    EXPECT_EQ(explorer.reads.begin()->second, root_ / "remote");
    EXPECT_TRUE(drawn("util.asm"));
    EXPECT_TRUE(drawn("Still waiting for this folder"));
}

} // namespace
} // namespace studio::app::testing
