// A C64 Ultimate's address as the user types it, "host" or "host:port", read the same way by every client: the
// file manager's FTP browsing, Run's HTTP deploy and the machine actions reach the port it names, and an address
// none of them could use is refused where it is typed, with the reason on the screen.

#include "app/drawn_texts.hpp"
#include "app/file_manager_window.hpp"
#include "app/menu_keys.hpp"
#include "build/ultimate_peer.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <core/process.hpp>

#include <ftp_device.hpp>

#include <poll.h>
#include <unistd.h>

#include <fstream>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;
using ::file_manager::PaneId;
using ::file_manager::test_support::FtpDevice;

class MachineAddressWindow : public FileManagerWindow {
  protected:
    void SetUp() override {
        FileManagerWindow::SetUp();
        // The project's C64 Ultimate target is the active one, as the New Project dialog's hardware target.
        auto& manifest = app_->project->manifest;
        auto hardware = manifest.targets.front();
        hardware.name = "c64-acme-hardware";
        hardware.run_target = "c64-ultimate";
        manifest.targets.push_back(hardware);
        manifest.default_target = hardware.name;
        ASSERT_TRUE(app_->project->save_manifest());
        home_.write("demo/main.asm", "* = $0801\n    rts\n");
        start(root_.string());
        settle();
        ASSERT_EQ(app_->active_target().run_target, "c64-ultimate");
        app_->window_width = 1024;
        app_->window_height = 768;
        show();
    }

    void choose(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label;
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }

    // Whether a notice starting so comes; the notice shown otherwise.
    ::testing::AssertionResult notice_comes(std::string_view start) {
        if (run_until([&] { return app().notice && app().notice->text.starts_with(start); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (app().notice ? app().notice->text : "no notice");
    }

    // The shared set-up replaced by hand, as another program would, with one C64 Ultimate as the default.
    void write_setup_by_hand(const std::string& host) {
        home_.write("setup.json.part", R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" +
                                           host + R"("}], "defaults": {"c64u": "u"}})");
        fs::rename(home_ / "setup.json.part", home_ / "setup.json");
    }

    // Window ▸ File Manager, then Go ▸ Connections… and the C64 Ultimate section, its host field focused.
    void open_ultimate_connections() {
        choose("Window", "File Manager");
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty();
        }));
        choose("Go", "Connections…");
        // The card's rail names the section; the target's machine is named elsewhere in the window too.
        for (const auto& [bounds, text] : drawn_texts(*ui_)) {
            if (text != "C64 Ultimate" ||
                fm_app().connections_section == ::file_manager::app::ConnectionsSection::Ultimate)
                continue;
            (*ui_)->click(bounds.center());
            (*ui_)->render();
        }
        ASSERT_EQ(fm_app().connections_section, ::file_manager::app::ConnectionsSection::Ultimate);
        press(gui::Key::named(gui::NamedKey::Tab));
    }

    bool draws_containing(std::string_view wanted) {
        return std::ranges::any_of(drawn_texts(*ui_),
                                   [&](const auto& drawn) { return drawn.second.find(wanted) != std::string::npos; });
    }
};

