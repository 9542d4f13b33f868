// The connections card's etherload location and Apollo deploy drawer, driven by messages over a real shared
// set-up in a temporary home. Python's json module reads back what was written; util-linux flock stands in for
// another program holding the set-up's lock.
#include "app_harness.hpp"
#include "child_process.hpp"
#include "emulators_support.hpp"

#include <file_manager/app/bounded_job.hpp>

#include <run/credentials/memory_keychain.hpp>
#include <run/setup/setup_file.hpp>

#include <test_support/lock_holder.hpp>
#include <test_support/run_program.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

// A namespace of its own: the tests are compiled together in unity builds.
namespace file_manager::app::machine_tools_test {
namespace {

namespace fs = std::filesystem;
using ::run::setup::Kind;
using ::run::setup::Setup;
using ::run::setup::SetupError;
using ::run::setup::SetupFile;
using ::run::testing::Child;
using testing::AppHarness;
using testing::notice_texts;

// What Python's json module reads from the set-up: the etherload program, then each Apollo's drawer.
std::string python_reads(const fs::path& setup) {
    const std::string program = "import json,sys\n"
                                "d=json.load(open(sys.argv[1]))\n"
                                "t=d.get('tools',{}).get('mega65-etherload',{})\n"
                                "print('etherload='+str(t.get('program')))\n"
                                "for m in d.get('machines',[]):\n"
                                "    if m['kind']=='apollo': print(m['name']+'='+str(m.get('drawer')))\n";
    const auto ran = ::test_support::run_program({"/usr/bin/python3", "-c", program, setup.string()});
    EXPECT_TRUE(ran.success()) << ran.err << ran.start_error;
    return ran.out;
}

ino_t inode_of(const fs::path& path) {
    struct stat metadata {};
    ::stat(path.c_str(), &metadata);
    return metadata.st_ino;
}

// A file manager whose home holds the shared set-up: etherload at /opt/m65/etherload and, unless told
// otherwise, a default Apollo "V4" that deploys to Work:Code. The connections card shows it.
class ToolWorld {
  public:
    explicit ToolWorld(bool with_apollo = true, std::optional<std::string> config_warning = std::nullopt)
        : harness(Config{}, std::move(config_warning)) {
        harness.app().keychain = std::make_shared<::run::credentials::MemoryKeychain>();
        harness.run(std::move(harness.first_task));
        app().setup_file = SetupFile::standard();
        EXPECT_EQ(app().setup_file.path(), home.path() / ".config" / "tamlore-labs" / "config.json");
        auto written = app().setup_file.update([&](Setup& setup) -> std::expected<void, SetupError> {
            setup.set_tool("mega65-etherload", "program", "/opt/m65/etherload");
            if (with_apollo) {
                auto apollo = setup.add_machine(Kind::Apollo, "V4", std::string("10.0.0.9"));
                if (!apollo)
                    return std::unexpected(apollo.error());
                return setup.set_drawer(*apollo, "Work:Code");
            }
            return {};
        });
        EXPECT_TRUE(written) << written.error().message();
        harness.send(msg::OpenConnections{PaneId::Left});
        EXPECT_EQ(app().retro.etherload_saved, "/opt/m65/etherload");
        app().notices.clear();
    }
    App& app() { return harness.app(); }
    fs::path setup() const { return home.path() / ".config" / "tamlore-labs" / "config.json"; }
    std::string bytes() const { return ::test_support::read_file(setup()); }
    std::string read_back() const { return python_reads(setup()); }

