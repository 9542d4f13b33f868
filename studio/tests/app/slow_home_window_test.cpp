// The real program under Xvfb with the user's configuration folder on a FUSE mount that answers every call three
// seconds late, as a slow network home does: the window keeps drawing while the theme, the text size, a divider
// and a machine are changed and saved and another project is opened, the files get the new values once the mount
// answers, and quitting waits for the last write. Every frame is measured from the key press and comes while a
// call on the mount is still pending, far sooner than the mount answers one; no call on the mount comes from the
// window's thread, and the program reports any call that waits made in its update or view. The frame times are
// printed against the 50 ms a frame should take; that target is measured in a Release build, not here.
//
// The mount's calls come one after the other for each job (a save of the settings is about twenty), so the steps
// are shared between two cases that run side by side, each with its own mount, and within a case a step does not
// wait for the one before to reach the disk.

#include "app/drawn_texts.hpp"
#include "app/menu_keys.hpp"
#include "app/xvfb_studio.hpp"
#include "project/child_process.hpp"

#include <test_support/mounts.hpp>

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/menu_bar.hpp>

#include <core/theme/themes.hpp>
#include <gui/headless.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <sys/stat.h>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

// How long the mount holds every call: a call made on the window's thread would hold the next frame this long.
constexpr int delay_seconds = 3;
// What a frame should take on a quiet machine: printed beside each frame, measured in a Release build.
constexpr double frame_target_ms = 50;

// One call the mount held: when it came and when it was answered (seconds on the monotonic clock; no answer
// yet: infinity), what it was and on which path, and the thread that made it (0: the kernel's own, such as the
// release of a closed file).
struct HeldCall {
    double called = 0;
    double answered = 0;
    std::string what;
    long thread = 0;
};

// The thread in a call's line of slow_fs.py: "OPERATION PATH by TID of PID NAME".
long thread_of(const std::string& what) {
    const auto by = what.rfind(" by ");
    if (by == std::string::npos)
        return 0;
    return std::strtol(what.c_str() + by + 4, nullptr, 10);
}

// A folder passed through FUSE by tests/data/slow_fs.py (Debian's python3-fusepy); `slow_down` makes every
// later call wait, and each call held is listed in `calls`.
class SlowMount {
  public:
    SlowMount(const std::filesystem::path& backing, const std::filesystem::path& point,
              const std::filesystem::path& log)
        : point_(point), control_(backing.parent_path() / "slow-control"),
          calls_(backing.parent_path() / "slow-calls") {
        std::filesystem::create_directories(point);
        server_.emplace(spawn({"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/slow_fs.py", backing.string(),
                               point.string(), control_.string(), calls_.string()},
                              {"PATH=/usr/bin:/bin", "LC_ALL=C"}, log.string()));
        mounted_ = server_->started() && eventually_true([&] { return test_support::is_mount_point(point_); });
    }
    ~SlowMount() {
        std::filesystem::remove(control_);
        server_.reset();
        if (test_support::is_mount_point(point_))
            run_program({"umount", "-l", point_.string()}, "/");
    }
    SlowMount(const SlowMount&) = delete;
    SlowMount& operator=(const SlowMount&) = delete;

    bool ok() const { return mounted_; }
    void slow_down(int seconds) { std::ofstream(control_) << seconds << "\n"; }