// "127.0.0.1:{port}" typed in Connections: the FTP server on that port lists the machine's files; with the same
// address in the shared set-up, Build and Run sends the program to the HTTP device that then answers on that
// host and port.
TEST_F(MachineAddressWindow, OneAddressWithAPortServesConnectionsRunAndTheMachineActions) {
    std::optional<FtpDevice> ftp(std::in_place, home_ / "ftp");
    ASSERT_NE(ftp->port(), 0);
    ASSERT_NE(ftp->port(), 21);
    std::ofstream(ftp->root() / "game.prg") << "\x01\x08\x60";
    const std::string address = "127.0.0.1:" + std::to_string(ftp->port());

    open_ultimate_connections();
    (*ui_)->type_text(address);
    (*ui_)->render();
    ASSERT_EQ(fm_app().retro.ultimate_host, address);
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, "game.prg").has_value(); }))
        << (fm_app().retro.retro_status ? fm_app().retro.retro_status->text : "no status") << "\n"
        << ftp->commands();
    EXPECT_NE(ftp->commands().find("MLSD"), std::string::npos) << ftp->commands();
    EXPECT_EQ(fm_app().pane(PaneId::Left).location.id.provider.text(), "ultimate:" + address);
    // The machine of the shared set-up has the same address.
    home_.write("setup.json", R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" + address +
                                  R"("}], "defaults": {"c64u": "u"}})");
    // The device's web interface now answers on that port: Run deploys there.
    ftp.reset();
    const auto log = home_ / "ultimate.log";
    const build::testing::UltimatePeer device(log, {}, static_cast<std::uint16_t>(std::stoi(address.substr(10))));
    ASSERT_EQ(device.host(), address);
    press(gui::Key::named(gui::NamedKey::Tab), gui::Modifiers{.control = true}); // back to the editor
    choose("Build", "Build and Run");
    ASSERT_TRUE(run_until([&] { return app().notice && app().notice->text.starts_with("running on"); }))
        << (app().notice ? app().notice->text : "no notice");
    EXPECT_EQ(app().notice->text, "running on C64 Ultimate (" + address + ")");
    EXPECT_NE(read_file(log).find("POST /v1/runners:run_prg"), std::string::npos) << read_file(log);
    EXPECT_EQ(read_file(log.string() + ".body"), read_file(root_ / "build" / "main.prg"));
}

// A program on the C64 Ultimate, right-clicked as a user would: the menu opens at the pointer, and its run rows say
// what they would run in and on, greyed with the reason, since only a file on this computer runs yet.
TEST_F(MachineAddressWindow, AProgramOnTheMachineNamesItsEmulatorInTheMenuOpenedAtThePointer) {
    std::optional<FtpDevice> ftp(std::in_place, home_ / "ftp");
    ASSERT_NE(ftp->port(), 0);
    std::ofstream(ftp->root() / "game.prg") << "\x01\x08\x60";
    open_ultimate_connections();
    (*ui_)->type_text("127.0.0.1:" + std::to_string(ftp->port()));
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, "game.prg").has_value(); })) << ftp->commands();

    const QPointF pointer = drawn_text(*ui_, "game.prg")->center();
    (*ui_)->move_to(pointer);
    (*ui_)->click(pointer, gui::MouseButton::Right);
    ASSERT_TRUE(run_until([&] { return draws_containing("Only a file on this computer runs in an emulator yet"); }))
        << "the head read of the program did not answer";
    const auto emulator = drawn_text(*ui_, "Run in VICE");
    ASSERT_TRUE(emulator) << "the emulator row does not name VICE";
    EXPECT_FALSE(drawn_text(*ui_, "Run in…"));
    EXPECT_TRUE(drawn_text(*ui_, "Run on C64 Ultimate"));
    EXPECT_TRUE(draws_containing("Only a file on this computer runs on a machine yet"));
    // The first row's label sits as far below the panel's corner as it sits right of it: the corner is the pointer.
    EXPECT_NEAR(emulator->center().y() - pointer.y(), emulator->left() - pointer.x(), 1.5);
    EXPECT_GT(emulator->left(), pointer.x());
}

// A C64 Ultimate added to the shared set-up file by hand (or by another program) while the studio runs is the
// one Build and Run sends the fresh program to: the file is read afresh for the run, not taken from memory.
TEST_F(MachineAddressWindow, AMachineAddedToTheSetUpByHandIsTheOneBuildAndRunUses) {
    choose("Build", "Build and Run");
    ASSERT_TRUE(notice_comes("no C64 Ultimate host"));

    const auto log = home_ / "ultimate.log";
    const build::testing::UltimatePeer device(log);
    ASSERT_FALSE(device.host().empty());
    write_setup_by_hand(device.host());

    choose("Build", "Build and Run");
    ASSERT_TRUE(notice_comes("running on")) << app().build.output();
    EXPECT_EQ(app().notice->text, "running on C64 Ultimate (" + device.host() + ")");
    EXPECT_NE(read_file(log).find("POST /v1/runners:run_prg"), std::string::npos) << read_file(log);
    EXPECT_EQ(read_file(log.string() + ".body"), read_file(root_ / "build" / "main.prg"));
    // The studio's copy follows what the run read, for what answers from it on the window's thread.
    ASSERT_TRUE(app().setup.last);
    EXPECT_TRUE(app().setup.last->default_machine(::run::setup::Kind::C64u));
}

