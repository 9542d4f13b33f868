// A C64 Ultimate's password set in Settings ▸ Machine of the real program under Xvfb, as a new user does it: kept
// by a real Secret Service (gnome-keyring on a session bus of the test's own) and sent by Build and Run to the
// machine, a recording stand-in on loopback, in the X-Password header. The window tests run the program with the
// blocking guard preloaded, as every window test does: libsecret's wait for the Secret Service goes through it.
// Without a keychain, Set fails with its sentence and the studio goes on.

#include "app/drawn_texts.hpp"
#include "app/xvfb_studio.hpp"

#include <test_support/processes.hpp>

#include "build/support.hpp"

#include <studio/app/dialogs/dialogs.hpp>

#include <run/credentials/system_keychain.hpp>

#include <gui/headless.hpp>

#include <fstream>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

// Plain ASCII, with a space: the stand-in reads its header as HTTP's Latin-1.
constexpr const char* password = "Desk Pass 42";

// transfer's C64 Ultimate stand-in (tests/peers/ultimate_peer.py) on a free loopback port: it answers only a request
// that carries its password and records each request as "METHOD PATH PASSWORD", one file a request.
class PasswordedUltimate {
  public:
    PasswordedUltimate(const fs::path& folder, const std::string& wanted) : records_(folder / "requests") {
        fs::create_directories(records_);
        const auto out = folder / "ultimate.out";
        server_.emplace(
            spawn({"/usr/bin/python3", std::string(TAMLORE_SOURCE_DIR) + "/transfer/tests/peers/ultimate_peer.py",
                   "127.0.0.1", "0", records_.string(), wanted},
                  {"LC_ALL=C", "PATH=/usr/bin:/bin", "PYTHONDONTWRITEBYTECODE=1"}, out.string(),
                  (folder / "ultimate.err").string()));
        std::string line;
        if (!eventually_true([&] {
                line = read_file(out);
                return line.find('\n') != std::string::npos;
            }))
            return;
        int port = 0;
        if (std::sscanf(line.c_str(), "LISTEN 127.0.0.1 %d", &port) == 1)
            host_ = "127.0.0.1:" + std::to_string(port);
    }
    const std::string& host() const { return host_; }
    // The requests so far, oldest first.
    std::vector<std::string> requests() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(records_))
            if (entry.path().extension() == ".line")
                files.push_back(entry.path());
        std::ranges::sort(files);
        std::vector<std::string> lines;
        for (const auto& file : files)
            lines.push_back(read_file(file));
        return lines;
    }

  private:
    fs::path records_;
    std::optional<test_support::RunningProgram> server_;
    std::string host_;
};

// The home the studio starts in: its settings open Settings on the Machine page, and the shared set-up holds one
// C64 Ultimate, the default, at the stand-in's address. The demo project's active target runs on a C64 Ultimate.
std::string settings_text() {
    return R"({"window_width": 1024, "window_height": 768, "settings_page": "machine", "terminal_visible": false})";
}
std::string password_setup_text(const std::string& host) {
    return R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" + host +
           R"("}], "defaults": {"c64u": "u"}})";
}
fs::path make_home(const TempFolder& home, const std::string& host) {
    home.write(".config/tamlore-corvana/config.json", settings_text());
    home.write(".config/tamlore-labs/config.json", password_setup_text(host));
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    EXPECT_TRUE(made) << made.error();
    if (!made)
        return {};
    auto hardware = made->manifest.targets.front();
    hardware.name = "c64-acme-hardware";
    hardware.run_target = "c64-ultimate";
    made->manifest.targets.push_back(hardware);
    made->manifest.default_target = hardware.name;
    EXPECT_TRUE(made->save_manifest());
    return made->root;
}

