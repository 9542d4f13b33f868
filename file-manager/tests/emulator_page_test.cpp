/*
 * Tests the state behind the emulator settings page, the rule for remembering an emulator choice,
 * and the saving of machine-tool fields. PageWorld supplies a set-up file in a temporary folder
 * and collects the notices. A typical test refreshes a page or state from that file, types into
 * fields, saves, and then checks the page, the notices and the file together. The refresh comes
 * first where changes are detected, since a field counts as changed only against its saved value.
 */
#include "emulators_support.hpp"
#include "test_support.hpp"

#include <file_manager/app/machines/machines_tools.hpp>
#include <file_manager/app/run/run_choices.hpp>
#include <file_manager/emulators/emulator_page.hpp>

#include <run/credentials/memory_keychain.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace file_manager::emulators {
namespace {

using disk::cbm::testing::TempFolder;
using namespace file_manager::test_support;

struct PageWorld {
    TempFolder folder;
    NoEmulatorEnvironment clean;
    // Members are initialised in declaration order, so `folder` must stay above `file`, whose path
    // is built from it.
    run::setup::SetupFile file{folder / "setup" / "config.json"};
    std::shared_ptr<const run::credentials::Keychain> keychain = std::make_shared<run::credentials::MemoryKeychain>();
    // Replaces the real PATH as the place to look for programs, so emulators installed on the
    // machine play no part.
    std::optional<std::string> search() const { return (folder / "bin").string(); }
    std::vector<Notice> notices;
    // The lambda holds this object's address, so a copied or moved PageWorld would still add
    // notices to the first one.
    std::function<void(Notice)> notify = [this](Notice n) { notices.push_back(std::move(n)); };