    // The calls held so far, each once: an answered call replaces its line of arrival.
    std::vector<HeldCall> calls() const {
        std::map<std::pair<std::string, std::string>, HeldCall> by_arrival;
        std::ifstream in(calls_);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string called, answered, what;
            fields >> called >> answered;
            std::getline(fields, what);
            HeldCall call{std::stod(called),
                          answered == "-" ? std::numeric_limits<double>::infinity() : std::stod(answered), what,
                          thread_of(what)};
            auto [at, fresh] = by_arrival.try_emplace({called, what}, call);
            if (!fresh && answered != "-")
                at->second = call;
        }
        std::vector<HeldCall> out;
        for (auto& [key, call] : by_arrival)
            out.push_back(std::move(call));
        return out;
    }

    // Whether the studio made the call `what` (" OPERATION PATH") after `moment` and has had its answer.
    bool answered_since(const std::string& what, double moment) const {
        return std::ranges::any_of(calls(), [&](const HeldCall& call) {
            return call.thread != 0 && call.called > moment && !std::isinf(call.answered) &&
                   call.what.starts_with(what + " ");
        });
    }

    // Whether the studio's last write below `folder` has ended: a file there is written whole to a temporary,
    // renamed over the old one and the folder synced, and closing the folder after the sync is the write's last
    // call. None of the studio's calls below it may still wait (the kernel's own, such as the release of a closed
    // file, do not count).
    bool write_ended_below(const std::string& folder) const {
        double renamed = std::numeric_limits<double>::infinity();
        bool closed = false;
        for (const HeldCall& call : calls()) {
            if (call.thread == 0 || call.what.find(" " + folder) == std::string::npos)
                continue;
            if (std::isinf(call.answered))
                return false;
            if (call.what.starts_with(" rename " + folder + "/"))
                renamed = call.answered;
        }
        for (const HeldCall& call : calls())
            if (call.thread != 0 && call.what.starts_with(" releasedir " + folder + " ") && call.called > renamed)
                closed = true;
        return closed;
    }

  private:
    std::filesystem::path point_;
    std::filesystem::path control_;
    std::filesystem::path calls_;
    std::optional<test_support::RunningProgram> server_;
    bool mounted_ = false;
};

// What frame_after_key.py measured: the milliseconds from the press to the first look that found the area
// changed (-1: none within the limit), and both moments on the monotonic clock.
struct Frame {
    double ms = -1;
    double pressed = 0;
    double shown = -1;
};

// The moments the studio put its frames on the screen (TAMLORE_REPORT_FRAMES), in order.
std::vector<double> frames_drawn(const std::filesystem::path& log) {
    std::vector<double> moments;
    std::istringstream lines(read_file(log));
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("frame "))
            moments.push_back(std::stod(line.substr(6)));
    return moments;
}

// The milliseconds from the press to the frame that showed it: the last frame the studio drew before the
// change was seen, so the time the script took to look (long on a loaded machine) does not count, and a
// frame drawn for something else before the press's own one cannot make it look sooner. The studio notes a
// frame once it has sent it to the X server, and a loaded machine may let the script see it first: then the
// first frame noted after the press showed it. -1 when none came.
double frame_ms(const Frame& frame, const std::vector<double>& drawn) {
    if (frame.shown < 0)
        return -1;
    const auto after = std::ranges::upper_bound(drawn, frame.shown);
    if (after != drawn.begin() && *std::prev(after) > frame.pressed)
        return (*std::prev(after) - frame.pressed) * 1000;
    if (after == drawn.end())
        return -1;
    return (*after - frame.pressed) * 1000;
}

// Presses keys in the window and measures the frame they bring, as tests/data/frame_after_key.py does.
Frame frame_after(const XvfbStudio& x, const std::string& window, const QRect& area, std::vector<std::string> keys,
                  int limit_ms = 10000) {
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
    Frame frame;
    std::istringstream(ran.out) >> frame.ms >> frame.pressed >> frame.shown;
    return frame;
}

// What the window shows, as window_run.hpp's screenshot takes it, but with ImageMagick's home elsewhere: it
// looks for its configuration below the home's .config on every shot, which would wait on the mount.
QImage shot_past_the_mount(const XDisplay& x, const std::string& window, const std::filesystem::path& file) {
    std::vector<std::string> env = x.env();
    for (auto& variable : env)
        if (variable.starts_with("HOME="))
            variable = "HOME=" + file.parent_path().string() + "/screenshot-home";
    if (run_with_env(import_window(window, file), env, std::chrono::seconds(20)).status != 0)
        return QImage();
    return read_shot(file);
}

// Which file a path names now and what it holds as far as the folder tells: a file written again or another
// renamed over it has a new stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long seconds = 0;
    long nanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
    struct stat seen {};
    if (::stat(file.c_str(), &seen) != 0)
        return std::nullopt;
    return FileStamp{seen.st_dev, seen.st_ino, seen.st_size, seen.st_mtim.tv_sec, seen.st_mtim.tv_nsec};
}