    ::test_support::TempFolder home;
    test_support::EnvironmentVariable home_variable{"HOME", home.path().c_str()};
    AppHarness harness;
};

// One of the two fields: its messages, its texts on the card, what Python reads with a value saved.
struct ToolField {
    std::string name;
    std::function<Message(std::string)> input;
    Message save;
    std::string machines::MachinesState::*shown;
    std::string machines::MachinesState::*saved;
    std::function<std::string(const std::string&)> read_back; // with V4's drawer or the etherload at `value`
    std::function<std::string(const std::string&)> notice;
    std::string late;
};

std::vector<ToolField> tool_fields() {
    return {
        {"etherload", [](std::string text) { return Message(msg::Run{run_msg::EtherloadInput{std::move(text)}}); },
         Message(msg::Run{run_msg::SaveEtherload{}}), &machines::MachinesState::etherload_input,
         &machines::MachinesState::etherload_saved,
         [](const std::string& value) { return "etherload=" + value + "\nV4=Work:Code\n"; },
         [](const std::string&) { return std::string("etherload location saved."); },
         "The shared set-up did not answer in time, so the etherload location was not saved."},
        {"drawer", [](std::string text) { return Message(msg::Run{run_msg::DrawerInput{std::move(text)}}); },
         Message(msg::Run{run_msg::SaveDrawer{}}), &machines::MachinesState::drawer_input,
         &machines::MachinesState::drawer_saved,
         [](const std::string& value) { return "etherload=/opt/m65/etherload\nV4=" + value + "\n"; },
         [](const std::string& value) {
             return "V4: deploy drawer saved (" + (value == "None" ? std::string("Personal:Sources") : value) + ").";
         },
         "The shared set-up did not answer in time, so the deploy drawer was not saved."},
    };
}

class ToolFields : public ::testing::Test {
  protected:
    ~ToolFields() override {
        lock_holder.reset();
        EXPECT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    }
    // Another program holding the set-up's lock: util-linux flock running `command` until the test ends it.
    void hold_lock(const fs::path& setup, std::vector<std::string> command = {"sleep", "60"}) {
        lock_holder.emplace(setup.string() + ".lock", command);
        ASSERT_TRUE(lock_holder->wait_held()) << lock_holder->start_error();
    }

