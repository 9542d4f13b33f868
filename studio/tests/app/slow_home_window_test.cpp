// The real program under Xvfb with the user's configuration folder on a FUSE mount that answers every call late,
// as a slow network home does: the window keeps drawing while the theme, the text size, a divider and a machine
// are changed and saved, the files get the new values once the mount answers, and quitting waits for the last
// write.

#include "app/drawn_texts.hpp"
#include "app/xvfb_studio.hpp"
#include "project/child_process.hpp"

#include <studio/app/dialogs/dialogs.hpp>

#include <core/theme/themes.hpp>
#include <gui/headless.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

// How long the mount holds every call. One call made on the window's thread shows as a frame this late.
constexpr int delay_seconds = 1;
// The failure guard of a frame after a key press, below the mount's delay; what is expected is a frame within
// 50 ms, which a loaded machine running the sanitizers may not give.
constexpr double frame_guard_ms = 900;

bool is_mount_point(const std::filesystem::path& point) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mounted_at;
        fields >> id >> parent >> device >> root >> mounted_at;
        if (mounted_at == point.string())
            return true;
    }
    return false;
}

// A folder passed through FUSE by tests/data/slow_fs.py (Debian's python3-fusepy); `slow_down` makes every
// later call wait.
class SlowMount {
  public:
    SlowMount(const std::filesystem::path& backing, const std::filesystem::path& point,
              const std::filesystem::path& log)
        : point_(point), control_(backing.parent_path() / "slow-control") {
        std::filesystem::create_directories(point);
        server_.emplace(spawn({"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/slow_fs.py", backing.string(),
                               point.string(), control_.string()},
                              {"PATH=/usr/bin:/bin", "LC_ALL=C"}, log.string()));
        mounted_ = server_->started() && eventually_true([&] { return is_mount_point(point_); });
    }
    ~SlowMount() {
        std::filesystem::remove(control_);
        server_.reset();
        if (is_mount_point(point_))
            run_program({"umount", "-l", point_.string()}, "/");
    }
    SlowMount(const SlowMount&) = delete;
    SlowMount& operator=(const SlowMount&) = delete;

    bool ok() const { return mounted_; }
    void slow_down(int seconds) { std::ofstream(control_) << seconds << "\n"; }

  private:
    std::filesystem::path point_;
    std::filesystem::path control_;
    std::optional<test_support::RunningProgram> server_;
    bool mounted_ = false;
};

// Presses keys in the window and gives the milliseconds until the pixels of `area` change (-1: not within the
// limit), as tests/data/frame_after_key.py measures them.
double frame_after(const XvfbStudio& x, const std::string& window, const QRect& area, std::vector<std::string> keys,
                   int limit_ms = 5000) {
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(TAMLORE_TEST_DATA_DIR) + "/frame_after_key.py",
                                  window,
                                  std::to_string(area.x()),
                                  std::to_string(area.y()),
                                  std::to_string(area.width()),
                                  std::to_string(area.height()),
                                  std::to_string(limit_ms)};
    argv.insert(argv.end(), keys.begin(), keys.end());
    const Ran ran = run_with_env(argv, x.display().env(), std::chrono::seconds(30));
    EXPECT_EQ(ran.status, 0) << ran.err;
    try {
        return std::stod(ran.out);
    } catch (const std::exception&) {
        return -1;
    }
}

// One value of a JSON file as Python reads it; empty when the file or the key is not there (yet).
std::string json_value(const std::filesystem::path& file, const std::string& expression) {
    auto finished = run_program(
        {"/usr/bin/python3", "-c",
         "import json,sys\ntry:\n d=json.load(open(sys.argv[1]))\n print(" + expression + ")\nexcept Exception:\n pass",
         file.string()},
        "/");
    return finished.output;
}

// Waits for a check that holds only once the slow mount has answered a save, which takes many of its calls.
bool within_minutes(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Window {
    StudioApp* app = nullptr;
};

gui::Application<Window, Message> window_app() {
    gui::Application<Window, Message> program;
    program.update = [](Window& w, Message m) { return update(*w.app, std::move(m)); };
    program.view = [](const Window& w) { return view(*w.app); };
    return program;
}

constexpr const char* setup_text =
    R"({"machines": [{"id": "m1", "name": "Desk", "kind": "c64u", "address": "c64u.lan"}]})";
constexpr const char* settings_text =
    R"({"window_width": 1024, "window_height": 768, "settings_page": "machine", "sidebar_visible": true,
        "terminal_visible": false})";

class SlowHomeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = project::Project::create_in(home_ / "demo", "demo", template_named("c64-acme"), true);
        ASSERT_TRUE(made) << made.error();
        root_ = made->root;
        std::filesystem::create_directories(backing() / "tamlore-corvana");
        std::filesystem::create_directories(backing() / "tamlore-labs");
        std::ofstream(backing() / "tamlore-corvana/config.json") << settings_text;
        std::ofstream(backing() / "tamlore-labs/config.json") << setup_text;
        // The same studio built headless gives the themes in order and where the Machine page draws its row.
        std::ofstream(home_ / "settings.json") << settings_text;
        std::ofstream(home_ / "setup.json") << setup_text;
        std::ostringstream errors;
        probe_ = construct(options_in(home_, root_.string()), errors);
        probe_->window_width = 1024;
        probe_->window_height = 768;
    }

    std::filesystem::path backing() const { return home_ / "config-backing"; }

    // Where the Machine page draws a text, found in the headless studio with the dialog open.
    std::optional<QRectF> machine_page_text(std::string_view text) {
        std::vector<Message> queue{Message(msg::OpenSettings{std::uint8_t(dialogs::Page::Machine)})};
        while (!queue.empty()) {
            Task task = update(*probe_, std::move(queue.front()));
            queue.erase(queue.begin());
            for (auto& produced : run_jobs(task))
                queue.push_back(std::move(produced));
        }
        gui::Headless<Window, Message> ui(Window{probe_.get()}, window_app(), {1024, 768});
        ui->render();
        return drawn_text(ui, text);
    }

    TempFolder home_;
    std::filesystem::path root_;
    std::unique_ptr<StudioApp> probe_;
};