// One value of a JSON file as Python reads it; empty when the file or the key is not there (yet). Python is
// asked again only once the file has changed: a wait on a value looks at it on every change below the home, and
// starting Python for each look took most of the processor time of these tests.
std::string json_value(const std::filesystem::path& file, const std::string& expression) {
    static std::map<std::pair<std::string, std::string>, std::pair<FileStamp, std::string>> known;
    const auto stamp = stamp_of(file);
    if (!stamp)
        return {};
    const auto key = std::pair(file.string(), expression);
    if (const auto found = known.find(key); found != known.end() && found->second.first == *stamp)
        return found->second.second;
    auto finished = run_program(
        {"/usr/bin/python3", "-c",
         "import json,sys\ntry:\n d=json.load(open(sys.argv[1]))\n print(" + expression + ")\nexcept Exception:\n pass",
         file.string()},
        "/");
    // Stamped as the file was before Python read it: a change in between is asked about on the next look.
    known[key] = {*stamp, finished.output};
    return finished.output;
}

// Waits for a check that holds only once the slow mount has answered a save, which takes many of its calls.
bool within_minutes(const std::function<bool()>& check) {
    return eventually_true(check, std::chrono::minutes(3));
}

struct HomeState {
    StudioApp* app = nullptr;
};

gui::Application<HomeState, Message> home_window_app() {
    gui::Application<HomeState, Message> program;
    program.update = [](HomeState& w, Message m) { return update(*w.app, std::move(m)); };
    program.view = [](const HomeState& w) { return view(*w.app); };
    return program;
}

constexpr const char* setup_text =
    R"({"machines": [{"id": "m1", "name": "Desk", "kind": "c64u", "address": "c64u.lan"}]})";

// The settings the studio starts with: a second project among the recent ones, for Open Recent Project.
std::string settings_text(const std::filesystem::path& other) {
    return R"({"window_width": 1024, "window_height": 768, "settings_page": "machine", "sidebar_visible": true,
        "terminal_visible": false, "recent_projects": [")" +
           other.string() + R"("]})";
}

class SlowHomeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = project::Project::create_in(home_ / "demo", "demo", template_named("c64-acme"), true);
        ASSERT_TRUE(made) << made.error();
        root_ = made->root;
        auto other = project::Project::create_in(home_ / "other", "other", template_named("c64-acme"), true);
        ASSERT_TRUE(other) << other.error();
        other_ = other->root;
        std::filesystem::create_directories(backing() / "tamlore-corvana");
        std::filesystem::create_directories(backing() / "tamlore-labs");
        std::ofstream(backing() / "tamlore-corvana/config.json") << settings_text(other_);
        std::ofstream(backing() / "tamlore-labs/config.json") << setup_text;
        // The same studio built headless gives the themes in order and where the window draws what is pressed.
        std::ofstream(home_ / "settings.json") << settings_text(other_);
        std::ofstream(home_ / "setup.json") << setup_text;
        std::ostringstream errors;
        probe_ = construct(options_in(home_, root_.string()), errors);
        probe_->window_width = 1024;
        probe_->window_height = 768;
    }

    std::filesystem::path backing() const { return home_ / "config-backing"; }
    std::filesystem::path settings_file() const { return backing() / "tamlore-corvana/config.json"; }
    std::filesystem::path setup_file() const { return backing() / "tamlore-labs/config.json"; }
    std::filesystem::path editor_preferences() const { return backing() / "tamlore-editor/config.json"; }

    // Runs a message and what its jobs answer in the headless studio.
    void settle(Message message) {
        std::vector<Message> queue{std::move(message)};
        while (!queue.empty()) {
            Task task = update(*probe_, std::move(queue.front()));
            queue.erase(queue.begin());
            for (auto& produced : run_jobs(task))
                queue.push_back(std::move(produced));
        }
    }

    // Where the headless studio draws a text, with a dialog open or not.
    std::optional<QRectF> text_drawn(const std::function<bool(const std::string&)>& wanted) {
        gui::Headless<HomeState, Message> ui(HomeState{probe_.get()}, home_window_app(), {1024, 768});
        ui->render();
        std::optional<QRectF> found;
        for (const auto& [bounds, text] : drawn_texts(ui))
            if (wanted(text))
                found = bounds;
        return found;
    }

    // Where the Machine page draws a text, found in the headless studio with the dialog open.
    std::optional<QRectF> machine_page_text(std::string_view text) {
        settle(Message(msg::OpenSettings{dialogs::Page::Machine}));
        auto found = text_drawn([&](const std::string& drawn) { return drawn == text; });
        probe_->dialogs.settings.reset();
        return found;
    }

    // The keys that reach File ▸ Open Recent Project…, once a job has found the other project openable.
    std::vector<std::string> open_recent_keys() {
        settle(Message(msg::Noop{}));
        // The window has read main.asm by then, and its File menu offers Reload from Disk: the probe reads it too,
        // so that its menu has the same rows enabled.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((probe_->editor.io_pending() || probe_->io->busy()) && std::chrono::steady_clock::now() < deadline) {
            settle(Message(msg::Tick{}));
            std::this_thread::yield();
        }
        // The menus offer the row enabled while the bar is open.
        probe_->menu_bar = ui::menu::bar_state::Open{0, std::nullopt};
        auto keys = menu_keys(menu_bar::studio_menus(*probe_), "File", "Open Recent Project…");
        probe_->menu_bar = ui::menu::bar_state::Closed{};
        return keys;
    }

    // The sidebar's width after `steps` presses of Control+Alt+Right, as the headless studio takes them.
    long sidebar_after_steps(int steps) {
        const float before = probe_->sidebar_width;
        for (int i = 0; i < steps; ++i)
            settle(Message(msg::DividerNudged{geometry::Divider::Sidebar, 1}));
        const long width = std::lround(probe_->sidebar_width);
        probe_->sidebar_width = before;
        return width;
    }

    // Mounts the slow folder over the home's .config and starts the studio with the demo project; from its first
    // frame on, every call on the folder waits.
    void start() {
        mount_.emplace(backing(), home_ / ".config", home_ / "slow_fs.log");
        ASSERT_TRUE(mount_->ok()) << "the FUSE folder did not mount (python3-fusepy missing? run scripts/setup.sh)";
        // The studio reports every call that waits made in its update or view (see test-support's guard); run
        // with TAMLORE_BLOCKING_GUARD=thread to hear of every call of the window's thread, and it reports those
        // instead.
        const char* guard = std::getenv("TAMLORE_BLOCKING_GUARD");
        x_.emplace(home_, std::vector<std::string>{guard != nullptr ? std::string("TAMLORE_BLOCKING_GUARD=") + guard
                                                                    : std::string("TAMLORE_BLOCKING_GUARD=report"),
                                                   "TAMLORE_REPORT_FRAMES=1"});
        ASSERT_TRUE(x_->display_started());
        window_ = x_->start({root_.string()});
        ASSERT_FALSE(window_.empty()) << read_file(x_->log());
        // The window is mapped while the studio's state is still being made from its files, and its first frame
        // comes once it is: started at full speed, and from then on every call on the configuration folder waits.
        ASSERT_TRUE(eventually_true([&] { return !frames_drawn(x_->log()).empty(); })) << read_file(x_->log());
        window_thread_ = x_->pid();
        mount_->slow_down(delay_seconds);
    }

    Ran key(const std::string& keys) { return x_->xdotool({"key", keys}); }

    // The mount's calls, one a line, for a failure's message.
    std::string mount_calls_text() const {
        std::ostringstream out;
        out << "calls on the slow mount:\n";
        for (const HeldCall& call : mount_->calls())
            out << std::fixed << call.called << " " << call.answered << call.what << "\n";
        return out.str();
    }

    void measure(const std::string& step, std::vector<std::string> keys, QRect area = {}) {
        frames_.emplace_back(step, frame_after(*x_, window_, area.isEmpty() ? whole_ : area, std::move(keys)));
    }

    // Keyboard Shortcuts opens and closes without touching a file: its frames show that the window still draws
    // while the step before is under way on the mount.
    void probe(const std::string& after) {
        measure(after + ", then Keyboard Shortcuts", {"Control_L", "Shift_L", "Alt_L", "h"});
        measure(after + ", then Keyboard Shortcuts closed", {"Escape"});
    }

    void click(QPointF at) {
        EXPECT_EQ(x_->xdotool({"mousemove", "--window", window_, std::to_string(std::lround(at.x())),
                               std::to_string(std::lround(at.y()))})
                      .status,
                  0);
        EXPECT_EQ(x_->xdotool({"click", "1"}).status, 0);
    }

    QImage shot(const std::string& name) { return shot_past_the_mount(x_->display(), window_, home_ / name); }

    // What the window shows, for a wait on what a frame will show: taken once the studio has drawn a frame since
    // the last look, and once more after that in case the X server had not yet taken that frame when the look
    // was made; none otherwise, as the window shows what the last look saw. (Taken without a pause, the looks
    // would each wake the wait again, as their pictures land below the watched home.)
    std::optional<QImage> shot_of_a_new_frame(const std::string& name) {
        const std::size_t drawn = frames_drawn(x_->log()).size();
        if (drawn == frames_looked_at_ && !look_again_)
            return std::nullopt;
        look_again_ = drawn != frames_looked_at_;
        frames_looked_at_ = drawn;
        return shot(name);
    }

    // Every frame came sooner than the mount answers any call, so none of its calls ran on the window's thread
    // between the press and the frame; and the mount was still busy when it was drawn: a call was pending, or
    // one came after the frame but before the next step (a loaded machine may draw the frame before the write
    // its press started reaches the mount). But for the last step of a case that quits, which may draw before
    // its save reaches the idle mount.
    void check_frames_and_calls(bool last_may_find_the_mount_idle) {
        const auto calls = mount_->calls();
        const auto drawn = frames_drawn(x_->log());
        for (std::size_t index = 0; index < frames_.size(); ++index) {
            const auto& [step, frame] = frames_[index];
            const double ms = frame_ms(frame, drawn);
            const double at = frame.pressed + ms / 1000;
            const double next_press = index + 1 < frames_.size() ? frames_[index + 1].second.pressed
                                                                 : std::numeric_limits<double>::infinity();
            const auto pending = std::ranges::count_if(calls, [&](const HeldCall& call) {
                return call.called < std::max(at, next_press) && call.answered > at;
            });
            // The frames drawn from the press to the one that showed it, in milliseconds after the press: more
            // than one when the press's change took several rounds to show.
            std::string on_the_way;
            for (const double moment : drawn)
                if (moment > frame.pressed && moment <= at + 1e-6)
                    on_the_way += " " + std::to_string(std::lround((moment - frame.pressed) * 1000));
            std::cout << "frame after " << step << ": " << ms << " ms (seen after " << frame.ms << " ms; target "
                      << frame_target_ms << " ms), " << pending
                      << " calls pending on the mount or due before the next step; frames drawn at" << on_the_way
                      << " ms\n";
            EXPECT_GE(ms, 0) << step << ": no frame came";
            // The frame came before the mount answered any call made since the press: a call the window's thread
            // waited on would have held the frame until its answer, the whole delay after it was made.
            const auto answered_first = std::ranges::find_if(
                calls, [&](const HeldCall& call) { return call.called >= frame.pressed && call.answered <= at; });
            EXPECT_EQ(answered_first, calls.end())
                << step << ": the mount answered " << answered_first->what << " before the frame came";
            if (!last_may_find_the_mount_idle || step != frames_.back().first) {
                EXPECT_GT(pending, 0) << step << ": the mount was idle when the frame came and until the next step";
            }
        }
        for (const HeldCall& call : calls)
            EXPECT_NE(call.thread, window_thread_) << "the window's thread waited on the mount: " << call.what;
        EXPECT_GT(calls.size(), 0u) << "nothing reached the slow mount";
        EXPECT_EQ(read_file(x_->log()).find("blocking call on the window's thread"), std::string::npos)
            << read_file(x_->log());
    }

    TempFolder home_;
    std::filesystem::path root_;
    std::filesystem::path other_;
    std::unique_ptr<StudioApp> probe_;
    // The mount outlives the studio, which is ended first when a case stops early.
    std::optional<SlowMount> mount_;
    std::optional<XvfbStudio> x_;
    std::string window_;
    pid_t window_thread_ = -1;
    // A band across the window that every step redraws: the sidebar's edge, the editor's text, the scrim of a
    // dialog, the theme's colours. Small, so that it is read back quickly.
    const QRect whole_{0, 200, 1024, 8};
    std::vector<std::pair<std::string, Frame>> frames_;
    std::size_t frames_looked_at_ = 0;
    bool look_again_ = true;
};