// Where the Machine page draws what the user presses, found in the same studio built headless over a copy of the
// home's files: the password field, the row's Set button, and the page's message once Set has
// answered.
struct MachinePage {
    std::optional<QRectF> password_field, set, message;
    std::string message_text;
    std::string drawn; // what the page draws, when it shows no password field or Set
};
struct ProbeState {
    StudioApp* app = nullptr;
};
MachinePage machine_page(const std::string& host, const fs::path& root,
                         std::shared_ptr<::run::credentials::Keychain> keychain = nullptr) {
    TempFolder copy;
    copy.write("settings.json", settings_text());
    copy.write("setup.json", password_setup_text(host));
    std::ostringstream errors;
    auto options = options_in(copy, root.string());
    if (keychain)
        options.keychain = std::move(keychain);
    auto probe = construct(std::move(options), errors);
    probe->window_width = 1024;
    probe->window_height = 768;
    // Settings opens once a job has read the files.
    std::vector<Message> queue{Message(msg::OpenSettings{dialogs::Page::Machine})};
    while (!queue.empty()) {
        Task task = update(*probe, std::move(queue.front()));
        queue.erase(queue.begin());
        for (auto& produced : run_jobs(task))
            queue.push_back(std::move(produced));
    }
    gui::Application<ProbeState, Message> program;
    program.update = [](ProbeState& w, Message m) { return update(*w.app, std::move(m)); };
    program.view = [](const ProbeState& w) { return view(*w.app); };
    gui::Headless<ProbeState, Message> ui(ProbeState{probe.get()}, std::move(program), {1024, 768});
    const auto where = [&](const std::function<bool(const std::string&)>& wanted) {
        ui->render();
        std::optional<QRectF> found;
        for (const auto& [bounds, text] : drawn_texts(ui))
            if (wanted(text))
                found = bounds;
        return found;
    };
    MachinePage page;
    // The masked password field draws no placeholder: it lies between the row's "No password" and its Set.
    const auto no_password = where([](const std::string& text) { return text == "No password"; });
    page.set = where([](const std::string& text) { return text == "Set"; });
    if (no_password && page.set)
        page.password_field = QRectF(QPointF(no_password->right() + 12, page.set->top()),
                                     QPointF(page.set->left() - 12, page.set->bottom()));
    if (!page.password_field || !page.set) {
        for (const auto& [bounds, text] : drawn_texts(ui))
            page.drawn += text + " | ";
        return page;
    }
    // The probe's message lies where the window's will.
    ui->click(page.password_field->center());
    ui->type_text(password);
    ui->render();
    ui->click(page.set->center());
    const auto message = [](const std::string& text) {
        return text.starts_with("keychain password set") || text.starts_with("could not set password");
    };
    ui->wait_until([&] { return where(message).has_value(); }, std::chrono::seconds(30));
    page.message = where(message);
    for (const auto& [bounds, text] : drawn_texts(ui))
        if (message(text))
            page.message_text = text;
    return page;
}

// The studio on a display of its own over the home, with the session bus it is given.
class MachinePasswordWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        device_.emplace(home_ / "device", password);
        ASSERT_FALSE(device_->host().empty()) << read_file(home_ / "device/ultimate.err");
        root_ = make_home(home_, device_->host());
        ASSERT_FALSE(root_.empty());
        page_ = machine_page(device_->host(), root_);
        ASSERT_TRUE(page_.password_field && page_.set)
            << "the Machine page draws no password field and Set: " << page_.drawn;
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
    }

    fs::path runtime() const { return home_ / "runtime"; }
    std::vector<std::string> session_env(const std::string& bus) const {
        return {"HOME=" + home_.path().string(), "PATH=/usr/bin:/bin", "LC_ALL=C",
                "XDG_RUNTIME_DIR=" + runtime().string(), "DBUS_SESSION_BUS_ADDRESS=" + bus};
    }

    // A session bus of the test's own; its address, empty when it did not start.
    std::string start_bus() {
        const auto address_file = home_ / "bus-address";
        bus_.emplace(spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                           {"HOME=" + home_.path().string(), "PATH=/usr/bin:/bin"}, address_file.string(),
                           (home_ / "bus.log").string()));
        std::string address;
        if (!eventually_true([&] {
                address = read_file(address_file);
                return address.find('\n') != std::string::npos;
            }))
            return {};
        return address.substr(0, address.find('\n'));
    }

    // gnome-keyring's Secret Service on the bus, its login keyring made and unlocked; it has registered when the
    // daemon's first process exits.
    void start_keychain(const std::string& bus) {
        home_.write("unlock", "unlock-password");
        test_support::RunningProgram daemon({"gnome-keyring-daemon", "--unlock", "--components=secrets"},
                                            {.env = session_env(bus),
                                             .clear_env = true,
                                             .stdio = {.in = core::process::Stream::file(home_ / "unlock"),
                                                       .out = core::process::Stream::file(home_ / "keyring.log"),
                                                       .err = core::process::Stream::file(home_ / "keyring.err")}});
        ASSERT_EQ(daemon.wait(std::chrono::seconds(30)), std::optional<int>(0)) << read_file(home_ / "keyring.err");
    }

    void start_studio(const std::string& bus) {
        x_.emplace(home_, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime().string(),
                                                   "DBUS_SESSION_BUS_ADDRESS=" + bus});
        ASSERT_TRUE(x_->display_started());
        window_ = x_->start({root_.string()});
        ASSERT_FALSE(window_.empty()) << read_file(x_->log());
    }

    QImage shot(const std::string& name) { return screenshot(x_->display(), window_, home_ / name); }

    // Whether the window's pixels in an area have changed from a shot taken before.
    bool area_changed(const QImage& before, const QRectF& area) {
        const QRect inside = area.toAlignedRect();
        return changed_pixels(before.copy(inside), shot("now.ppm").copy(inside)) >
               inside.width() * inside.height() / 20;
    }

    void click(QPointF at) {
        ASSERT_EQ(x_->display().move_pointer(window_, static_cast<int>(at.x()), static_cast<int>(at.y())), 0);
        ASSERT_EQ(x_->xdotool({"click", "1"}).status, 0);
    }

    // Settings opens on the Machine page, the password is typed into the C64 Ultimate's row, and Set is pressed.
    void set_the_password() {
        const QImage closed = shot("closed.ppm");
        ASSERT_EQ(x_->xdotool({"key", "ctrl+shift+comma"}).status, 0);
        ASSERT_TRUE(eventually_true_unpaced([&] { return area_changed(closed, *page_.set); }))
            << "Settings never opened on the Machine page\n"
            << read_file(x_->log());
        click(page_.password_field->center());
        ASSERT_EQ(x_->xdotool({"type", password}).status, 0);
        before_set_ = shot("before-set.ppm");
        click(page_.set->center());
    }

    // Whether the studio is still running (a process that died stays a zombie until the test reaps it).
    bool studio_runs() const {
        const pid_t pid = x_->pid();
        return std::ranges::any_of(test_support::processes(), [&](const test_support::ProcessEntry& process) {
            return process.pid == pid && process.state != 'Z';
        });
    }

    // The secret-tool lookup of the machine's item on the bus: its status and what it printed.
    Ran lookup(const std::string& bus) const {
        return run_with_env({"/usr/bin/secret-tool", "lookup", "service", "com.tamlorelabs.machine", "account", "u"},
                            session_env(bus));
    }

    TempFolder home_;
    std::optional<PasswordedUltimate> device_;
    fs::path root_;
    MachinePage page_;
    std::optional<test_support::RunningProgram> bus_;
    std::optional<XvfbStudio> x_;
    std::string window_;
    QImage before_set_;
};