TEST_F(SlowHomeWindow, TheWindowKeepsDrawingWhileSettingsAndAMachineAreSavedAndQuittingWaitsForTheLastWrite) {
    const auto save_row = machine_page_text("Save row");
    const auto name_field = machine_page_text("Desk");
    ASSERT_TRUE(save_row && name_field);
    const std::string first_theme = probe_->theme.name;
    const auto next_theme = core::theme::next_theme_name(probe_->theme_names, first_theme);
    ASSERT_TRUE(next_theme);

    SlowMount mount(backing(), home_ / ".config", home_ / "slow_fs.log");
    ASSERT_TRUE(mount.ok()) << "the FUSE folder did not mount (python3-fusepy missing? run scripts/setup.sh)";
    XvfbStudio x(home_);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({root_.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    // Started at full speed; from here on every call on the configuration folder waits.
    mount.slow_down(delay_seconds);

    // A band across the window that every step redraws: the sidebar's edge, the editor's text, the scrim of a
    // dialog, the theme's colours. Small, so that it is read back quickly.
    const QRect whole(0, 200, 1024, 8);
    std::vector<std::pair<std::string, double>> frames;
    // Keyboard Shortcuts opens and closes without touching a file: its frames show that the window still draws
    // while a save of the step before is under way.
    auto probe = [&](const std::string& after) {
        frames.emplace_back(after + ", then Keyboard Shortcuts",
                            frame_after(x, window, whole, {"Control_L", "Shift_L", "Alt_L", "h"}));
        frames.emplace_back(after + ", then Keyboard Shortcuts closed", frame_after(x, window, whole, {"Escape"}));
    };

    // The theme is loaded by a job (a user's theme would be a file in the folder), so only the probe shows.
    EXPECT_EQ(x.xdotool({"key", "ctrl+alt+t"}).status, 0);
    probe("Cycle Theme");
    frames.emplace_back("Zoom In", frame_after(x, window, whole, {"Control_L", "Shift_L", "equal"}));
    probe("Zoom In");
    frames.emplace_back("sidebar divider", frame_after(x, window, whole, {"Control_L", "Alt_L", "Right"}));
    probe("sidebar divider");

    // The files get what was asked once the mount has answered. Settings then opens with the new theme, which
    // Dismiss keeps.
    const auto settings = backing() / "tamlore-corvana/config.json";
    const auto setup = backing() / "tamlore-labs/config.json";
    EXPECT_TRUE(within_minutes([&] { return json_value(settings, "d['theme']") == *next_theme + "\n"; }))
        << read_file(settings);
    const std::string widened = json_value(settings, "round(d['sidebar_width'])");
    EXPECT_NE(widened, "") << read_file(settings);
    const auto editor_preferences = backing() / "tamlore-editor/config.json";
    EXPECT_TRUE(within_minutes([&] { return json_value(editor_preferences, "d['font_size'] > 15") == "True\n"; }))
        << read_file(editor_preferences);

    // Settings opens once its job has read both files from the slow folder.
    const QImage before = screenshot(x.display(), window, home_ / "before.png");
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+comma"}).status, 0);
    probe("Settings");
    ASSERT_TRUE(within_minutes(
        [&] { return changed_pixels(before, screenshot(x.display(), window, home_ / "settings.png")) > 1000; }));
    auto click = [&](QPointF at) {
        EXPECT_EQ(x.xdotool({"mousemove", "--window", window, std::to_string(std::lround(at.x())),
                             std::to_string(std::lround(at.y()))})
                      .status,
                  0);
        EXPECT_EQ(x.xdotool({"click", "1"}).status, 0);
    };
    click(name_field->center());
    EXPECT_EQ(x.xdotool({"key", "End"}).status, 0);
    EXPECT_EQ(x.xdotool({"type", " Room"}).status, 0);
    click(save_row->center());
    // While the row is being written, the window takes more typing at once; the draft keeps it.
    click(name_field->center());
    frames.emplace_back("Save row, then typing", frame_after(x, window, whole, {"x"}));

    EXPECT_TRUE(within_minutes([&] { return json_value(setup, "d['machines'][0]['name']") == "Desk Room\n"; }))
        << read_file(setup);

    // Escape closes Settings; one more step of the divider, then quit at once: the studio ends only once that
    // last width is in the file.
    EXPECT_EQ(x.xdotool({"key", "Escape"}).status, 0);
    frames.emplace_back("sidebar divider before quitting",
                        frame_after(x, window, whole, {"Control_L", "Alt_L", "Right"}));
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(std::chrono::seconds(180)), 0) << read_file(x.log());
    const std::string last = json_value(settings, "round(d['sidebar_width'])");
    EXPECT_NE(last, widened) << read_file(settings);
    EXPECT_EQ(json_value(settings, "d['theme']"), *next_theme + "\n");

    for (const auto& [step, ms] : frames) {
        std::cout << "frame after " << step << ": " << ms << " ms\n";
        EXPECT_GE(ms, 0) << step << ": no frame came";
        EXPECT_LT(ms, frame_guard_ms) << step;
    }
}

} // namespace
} // namespace studio::app::testing