// The theme, a divider and another project, one after the other without waiting for the mount, as a user would
// go on: their writes queue up behind the slow calls. Quitting at once then waits for the last write.
TEST_F(SlowHomeWindow, TheThemeADividerAndAnotherProjectKeepTheWindowDrawingAndQuittingWaitsForTheLastWrite) {
    const auto open_recent = open_recent_keys();
    ASSERT_FALSE(open_recent.empty());
    const auto title = text_drawn([](const std::string& text) { return text.starts_with("demo · "); });
    ASSERT_TRUE(title);
    const long widened_once = sidebar_after_steps(1);
    const long widened_twice = sidebar_after_steps(2);
    const std::string first_theme = probe_->theme.name;
    const auto next_theme = core::theme::next_theme_name(probe_->theme_names, first_theme);
    ASSERT_TRUE(next_theme);
    ASSERT_NO_FATAL_FAILURE(start());

    // The theme is loaded by a job (a user's theme would be a file in the folder), so only the probe shows.
    EXPECT_EQ(key("ctrl+alt+t").status, 0);
    probe("Cycle Theme");
    measure("sidebar divider", {"Control_L", "Alt_L", "Right"});

    // The next theme shows once its job has looked in the slow folder.
    const auto [shown_theme, theme_error] = core::theme::load_or_default("tamlore-corvana", *next_theme, first_theme);
    ASSERT_FALSE(theme_error);
    const QRectF empty_lines(300, 420, 600, 200);
    ASSERT_TRUE(within_minutes([&] {
        const auto seen = shot_of_a_new_frame("theme.ppm");
        if (!seen)
            return false;
        const auto count = count_colour(*seen, empty_lines, shown_theme.bg);
        return count.hits > count.total * 9 / 10;
    })) << "the next theme never showed";

    // File ▸ Open Recent Project… and Enter open the other project: the studio reads the set-up and the settings
    // from the slow folder meanwhile, and the title names the project once it is open.
    const QRect title_area = title->toAlignedRect().adjusted(-40, 0, 40, 0);
    const QImage demo_title = shot("demo-title.ppm").copy(title_area);
    for (const auto& each : open_recent)
        EXPECT_EQ(key(each).status, 0);
    measure("Open Recent Project, Enter", {"Return"});
    // Enter in Open Recent Project opens the project it shows selected, the only other one.
    measure("Open Recent Project's list, Enter", {"Return"});
    probe("opening a project");
    ASSERT_TRUE(within_minutes([&] {
        const auto seen = shot_of_a_new_frame("title.ppm");
        return seen && changed_pixels(demo_title, seen->copy(title_area)) > 20;
    })) << "the other project never opened";

    // The editor's preferences get the theme once the mount has answered. Their job ends a few calls later
    // (quitting while it still ran would have them written once more, after the settings).
    EXPECT_TRUE(within_minutes([&] { return json_value(editor_preferences(), "d['theme']") == *next_theme + "\n"; }))
        << read_file(editor_preferences()) << read_file(x_->log());
    EXPECT_TRUE(within_minutes([&] { return mount_->write_ended_below("/tamlore-editor"); })) << mount_calls_text();

    // One more step of the divider, then quit at once, while the settings are still being written: the studio
    // ends only once that last width is in the file.
    measure("sidebar divider before quitting", {"Control_L", "Alt_L", "Right"});
    const double quit_at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_EQ(key("ctrl+shift+q").status, 0);
    EXPECT_EQ(x_->wait_studio(std::chrono::seconds(180)), 0) << read_file(x_->log());
    EXPECT_EQ(json_value(settings_file(), "round(d['sidebar_width'])"), std::to_string(widened_twice) + "\n")
        << "one step: " << widened_once << "\n"
        << read_file(settings_file()) << read_file(x_->log());
    EXPECT_EQ(json_value(settings_file(), "d['theme']"), *next_theme + "\n") << read_file(settings_file());
    EXPECT_EQ(json_value(settings_file(), "d['last_project']"), std::filesystem::canonical(other_).string() + "\n")
        << read_file(settings_file());
    // The settings were being saved before the quit, not first when it came.
    const auto calls = mount_->calls();
    EXPECT_TRUE(std::ranges::any_of(calls, [&](const HeldCall& call) {
        return call.called < quit_at && call.what.starts_with(" create /tamlore-corvana/");
    })) << "the settings were first written when the studio quit";
    check_frames_and_calls(true);
}

