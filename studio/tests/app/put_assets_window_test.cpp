// Build ▸ Put Assets on MEGA65 chosen with the menu keys in the headless window: a job looks at the files, then the
// target's distribution contents reach a stand-in for mega65_ftp (not packaged for Debian 12), which copies every file
// it is told to put into a folder standing for the SD card's root and answers as the real tool does, and the notice
// follows the transfer from its start to the tool's verdict.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/pump_until.hpp"

#include <studio/app/menu_bar.hpp>

#include <gui/headless.hpp>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view mega_project = R"({"version": 1, "name": "mega", "default_target": "m65",
 "targets": [{"name": "m65", "machine": "mega65", "language": "45gs02-assembly", "dialect": "acme",
   "toolchain": "acme", "run_target": "mega65-etherload", "entry": "main.asm",
   "assets": [{"source": "data", "kind": "folder-contents"}, {"source": "title.seq", "name": "TITLE.SEQ"}]}]})";

class PutAssets : public StudioFixture {
  protected:
    // A mega65_ftp that records its arguments and, for each `put "local" "name"`, copies the file into the card
    // folder; with `fail` it answers as the tool does when the machine cannot be reached. A held one puts nothing
    // until it reads a byte from a pipe the test writes (release()), so that the test sees the transfer under way.
    fs::path stand_in(bool fail, bool held = false) {
        std::string hold;
        if (held) {
            const fs::path pipe = home_ / "release";
            EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
            // Held open for reading and writing by the test, the pipe never blocks the stand-in's open, keeps a
            // byte written before the stand-in reads, and ends its read when the test closes it.
            release_fd_ = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
            EXPECT_GE(release_fd_, 0);
            hold = "open(" + quoted(pipe) + ", 'rb').read(1)\n";
        }
        return home_.write("bin/mega65_ftp",
                           "#!/usr/bin/python3\n"
                           "import re, shutil, sys\n"
                           "card = " +
                               quoted(home_ / "card") +
                               "\n"
                               "open(" +
                               quoted(home_ / "argv") + ", 'w').write('\\n'.join(sys.argv[1:]) + '\\n')\n" + hold +
                               (fail ? "sys.stderr.write('ERROR: no reply from 127.0.0.1\\n')\nsys.exit(1)\n" : "") +
                               "for a in sys.argv[1:]:\n"
                               "    m = re.match(r'put \"(.*)\" \"(.*)\"$', a)\n"
                               "    if m:\n"
                               "        shutil.copyfile(m.group(1), card + '/' + m.group(2))\n"
                               "print('exit')\n",
                           true);
    }

    static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }
    void release() {
        if (release_fd_ >= 0) {
            EXPECT_EQ(::write(release_fd_, "g", 1), 1);
        }
    }
    // Lets a held stand-in go however the test ends; made after the window, so it acts before the window ends.
    struct LetGo {
        PutAssets* fixture;
        ~LetGo() { fixture->release(); }
    };
    void TearDown() override {
        if (release_fd_ >= 0)
            ::close(release_fd_);
        StudioFixture::TearDown();
    }

    void SetUp() override {
        home_.write("mega/tamlore-project.json", std::string(mega_project));
        home_.write("mega/main.asm", "; main\n");
        home_.write("mega/data/sprites.bin", std::string(300, 's'));
        home_.write("mega/data/music.sid", "sid");
        home_.write("mega/title.seq", "title");
        fs::create_directories(home_ / "card");
    }

    void write_setup(const fs::path& tool) {
        home_.write("setup.json", R"({"tools": {"mega65-etherload": {"ftp": ")" + tool.string() + R"("}},
 "machines": [{"id": "m", "name": "Desk", "kind": "mega65", "address": "127.0.0.1"}],
 "defaults": {"mega65": "m"}})");
    }

    static std::string notice_text(const StudioApp& app) { return app.notice ? app.notice->text : "no notice"; }

    int release_fd_ = -1;
};

TEST_F(PutAssets, TheMenuEntrySendsEveryAssetThroughTheTransferTool) {
    write_setup(stand_in(false, true));
    start((home_ / "mega").string());
    settle();
    const auto keys = menu_keys(menu_bar::studio_menus(*app_), "Build", "Put Assets on MEGA65");
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    const LetGo let_go{this};
    ui->render();
    ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
    // A job looks at the files first; the transfer starts once it answers.
    ASSERT_TRUE(app.assets_planning || app.asset_result);
    ASSERT_TRUE(pump_until(ui, [&] { return !app.assets_planning; }));
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "sending 3 assets to the MEGA65…");
    EXPECT_EQ(app.notice->tone, Tone::Good);

    // A second press while the first transfer is under way is refused and starts nothing.
    ASSERT_TRUE(app.asset_result) << "the transfer is under way";
    ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
    EXPECT_EQ(notice_text(app), "assets are already on their way to the MEGA65");
    EXPECT_EQ(app.notice->tone, Tone::Attention);

    release();
    ASSERT_TRUE(pump_until(ui, [&] { return !app.asset_result; })) << notice_text(app);
    EXPECT_EQ(notice_text(app), "3 assets are on the SD card");
    EXPECT_EQ(app.notice->tone, Tone::Good);
    const std::string root = (home_ / "mega").string();
    EXPECT_EQ(read_file(home_ / "argv"), "-e\n-i\n127.0.0.1\n-c\ncd \"/\"\n-c\nput \"" + root +
                                             "/data/music.sid\" \"music.sid\"\n-c\nput \"" + root +
                                             "/data/sprites.bin\" \"sprites.bin\"\n-c\nput \"" + root +
                                             "/title.seq\" \"TITLE.SEQ\"\n-c\nexit\n");
    EXPECT_EQ(read_file(home_ / "card/sprites.bin"), std::string(300, 's'));
    EXPECT_EQ(read_file(home_ / "card/music.sid"), "sid");
    EXPECT_EQ(read_file(home_ / "card/TITLE.SEQ"), "title");
    app_ = std::move(ui.state().app);
}

TEST_F(PutAssets, TheToolsRefusalAndAPlanningRefusalBecomeTheNotice) {
    write_setup(stand_in(true));
    start((home_ / "mega").string());
    settle();
    const auto keys = menu_keys(menu_bar::studio_menus(*app_), "Build", "Put Assets on MEGA65");
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
    ASSERT_TRUE(pump_until(ui, [&] { return !app.assets_planning && !app.asset_result; })) << notice_text(app);
    EXPECT_EQ(notice_text(app), "ERROR: no reply from 127.0.0.1");
    EXPECT_EQ(app.notice->tone, Tone::Failure);
    EXPECT_FALSE(fs::exists(home_ / "card/TITLE.SEQ"));

    // Two files that would land under one name on the flat card: nothing is sent.
    fs::remove(home_ / "argv");
    home_.write("mega/data/TITLE.seq", "clash");
    ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
    ASSERT_TRUE(pump_until(ui, [&] { return !app.assets_planning; }));
    EXPECT_EQ(notice_text(app), "two assets would land as TITLE.SEQ — the SD card's root is flat");
    EXPECT_EQ(app.notice->tone, Tone::Attention);
    EXPECT_FALSE(app.asset_result);
    EXPECT_FALSE(fs::exists(home_ / "argv"));
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