TEST_F(MachinePasswordWindow, APasswordSetInSettingsIsKeptByTheKeychainAndSentByBuildAndRun) {
    const std::string bus = start_bus();
    ASSERT_FALSE(bus.empty()) << read_file(home_ / "bus.log");
    ASSERT_NO_FATAL_FAILURE(start_keychain(bus));
    ASSERT_NO_FATAL_FAILURE(start_studio(bus));
    ASSERT_NO_FATAL_FAILURE(set_the_password());

    // The shared set-up records that a password is set, once the keychain holds it.
    const auto setup = home_ / ".config/tamlore-labs/config.json";
    ASSERT_TRUE(eventually_true([&] { return read_file(setup).find("\"has_password\": true") != std::string::npos; }))
        << read_file(setup) << read_file(x_->log());
    EXPECT_EQ(read_file(setup).find(password), std::string::npos) << "the password is in the keychain alone";
    const Ran found = lookup(bus);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, password);
    ASSERT_TRUE(studio_runs()) << read_file(x_->log());

    // Settings closed, the program built, and Build and Run sends it to the machine with its password.
    ASSERT_EQ(x_->xdotool({"key", "Escape"}).status, 0);
    ASSERT_EQ(x_->xdotool({"key", "ctrl+shift+b"}).status, 0);
    ASSERT_TRUE(eventually_true([&] { return fs::exists(root_ / "build/main.prg"); })) << read_file(x_->log());
    ASSERT_EQ(x_->xdotool({"key", "ctrl+shift+r"}).status, 0);
    std::vector<std::string> requests;
    ASSERT_TRUE(eventually_true([&] {
        requests = device_->requests();
        return std::ranges::any_of(requests,
                                   [](const std::string& r) { return r.starts_with("POST /v1/runners:run_prg"); });
    })) << read_file(x_->log());
    for (const auto& request : requests)
        EXPECT_TRUE(request.ends_with(std::string(" ") + password + "\n")) << request;
    EXPECT_TRUE(studio_runs()) << read_file(x_->log());

    EXPECT_EQ(x_->xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x_->wait_studio(), 0) << read_file(x_->log());
}

// No Secret Service answers (the session bus's address leads nowhere): Set fails with its sentence on the page,
// nothing is recorded, and the studio goes on.
TEST_F(MachinePasswordWindow, WithoutAKeychainSetFailsAndTheStudioGoesOn) {
    const std::string nowhere = "unix:path=" + (home_ / "no-bus").string();
    ASSERT_NO_FATAL_FAILURE(start_studio(nowhere));
    ASSERT_NO_FATAL_FAILURE(set_the_password());
    ASSERT_TRUE(page_.message);
    // The page's message shows once the keychain's answer has come.
    ASSERT_TRUE(eventually_true_unpaced([&] { return area_changed(before_set_, *page_.message); }))
        << read_file(x_->log());
    EXPECT_EQ(read_file(home_ / ".config/tamlore-labs/config.json").find("has_password"), std::string::npos);
    // The sentence the page shows, read where the same studio built headless draws it over the same keychain.
    {
        const build::testing::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str());
        const MachinePage without =
            machine_page(device_->host(), root_, std::make_shared<::run::credentials::SystemKeychain>());
        EXPECT_TRUE(without.message_text.starts_with(
            "could not set password for “Desk”: no system keychain to keep the password in: "))
            << without.message_text;
    }
    EXPECT_TRUE(studio_runs()) << read_file(x_->log());
    EXPECT_EQ(x_->xdotool({"key", "Escape"}).status, 0);
    EXPECT_EQ(x_->xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x_->wait_studio(), 0) << read_file(x_->log());
}

} // namespace
} // namespace studio::app::testing