    void change(const std::function<void(run::setup::Setup&)>& edit) {
        auto done = file.update([&](run::setup::Setup& s) -> std::expected<void, run::setup::SetupError> {
            edit(s);
            return {};
        });
        ASSERT_TRUE(done) << done.error().message();
    }
    // Shows whether the set-up file was replaced: a new file renamed over the old one has another
    // inode number, while an untouched file keeps its own.
    ino_t inode() const {
        struct stat metadata {};
        ::stat(file.path().c_str(), &metadata);
        return metadata.st_ino;
    }
    // Runs a whole save on the calling thread; with no changed field it returns before any write
    // or notice.
    void save(EmulatorPage& page) {
        const auto changes = changed_fields(page);
        if (changes.empty())
            return;
        apply_saved_emulators(page, file, keychain, search(), save_emulators_job(file, changes), notify);
    }
};

TEST(EmulatorPageTest, RefreshFillsFieldsReadinessAndManagedPaths) {
    PageWorld world;
    stand_in_program(world.folder / "bin" / "x64sc");
    const auto installed = stand_in_program(world.folder / "managed" / "xmega65");
    world.change([&](run::setup::Setup& s) {
        s.set_tool("amiberry", "config", "/c/a.uae");
        s.set_managed("xemu-xmega65", "program", installed.string());
        // No file exists at this path, so the managed entry is expected back with false, and the
        // installed one with true.
        s.set_managed("fs-uae", "program", "/gone/fs-uae");
    });
    EmulatorPage page;
    refresh_emulators(page, world.file, world.keychain, world.search());
    EXPECT_EQ(page.edited.size(), 8u);
    EXPECT_EQ(page.edited.at({"amiberry", "config"}), "/c/a.uae");
    // An unset field is present with empty text, not missing from the map.
    EXPECT_EQ(page.edited.at({"vice-x64sc", "program"}), "");
    EXPECT_EQ(page.saved, page.edited);
    EXPECT_EQ(page.managed.at({"xemu-xmega65", "program"}), (ManagedPath{installed.string(), true}));
    EXPECT_EQ(page.managed.at({"fs-uae", "program"}), (ManagedPath{"/gone/fs-uae", false}));
    ASSERT_EQ(page.readiness.size(), 4u);
    // VICE is ready under its bare name because the search folder holds x64sc; Xemu is ready under
    // its managed path although no xmega65 is in that folder.
    EXPECT_EQ(page.readiness[0], (std::pair{Emulator::Vice, Readiness("x64sc")}));
    EXPECT_EQ(page.readiness[1], (std::pair{Emulator::Xemu, Readiness(installed.string())}));
    ASSERT_EQ(page.floppy_readiness.size(), 2u);
    EXPECT_EQ(page.floppy_readiness[0].first, Emulator::Amiberry);
    EXPECT_EQ(page.error, std::nullopt);

    // An unreadable set-up keeps the rows and says why.
    write_file(world.file.path(), "{");
    refresh_emulators(page, world.file, world.keychain, world.search());
    EXPECT_TRUE(page.error.has_value());
    EXPECT_EQ(page.readiness.size(), 4u);
}

TEST(EmulatorPageTest, SavingWritesOnlyRealChanges) {
    PageWorld world;
    world.change([](run::setup::Setup& s) {
        s.set_tool("vice-x64sc", "program", "/opt/vice/x64sc");
        s.set_tool("other-tool", "program", "kept");
    });
    EmulatorPage page;
    refresh_emulators(page, world.file, world.keychain, world.search());

    // Typed and typed back: nothing to save, no notice.
    emulator_field_input(page, "vice-x64sc", "program", "/x");
    emulator_field_input(page, "vice-x64sc", "program", "/opt/vice/x64sc");
    world.save(page);
    EXPECT_TRUE(world.notices.empty());

    // White space only: the set-up stays as it was and is not rewritten, but the page says it saved.
    const ino_t before = world.inode();
    // The added spaces make the field differ from its saved text, so a save runs; trimmed, the
    // value equals the stored one, so the file is left alone and the field loses its spaces.
    emulator_field_input(page, "vice-x64sc", "program", " /opt/vice/x64sc ");
    world.save(page);
    EXPECT_EQ(world.inode(), before);
    EXPECT_EQ(world.notices.back(), (Notice{"Emulator locations saved.", NoticeTone::Neutral}));
    EXPECT_EQ(page.edited.at({"vice-x64sc", "program"}), "/opt/vice/x64sc");

    // Cleared: the setting goes; a picked path lands in its field; a cancelled dialog changes nothing.
    emulator_field_input(page, "vice-x64sc", "program", "");
    emulator_field_picked(page, std::string("/home/u/Amiga/a.fs-uae"), "fs-uae", "config");
    emulator_field_picked(page, std::nullopt, "fs-uae", "deploy_dir");
    world.save(page);
    auto setup = world.file.read();
    EXPECT_EQ(setup->tool("vice-x64sc", "program"), std::nullopt);
    EXPECT_EQ(setup->tool("fs-uae", "config"), "/home/u/Amiga/a.fs-uae");
    EXPECT_EQ(setup->tool("fs-uae", "deploy_dir"), std::nullopt);
    // A tool the page does not show must survive the save, which writes changed keys and not a
    // whole new set-up.
    EXPECT_EQ(setup->tool("other-tool", "program"), "kept");
}

TEST(EmulatorPageTest, AFailedSaveShowsOnThePage) {
    PageWorld world;
    EmulatorPage page;
    refresh_emulators(page, world.file, world.keychain, world.search());
    emulator_field_input(page, "amiberry", "program", "/opt/amiberry");
    // The file is broken only after the refresh, so the error can come only from the save, which
    // cannot read the set-up.
    write_file(world.file.path(), "[");
    world.save(page);
    ASSERT_TRUE(page.error.has_value());
    EXPECT_TRUE(page.error->starts_with("the setup file ")) << *page.error;
    EXPECT_TRUE(world.notices.empty());
}

TEST(EmulatorChoices, RememberedOnlyWithAReadableSettingsFile) {
    using run_choices::Remember;
    using run_choices::RunKey;
    // The result is a variant: a Remember to be stored, or a Notice when the flag says the
    // settings file was unreadable. `std::get` throws on the wrong one, which fails the test.
    EXPECT_EQ(std::get<Remember>(run_choices::choose_emulator(RunKey::Amiga, Emulator::FsUae, true)),
              (Remember{RunKey::Amiga, "fs-uae"}));
    EXPECT_EQ(std::get<Notice>(run_choices::choose_emulator(RunKey::FloppyEmulator, Emulator::Amiberry, false)).text,
              "The config file could not be read, so the floppy emulator choice cannot be saved.");
    EXPECT_EQ(std::get<Notice>(run_choices::choose_emulator(RunKey::Amiga, Emulator::Amiberry, false)).text,
              "The config file could not be read, so the Amiga emulator choice cannot be saved.");
}

// Saves one machine-tool field as the file manager does, the write's job run here: false when the field did
// not change, so nothing was tried.
bool save_field(PageWorld& world, machines::MachinesState& state, machines::ToolToSave::Field field) {
    const auto tool = machines::tool_to_save(state, field);
    if (!tool)
        return false;
    const auto outcome = machines::bounded_tool_save(world.file, *tool, std::chrono::seconds(30));
    if (machines::apply_tool_save(state, *tool, outcome, world.notify))
        machines::refresh_setup(state, world.file);
    // True means a save was tried, not that it worked: the drawer test gets true together with a
    // notice that no Apollo is saved.
    return true;
}

TEST(MachineTools, EtherloadSavesOnlyAChangedField) {
    PageWorld world;
    // An empty PATH keeps an etherload installed on the machine from being found.
    EnvironmentVariable no_path("PATH", "");
    machines::MachinesState state;
    machines::refresh_setup(state, world.file);
    EXPECT_FALSE(save_field(world, state, machines::ToolToSave::Field::Etherload));

    machines::etherload_input(state, "  /opt/m65/etherload ");
    EXPECT_EQ(machines::tool_to_save(state, machines::ToolToSave::Field::Etherload),
              (machines::ToolToSave{machines::ToolToSave::Field::Etherload, "/opt/m65/etherload"}));
    ASSERT_TRUE(save_field(world, state, machines::ToolToSave::Field::Etherload));
    EXPECT_EQ(world.notices.back(), (Notice{"etherload location saved.", NoticeTone::Neutral}));
    EXPECT_EQ(state.etherload_saved, "/opt/m65/etherload");
    EXPECT_EQ(world.file.read()->tool("mega65-etherload", "program"), "/opt/m65/etherload");
}

TEST(MachineTools, DrawerNeedsADefaultApollo) {
    PageWorld world;
    machines::MachinesState state;
    machines::drawer_input(state, "Work:");
    ASSERT_TRUE(save_field(world, state, machines::ToolToSave::Field::Drawer));
    const Notice attention{"No Apollo is saved, so there is no deploy drawer to set. Connect one first.",
                           NoticeTone::Attention};
    EXPECT_EQ(world.notices.back(), attention);
    EXPECT_EQ(state.retro_status, attention);

    world.change([](run::setup::Setup& s) { ASSERT_TRUE(s.add_machine(run::setup::Kind::Apollo, "V4", "10.0.0.9")); });
    machines::refresh_setup(state, world.file);
    machines::drawer_input(state, "Work:Code ");
    save_field(world, state, machines::ToolToSave::Field::Drawer);
    EXPECT_EQ(world.notices.back(), (Notice{"V4: deploy drawer saved (Work:Code).", NoticeTone::Neutral}));
    EXPECT_EQ(state.drawer_saved, "Work:Code");
    // A successful save clears the earlier attention status.
    EXPECT_EQ(state.retro_status, std::nullopt);

    // Clearing the drawer is a change as well; the notice then names Personal:Sources, the drawer
    // used when none is set.
    machines::drawer_input(state, "");
    save_field(world, state, machines::ToolToSave::Field::Drawer);
    EXPECT_EQ(world.notices.back().text, "V4: deploy drawer saved (Personal:Sources).");
}

} // namespace
} // namespace file_manager::emulators