    test_support::NoEmulatorEnvironment no_emulator_environment;
    std::optional<::test_support::LockHolder> lock_holder;
};

TEST_F(ToolFields, ASavedFieldReachesTheFileAndTheCard) {
    for (const auto& field : tool_fields()) {
        // Trimmed on the way; an empty text removes the setting (the drawer then falls back to its default).
        for (const auto& [typed, stored] : {std::pair{"  Work:Deploy/m65 ", "Work:Deploy/m65"}, {"", "None"}}) {
            SCOPED_TRACE(field.name + " '" + typed + "'");
            ToolWorld world;
            App& app = world.app();
            app.retro.retro_status = Notice{"earlier", NoticeTone::Failure};
            world.harness.send(field.input(typed));
            EXPECT_EQ(app.retro.*field.shown, typed);
            world.harness.send(field.save);
            EXPECT_EQ(world.read_back(), field.read_back(stored));
            EXPECT_EQ(notice_texts(app), std::vector<std::string>{field.notice(stored)});
            EXPECT_EQ(app.notices.back().tone, NoticeTone::Neutral);
            EXPECT_EQ(app.retro.retro_status, std::nullopt);
            const std::string now = stored == std::string("None") ? "" : stored;
            EXPECT_EQ(app.retro.*field.saved, now) << "the card was read again";
            // With none saved, the etherload field offers the one found on the system.
            const auto found = machines::default_etherload();
            const bool offered = now.empty() && field.name == "etherload" && found;
            EXPECT_EQ(app.retro.*field.shown, offered ? found->string() : now);
        }
    }
}

TEST_F(ToolFields, UnchangedTextDoesNothingAndWhiteSpaceAloneDoesNotRewrite) {
    for (const auto& field : tool_fields()) {
        SCOPED_TRACE(field.name);
        ToolWorld world;
        App& app = world.app();
        const std::string saved = app.retro.*field.saved;
        const std::string before = world.bytes();
        const ino_t inode = inode_of(world.setup());

        // Typed and typed back: no job, no notice, the card as it was.
        world.harness.send(field.input("Other:"));
        world.harness.send(field.input(saved));
        EXPECT_TRUE(app.update(field.save).is_none());
        EXPECT_TRUE(app.notices.empty()) << ::testing::PrintToString(notice_texts(app));
        EXPECT_EQ(app.retro.retro_status, std::nullopt);

        // White space around the saved text: the set-up stays as it is, but the save is reported and the
        // field shows the text trimmed.
        world.harness.send(field.input(" " + saved + "\t"));
        world.harness.send(field.save);
        EXPECT_EQ(world.bytes(), before);
        EXPECT_EQ(inode_of(world.setup()), inode) << "the file was not replaced";
        EXPECT_EQ(notice_texts(app), std::vector<std::string>{field.notice(saved)});
        EXPECT_EQ(app.retro.*field.shown, saved);
    }
}

TEST_F(ToolFields, ADrawerWithoutADefaultApolloIsRefusedWithAttentionAndWritesNothing) {
    ToolWorld world(false);
    App& app = world.app();
    const std::string before = world.bytes();
    world.harness.send(msg::Run{run_msg::DrawerInput{"Work:"}});
    world.harness.send(msg::Run{run_msg::SaveDrawer{}});
    const Notice attention{"No Apollo is saved, so there is no deploy drawer to set. Connect one first.",
                           NoticeTone::Attention};
    ASSERT_EQ(app.notices.size(), 1u);
    EXPECT_EQ(app.notices.back(), attention);
    EXPECT_EQ(app.retro.retro_status, attention);
    EXPECT_EQ(world.bytes(), before);
    EXPECT_EQ(app.retro.drawer_input, "Work:") << "what was typed stays";
}

TEST_F(ToolFields, ALockHeldElsewhereGivesUpWithOneNoticeAndWritesNothing) {
    for (const auto& field : tool_fields()) {
        SCOPED_TRACE(field.name);
        ToolWorld world;
        App& app = world.app();
        const std::string before = world.bytes();
        const std::string saved = app.retro.*field.saved;
        hold_lock(world.setup());
        // An update that waited for the lock itself would not come back while the lock is held.
        app.setup_file.set_lock_wait(std::chrono::hours(1));
        app.job_limits.keychain = std::chrono::milliseconds(50);

        world.harness.send(field.input("Late:"));
        const Task save = app.update(field.save);
        EXPECT_FALSE(save.is_none());
        EXPECT_TRUE(app.notices.empty()) << "nothing is decided before the job answers";
        world.harness.run(save);
        EXPECT_EQ(notice_texts(app), std::vector<std::string>{field.late});
        EXPECT_EQ(app.notices.back().tone, NoticeTone::Failure);
        EXPECT_EQ(app.retro.*field.saved, saved);
        EXPECT_EQ(app.retro.*field.shown, "Late:") << "what was typed stays";
        EXPECT_EQ(app.retro.retro_status, std::nullopt);

        // The lock freed after the limit: the abandoned write does nothing.
        lock_holder.reset();
        ASSERT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
        world.harness.collect();
        EXPECT_EQ(world.bytes(), before);
        EXPECT_EQ(app.notices.size(), 1u);
    }
}

TEST_F(ToolFields, WhatAnotherProgramWritesMeanwhileIsKept) {
    for (const auto& field : tool_fields()) {
        SCOPED_TRACE(field.name);
        ToolWorld world;
        App& app = world.app();
        // Another program takes the lock, waits for the word, then replaces the set-up as the family's tools
        // do, adding a tool of its own and a member this program does not know: after the card was read and
        // while the save waits for the lock.
        const fs::path go = world.home.path() / "go";
        const std::string edit = "import json,os,sys\n"
                                 "p=sys.argv[1]; d=json.load(open(p))\n"
                                 "d.setdefault('tools',{})['vice-x64sc']={'program':'/opt/vice/x64sc'}\n"
                                 "d['studio']={'layout':'wide'}\n"
                                 "json.dump(d,open(p+'.new','w'),indent=2)\n"
                                 "os.replace(p+'.new',p)\n";
        hold_lock(world.setup(),
                  {"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; exec /usr/bin/python3 -c \"$2\" \"$3\"",
                   "sh", go.string(), edit, world.setup().string()});

        world.harness.send(field.input("Shared:"));
        const Task save = app.update(field.save);
        ::test_support::write_file(go, "");
        world.harness.run(save);
        EXPECT_EQ(lock_holder->wait(), 0);

        EXPECT_EQ(world.read_back(), field.read_back("Shared:"));
        auto setup = app.setup_file.read();
        ASSERT_TRUE(setup) << setup.error().message();
        EXPECT_EQ(setup->tool("vice-x64sc", "program"), "/opt/vice/x64sc");
        const auto* studio = setup->root().find("studio");
        ASSERT_NE(studio, nullptr);
        EXPECT_NE(world.bytes().find("\"layout\": \"wide\""), std::string::npos);
        EXPECT_EQ(notice_texts(app), std::vector<std::string>{field.notice("Shared:")});
    }
}

TEST_F(ToolFields, RefusalsAndFailuresOfTheSetUp) {
    for (const auto& field : tool_fields()) {
        SCOPED_TRACE(field.name);
        // The file manager's own settings could not be read: the refusal goes on the card, without a notice
        // and without a job.
        {
            ToolWorld world(true, "expected value at line 1 column 1");
            App& app = world.app();
            const std::string before = world.bytes();
            world.harness.send(field.input("Work:"));
            // The card may scroll to show its refusal; nothing else is asked of the runtime.
            const auto task = app.update(field.save);
            EXPECT_TRUE(std::ranges::all_of(task.actions(), [](const gui::TaskAction& action) {
                return std::holds_alternative<gui::TaskAction::Operate>(action.kind);
            }));
            ASSERT_TRUE(app.retro.setup_problem);
            EXPECT_TRUE(app.retro.setup_problem->starts_with("Could not read '")) << *app.retro.setup_problem;
            EXPECT_EQ(app.retro.retro_status, (Notice{*app.retro.setup_problem, NoticeTone::Failure}));
            EXPECT_TRUE(app.notices.empty());
            EXPECT_EQ(world.bytes(), before);
        }
        // An unreadable set-up: the same, found by the job.
        {
            ToolWorld world;
            App& app = world.app();
            ::test_support::write_file(world.setup(), "{ not json");
            world.harness.send(field.input("Work:"));
            world.harness.send(field.save);
            ASSERT_TRUE(app.retro.setup_problem);
            EXPECT_NE(app.retro.setup_problem->find("cannot be read"), std::string::npos) << *app.retro.setup_problem;
            EXPECT_EQ(app.retro.retro_status, (Notice{*app.retro.setup_problem, NoticeTone::Failure}));
            EXPECT_TRUE(app.notices.empty()) << ::testing::PrintToString(notice_texts(app));
            EXPECT_EQ(world.bytes(), "{ not json");
        }
        // The set-up's own error, here a lock it would not wait for: on the card and as a notice.
        {
            ToolWorld world;
            App& app = world.app();
            const std::string before = world.bytes();
            hold_lock(world.setup());
            app.setup_file.set_lock_wait(std::chrono::milliseconds(0));
            world.harness.send(field.input("Work:"));
            world.harness.send(field.save);
            ASSERT_EQ(app.notices.size(), 1u);
            EXPECT_TRUE(app.notices.back().text.starts_with("could not write the setup file"))
                << app.notices.back().text;
            EXPECT_EQ(app.notices.back().tone, NoticeTone::Failure);
            EXPECT_EQ(app.retro.retro_status, app.notices.back());
            lock_holder.reset();
            EXPECT_EQ(world.bytes(), before);
        }
    }
}

} // namespace
} // namespace file_manager::app::machine_tools_test