// The machine actions read the shared set-up afresh too: a C64 Ultimate written into the file by hand while the
// studio runs is the one Machine ▸ Reset and Machine ▸ Power Off… reach, with no Run in between.
TEST_F(MachineAddressWindow, AMachineAddedToTheSetUpByHandIsTheOneTheMachineMenuReaches) {
    choose("Machine", "Reset");
    ASSERT_TRUE(notice_comes("no C64 Ultimate host"));

    const auto log = home_ / "ultimate.log";
    const build::testing::UltimatePeer device(log);
    ASSERT_FALSE(device.host().empty());
    write_setup_by_hand(device.host());

    choose("Machine", "Reset");
    ASSERT_TRUE(notice_comes("C64 Ultimate reset"));
    EXPECT_EQ(app().notice->text, "C64 Ultimate reset (" + device.host() + ")");
    EXPECT_NE(read_file(log).find("PUT /v1/machine:reset"), std::string::npos) << read_file(log);

    // Power Off asks first, naming the machine the file names, and goes there once confirmed.
    choose("Machine", "Power Off…");
    const auto title = "Power off C64 Ultimate (" + device.host() + ")?";
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, title).has_value(); }));
    const auto button = drawn_text(*ui_, "Power Off");
    ASSERT_TRUE(button);
    (*ui_)->click(button->center());
    ASSERT_TRUE(run_until([&] { return read_file(log).find("/v1/machine:poweroff") != std::string::npos; }))
        << read_file(log);
}

// A machine whose network password is not the one saved (none here) refuses Machine ▸ Reset: the window says so
// and points at the place where a machine's password is set, Settings ▸ Machine.
TEST_F(MachineAddressWindow, ARefusedPasswordPointsAtTheSettingsWhereItIsSet) {
    fs::create_directories(home_ / "requests");
    const build::testing::PasswordedUltimatePeer device(home_ / "requests", "Desk Pass 42");
    ASSERT_FALSE(device.host().empty());
    write_setup_by_hand(device.host());
    choose("Machine", "Reset");
    ASSERT_TRUE(notice_comes("C64 Ultimate (" + device.host() + ") refused"));
    EXPECT_EQ(app().notice->text, "C64 Ultimate (" + device.host() +
                                      ") refused Reset: the device rejected the network password — check it in "
                                      "Settings ▸ Machine");
    // The status row elides it; resting the pointer on it shows it whole.
    std::optional<QRectF> shown;
    for (const auto& [bounds, text] : drawn_texts(*ui_))
        if (text.starts_with("C64 Ultimate (" + device.host() + ") refused"))
            shown = bounds;
    ASSERT_TRUE(shown);
    (*ui_)->move_to(shown->center());
    (*ui_)->advance(std::chrono::milliseconds(400)); // past the tip's rest, on the window's own clock
    (*ui_)->render();
    EXPECT_TRUE(draws_containing("check it in Settings ▸ Machine")) << "the refusal is not in sight";
}

// What no client could connect to is refused where it is typed, with one sentence saying what an address is,
// and nothing is saved.
TEST_F(MachineAddressWindow, AnAddressNoClientCanUseIsRefusedWhereItIsTyped) {
    open_ultimate_connections();
    (*ui_)->type_text("127.0.0.1:");
    (*ui_)->render();
    ASSERT_EQ(fm_app().retro.ultimate_host, "127.0.0.1:");
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return draws_containing("is not a machine address"); }));
    EXPECT_EQ(fm_app().retro.retro_status->text,
              "“127.0.0.1:” is not a machine address: type a host name or an IPv4 address, optionally followed by a "
              "colon and a port number, like 192.168.1.64 or c64u.local:8080.");
    EXPECT_FALSE(fm_app().retro.retro_connecting);
    EXPECT_FALSE(fs::exists(home_ / "setup.json") &&
                 read_file(home_ / "setup.json").find("127.0.0.1") != std::string::npos);
}

} // namespace
} // namespace studio::app::testing