// The text size and a machine saved in Settings: the window keeps drawing and taking typing while their files
// are written, and the files get the new values once the mount has answered. Quitting is the case above's: this
// one ends the studio with its display.
TEST_F(SlowHomeWindow, TheTextSizeAndAMachineSavedInSettingsKeepTheWindowDrawingWhileTheirFilesAreWritten) {
    const auto save_row = machine_page_text("Save row");
    const auto name_field = machine_page_text("Desk");
    ASSERT_TRUE(save_row && name_field);
    ASSERT_NO_FATAL_FAILURE(start());

    measure("Zoom In", {"Control_L", "Shift_L", "equal"});
    // Settings opens once its job has read both files from the slow folder; the window draws meanwhile.
    const QImage before = shot("before.ppm");
    const double asked = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_EQ(key("ctrl+shift+comma").status, 0);
    probe("Settings");
    // The Save row button covers what was there with its own surface, where a late colouring or the zoom's new
    // layout only moves glyphs: nearly every pixel there changes. (A field's inside is the editor's background.)
    const QRect rows = save_row->toAlignedRect();
    const int area = rows.width() * rows.height();
    // The pixels are looked at only once the job has read the settings file (it closes the file last): until
    // then a frame of the Keyboard Shortcuts card the probe opened could look like the page.
    ASSERT_TRUE(within_minutes([&] {
        if (!mount_->answered_since(" flush /tamlore-corvana/config.json", asked))
            return false;
        const auto seen = shot_of_a_new_frame("settings.ppm");
        return seen && changed_pixels(before.copy(rows), seen->copy(rows)) > area * 85 / 100;
    })) << "Settings never opened on the Machine page\n"
        << mount_calls_text();
    click(name_field->center());
    EXPECT_EQ(key("End").status, 0);
    EXPECT_EQ(x_->xdotool({"type", " Room"}).status, 0);
    click(save_row->center());
    // While the row is being written, the window takes more typing at once; the draft keeps it.
    click(name_field->center());
    // The typing shows in the field only.
    measure("Save row, then typing", {"x"}, name_field->toAlignedRect().adjusted(0, 0, 100, 0));
    EXPECT_EQ(key("Escape").status, 0);

    EXPECT_TRUE(within_minutes([&] { return json_value(setup_file(), "d['machines'][0]['name']") == "Desk Room\n"; }))
        << read_file(setup_file()) << read_file(x_->log()) << mount_calls_text();
    EXPECT_TRUE(within_minutes([&] { return json_value(editor_preferences(), "d['font_size'] > 15") == "True\n"; }))
        << read_file(editor_preferences()) << read_file(x_->log());
    check_frames_and_calls(false);
}

} // namespace
} // namespace studio::app::testing
