// A new user's first hour in the real program under Xvfb on a 1600 × 1000 screen, by keys and clicks into
// the window alone: New Project makes an ACME project, the build assembles it, and in the File Manager tab
// the program goes up to a C64 Ultimate, is renamed there and comes back with the same bytes.
//
// The Ultimate is pyftpdlib as the common FTP servers answer, on port 21 of 127.0.0.1 as the real machine
// listens. Port 21 is only free to take inside a network namespace of the test's own, so the server and
// the studio run together in one (util-linux unshare); the X server is reached through its socket file.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/new_project_points.hpp"
#include "app/window_run.hpp"
#include "build/support.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <file_manager/app/app.hpp>

#include <test_support/run_program.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

using Ui = gui::Headless<Held, Message>;

// The names a pane lists, in its order.
std::vector<std::string> row_names(const ::file_manager::PaneState& pane) {
    std::vector<std::string> names;
    for (const auto& row : pane.rows())
        names.push_back(row.entry->name);
    return names;
}

// The keys that put a pane's cursor on a row: to the top, then down to it; empty when it is not listed.
std::vector<std::string> keys_to_row(const std::vector<std::string>& rows, const std::string& name) {
    const auto found = std::ranges::find(rows, name);
    if (found == rows.end())
        return {};
    std::vector<std::string> keys{"Home"};
    keys.insert(keys.end(), static_cast<std::size_t>(found - rows.begin()), "Down");
    return keys;
}

// What the user's keys and clicks aim at in the File Manager tab, found by the same studio drawn headless
// over the same project at the window's size: the menu keys, where the rows stand, and where the
// Connections card's C64 Ultimate section is.
struct FileManagerPlan {
    std::vector<std::string> open_tab;    // Window ▸ File Manager
    std::vector<std::string> connections; // Go ▸ Connections…, with the File Manager in front
    std::vector<std::string> project_rows;
    std::vector<std::string> build_rows;
    QPointF ultimate_section;
};

FileManagerPlan plan_file_manager(const TempFolder& home, const fs::path& root, QSize window) {
    FileManagerPlan plan;
    std::ostringstream errors;
    auto state = construct(options_in(home, root.string()), errors);
    state->window_width = static_cast<float>(window.width());
    state->window_height = static_cast<float>(window.height());
    state->output_visible = true; // the build showed the bottom panel in the window
    Ui ui(Held{std::move(state)}, headless_application(true), window);
    ui->render();
    auto& app = *ui.state().app;
    // The first-run chooser of a fresh home takes the keys until Escape closes it, as in the window.
    if (app.setup_wizard.chooser) {
        ui->press_key(gui::Key::named(gui::NamedKey::Escape));
        ui->render();
    }
    const auto run_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            ui->advance(std::chrono::milliseconds(50));
            ui->wait_until(done, std::chrono::milliseconds(20));
        }
        ui->render();
        return done();
    };
    const auto listed = [&](::file_manager::PaneId side) {
        return app.file_manager.app &&
               std::holds_alternative<::file_manager::ListingReady>(app.file_manager.app->pane(side).status);
    };
    // The bar's menus are the open project's once its files are read, as in the window by now.
    EXPECT_TRUE(run_until([&] { return app.has_project() && !app.editor.io_pending() && !app.io->busy(); }));
    plan.open_tab = menu_keys(menu_bar::studio_menus(app), "Window", "File Manager");
    EXPECT_TRUE(press_menu_keys(ui.driver(), plan.open_tab));
    plan.open_tab.push_back("Return");
    EXPECT_TRUE(run_until([&] { return listed(::file_manager::PaneId::Left) && file_manager_tab::active(app); }));
    if (!app.file_manager.app)
        return plan;
    plan.project_rows = row_names(app.file_manager.app->pane(::file_manager::PaneId::Left));
    for (const auto& key : keys_to_row(plan.project_rows, "build"))
        ui->press_key(key == "Home" ? gui::Key::named(gui::NamedKey::Home) : gui::Key::named(gui::NamedKey::ArrowDown));
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    EXPECT_TRUE(run_until([&] {
        return listed(::file_manager::PaneId::Left) &&
               app.file_manager.app->pane(::file_manager::PaneId::Left).location.name == "build";
    }));
    plan.build_rows = row_names(app.file_manager.app->pane(::file_manager::PaneId::Left));
    ui->press_key(gui::Key::named(gui::NamedKey::Tab));
    ui->render();
    plan.connections = menu_keys(menu_bar::studio_menus(app), "Go", "Connections…");
    EXPECT_TRUE(press_menu_keys(ui.driver(), plan.connections));
    plan.connections.push_back("Return");
    ui->render();
    const auto section = drawn_text(ui, "C64 Ultimate");
    EXPECT_TRUE(section) << "the Connections card lists the C64 Ultimate";
    if (section)
        plan.ultimate_section = section->center();
    return plan;
}

// The window's size as X has it, in physical pixels; empty when xdotool could not tell.
std::optional<QSize> window_size(const XDisplay& x, const std::string& window) {
    const std::string geometry = x.xdotool({"getwindowgeometry", window}).out;
    std::smatch size;
    if (!std::regex_search(geometry, size, std::regex("Geometry: ([0-9]+)x([0-9]+)")))
        return std::nullopt;
    return QSize(std::stoi(size[1]), std::stoi(size[2]));
}

// How to enter a network namespace of the test's own: root makes one directly (a chroot, as in a fresh build
// root, refuses the user namespace that an unprivileged user needs first).
std::vector<std::string> unshare_network() {
    if (::geteuid() == 0)
        return {"/usr/bin/unshare", "-n"};
    return {"/usr/bin/unshare", "-rn"};
}

// Whether this machine lets a test make a network namespace of its own.
bool namespaces_allowed() {
    auto command = unshare_network();
    command.push_back("/bin/true");
    return ::test_support::run_program(command, {}).success();
}

// The FTP server the studio's shell started, held by a handle on the process its recorded number named when
// it was taken (so a number used again later is never mistaken for it); killed when dropped if it still runs.
class PeerProcess {
  public:
    explicit PeerProcess(const fs::path& pid_file) {
        std::istringstream recorded(read_file(pid_file));
        pid_t pid = 0;
        if (recorded >> pid && pid > 0)
            process_ = core::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() {
        if (process_)
            ::syscall(SYS_pidfd_send_signal, process_.get(), SIGKILL, nullptr, 0);
    }

    bool found() const { return static_cast<bool>(process_); }
    // Whether the server has ended by the limit, woken by its end.
    bool ends_within(std::chrono::milliseconds limit) const {
        if (!process_)
            return false;
        pollfd ended{.fd = process_.get(), .events = POLLIN, .revents = 0};
        return ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
    }

  private:
    core::UniqueFd process_;
};

// At each interface scale a 1600 × 1000 screen may be driven at: the window fits the screen, and the same
// keys and clicks, aimed in logical pixels, carry the program up and back.
class FirstHour : public ::testing::TestWithParam<double> {};

TEST_P(FirstHour, ANewProjectsProgramGoesUpToTheUltimateIsRenamedThereAndComesBackTheSame) {
    // The tests run with the rights to mount and so to make namespaces: a refusal is a broken set-up.
    ASSERT_TRUE(namespaces_allowed()) << "this machine refuses the test a network namespace of its own (unshare)";
    const double scale = GetParam();
    TempFolder home;
    const build::testing::ScopedEnv home_env("HOME", home.path().c_str());
    const fs::path ftp_root = home / "ftp" / "root";
    fs::create_directories(ftp_root);

    XDisplay x(home.path(), {fmt::format("QT_SCALE_FACTOR={}", scale), "FTP_DEVICE_PORT=21"}, "1600x1000x24");
    ASSERT_TRUE(x.started());
    // The server reads its input until the studio, which holds the only other end, is gone: the server itself
    // keeps no writer of it (7>&-), or it would serve on, orphaned, after the studio quit.
    const std::string script = "ip link set lo up || exit 97\n"
                               "mkfifo \"$4\" && exec 7<>\"$4\"\n"
                               "python3 \"$2\" \"$3\" stock <\"$4\" 7>&- >\"$5\" &\n"
                               "echo $! >\"$6\"\n"
                               "exec env \"$7\" \"$1\"\n";
    const fs::path peer_pid = home / "ftp" / "server.pid";
    auto command = unshare_network();
    command.insert(command.end(),
                   {"/bin/sh", "-c", script, "sh", TAMLORE_CORVANA_EXE,
                    std::string(TAMLORE_SOURCE_DIR) + "/file-manager/tests/data/ftp_device.py", ftp_root.string(),
                    (home / "ftp" / "input").string(), (home / "ftp" / "port").string(), peer_pid.string(),
                    // The studio alone gets the blocking guard preloaded, not the peer or the commands before it.
                    blocking_guard_preload()});
    auto studio = spawn(command, x.env(), (home / "studio.log").string());
    ASSERT_TRUE(studio.started()) << studio.start_error();
    const std::string window = x.find_window("Tamlore Corvana");
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");
    x.xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(eventually_true([&] { return read_file(home / "ftp" / "port").find('\n') != std::string::npos; }))
        << read_file(home / "studio.log");
    EXPECT_EQ(read_file(home / "ftp" / "port"), "21\n");
    // Ended by the test even when the studio is gone before the test's end.
    const PeerProcess server(peer_pid);
    ASSERT_TRUE(server.found()) << read_file(peer_pid);

    const auto physical = window_size(x, window);
    ASSERT_TRUE(physical);
    EXPECT_LE(physical->width(), 1600);
    EXPECT_LE(physical->height(), 1000);
    const QSize logical(static_cast<int>(physical->width() / scale), static_cast<int>(physical->height() / scale));
    const auto click = [&](QPointF at) {
        return x.xdotool({"mousemove", "--window", window, std::to_string(static_cast<int>(at.x() * scale)),
                          std::to_string(static_cast<int>(at.y() * scale)), "click", "1"})
                   .status == 0;
    };
    TempFolder shots;
    // Each step waits until the window holds still, so the next keys meet what they aim at.
    QImage shown; // the window as the last step left it
    const auto press = [&](std::vector<std::string> keys) {
        keys.insert(keys.begin(), {"key", "--delay", "60"});
        if (x.xdotool(keys).status != 0)
            return false;
        shown = settled_screenshot(x, window, shots / "shot.ppm");
        return !shown.isNull();
    };
    // A key that asks a question: the window first shows it (a change beyond the caret's blink), so a window
    // slow to take the key on a loaded machine is not taken for one that holds still, and the answer that
    // follows meets the question.
    const auto press_for_question = [&](const std::string& key) {
        const QImage before = shown;
        if (x.xdotool({"key", key}).status != 0 || !eventually_true_unpaced([&] {
                return changed_pixels(before, screenshot(x, window, shots / "shot.ppm")) >= 2'000;
            }))
            return false;
        shown = settled_screenshot(x, window, shots / "shot.ppm");
        return !shown.isNull();
    };
    const auto type = [&](const std::string& text) { return x.xdotool({"type", "--delay", "40", text}).status == 0; };

    // New Project: Escape closes the chooser a fresh home opens with, the chord opens the dialog with the keys
    // in its Name field.
    const NewProjectPoints points = new_project_points(home, logical);
    ASSERT_FALSE(points.acme_row.isNull());
    ASSERT_TRUE(press({"Escape", "ctrl+shift+alt+n"}));
    ASSERT_TRUE(type("space-game"));
    ASSERT_TRUE(click(points.template_list));
    ASSERT_TRUE(click(points.acme_row));
    ASSERT_TRUE(click(points.create));
    const fs::path root = home / "Documents" / "Tamlore Corvana" / "space-game";
    ASSERT_TRUE(eventually_true([&] { return fs::exists(root / "tamlore-project.json"); }))
        << read_file(home / "studio.log");
    // The studio switches to the new project once jobs have read its files; the settings then name it.
    const fs::path settings_file = home / ".config/tamlore-corvana/config.json";
    ASSERT_TRUE(eventually_true([&] {
        auto stored = settings::load_at(settings_file);
        return stored.value.last_project && fs::path(*stored.value.last_project) == fs::canonical(root);
    })) << read_file(settings_file);

    // The build.
    ASSERT_TRUE(press({"ctrl+shift+b"}));
    const fs::path program = root / "build" / "main.prg";
    ASSERT_TRUE(eventually_true([&] { return fs::exists(program) && fs::file_size(program) > 2; }))
        << read_file(home / "studio.log");
    const std::string bytes = read_file(program);

    // The File Manager tab: the project on the left, the build folder entered.
    const FileManagerPlan plan = plan_file_manager(home, root, logical);
    ASSERT_FALSE(plan.open_tab.empty());
    ASSERT_TRUE(press(plan.open_tab)) << read_file(home / "studio.log");
    auto to_build = keys_to_row(plan.project_rows, "build");
    ASSERT_FALSE(to_build.empty()) << ::testing::PrintToString(plan.project_rows);
    to_build.push_back("Return");
    ASSERT_TRUE(press(to_build));

    // The right pane connects to the Ultimate from the Connections card, which remembers the machine.
    ASSERT_FALSE(plan.connections.empty());
    auto to_connections = plan.connections;
    to_connections.insert(to_connections.begin(), "Tab");
    ASSERT_TRUE(press(to_connections));
    ASSERT_TRUE(click(plan.ultimate_section));
    ASSERT_TRUE(press({"Tab"}));
    ASSERT_TRUE(type("127.0.0.1"));
    ASSERT_TRUE(press({"Return"}));
    ASSERT_TRUE(eventually_true([&] {
        return read_file(home / "ftp" / "commands.log").find("MLSD") != std::string::npos;
    })) << read_file(home / "ftp" / "commands.log")
        << read_file(home / "studio.log");
    // The listing the server just sent reaches the pane before the next keys, which would otherwise meet a pane
    // still connecting on a loaded machine.
    shown = settled_screenshot(x, window, shots / "shot.ppm");
    ASSERT_FALSE(shown.isNull());

    // Up: F5 from the build folder and Enter to the question.
    auto to_program = keys_to_row(plan.build_rows, "main.prg");
    ASSERT_FALSE(to_program.empty()) << ::testing::PrintToString(plan.build_rows);
    to_program.insert(to_program.begin(), "Tab");
    ASSERT_TRUE(press(to_program));
    ASSERT_TRUE(press_for_question("F5"));
    ASSERT_TRUE(press({"Return"}));
    ASSERT_TRUE(eventually_true([&] { return read_file(ftp_root / "main.prg") == bytes; }))
        << read_file(home / "ftp" / "commands.log") << read_file(home / "studio.log");

    // Renamed on the Ultimate: F2, the new name over the old, Enter.
    ASSERT_TRUE(press({"Tab", "Home", "F2"}));
    ASSERT_TRUE(type("game.prg"));
    ASSERT_TRUE(press({"Return"}));
    ASSERT_TRUE(eventually_true([&] {
        return fs::exists(ftp_root / "game.prg") && !fs::exists(ftp_root / "main.prg");
    })) << read_file(home / "ftp" / "commands.log")
        << read_file(home / "studio.log");

    // Away to the program's source and back by the tab chords: the Ultimate's pane, which no folder watch
    // follows, lists its folder again as the tab comes to the front.
    const auto listings = [&] {
        const std::string log = read_file(home / "ftp" / "commands.log");
        std::size_t count = 0;
        for (auto at = log.find("MLSD"); at != std::string::npos; at = log.find("MLSD", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(press({"ctrl+Tab"}));
    const std::size_t before = listings();
    ASSERT_TRUE(press({"ctrl+Tab"}));
    EXPECT_TRUE(eventually_true([&] { return listings() > before; })) << read_file(home / "ftp" / "commands.log");

    // Down again into the build folder, byte for byte.
    ASSERT_TRUE(press({"Home"}));
    ASSERT_TRUE(press_for_question("F5"));
    ASSERT_TRUE(press({"Return"}));
    EXPECT_TRUE(eventually_true([&] { return read_file(root / "build" / "game.prg") == bytes; }))
        << read_file(home / "ftp" / "commands.log") << read_file(home / "studio.log");

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(studio, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    EXPECT_TRUE(server.ends_within(std::chrono::seconds(30))) << "the server ends once the studio is gone";
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, FirstHour, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return fmt::format("Scale{}", static_cast<int>(info.param * 10));
                         });

} // namespace
} // namespace studio::app::testing
