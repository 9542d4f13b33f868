// The settings saver the file manager hands every change to: what reaches the file, in which form, and
// what happens when the file or its lock is not as it was at start.

#include <file_manager/app/settings/config_saver.hpp>
#include <file_manager/config/config_file.hpp>

#include "reading.hpp"
#include "test_support.hpp"

#include <test_support/lock_holder.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

using app::ConfigSaver;
using test_support::slurp;

constexpr std::chrono::seconds generous{20};

Config standalone_record() {
    Config config;
    config.places.bookmarks = {Place{"local", "/home/me"}};
    config.theme = "amber";
    config.show_menu_bar = true;
    config.font_size = 12.0f;
    return config;
}

TEST(ConfigSaver, TheLatestRecordLandsAndWhatTheStandaloneToolOwnsStays) {
    testing::TempFolder folder;
    const fs::path path = folder / "settings" / "config.json";
    {
        // The first save creates the folder and the file.
        ConfigSaver first(path);
        first.save(Config{});
        ASSERT_TRUE(first.wait_idle(generous));
        EXPECT_EQ(load_config(path).value, Config{});
    }
    ASSERT_TRUE(save_config(path, standalone_record(), std::nullopt, ConfigOwner::Standalone));

    ConfigSaver saver(path);
    Config record;
    record.theme = "other";
    record.places.recents = {Place{"local", "/elsewhere"}};
    for (int size = 8; size <= 30; ++size) {
        record.font_size = static_cast<float>(size);
        record.save_sshfs_connection(SshfsConnection{"box:/srv" + std::to_string(size), "/mnt/box"});
        saver.save(record);
    }
    ASSERT_TRUE(saver.wait_idle(generous));

    const auto loaded = load_config(path);
    ASSERT_FALSE(loaded.reason) << *loaded.reason;
    EXPECT_EQ(loaded.value.font_size, 30.0f);
    EXPECT_EQ(loaded.value.sshfs_connections, record.sshfs_connections);
    // Places, theme and the menu bar belong to the standalone tool.
    EXPECT_EQ(loaded.value.theme, "amber");
    EXPECT_EQ(loaded.value.show_menu_bar, true);
    EXPECT_EQ(loaded.value.places, standalone_record().places);
    for (const auto& item : fs::directory_iterator(path.parent_path())) {
        const auto name = item.path().filename().string();
        EXPECT_TRUE(name == "config.json" || name == "config.json.lock") << "left behind: " << name;
    }
}

TEST(ConfigSaver, AFileThatBecameUnreadableIsNeverWrittenOver) {
    testing::TempFolder folder;
    const fs::path path = folder / "config.json";
    for (const std::string& bytes : {std::string("{"), std::string(R"({"theme": "a", "theme": "b"})")}) {
        std::ofstream(path, std::ios::binary) << bytes;
        ConfigSaver saver(path);
        Config record;
        record.font_size = 20.0f;
        saver.save(record);
        ASSERT_TRUE(saver.wait_idle(generous));
        EXPECT_EQ(slurp(path), bytes);
    }
}

TEST(ConfigSaver, ASaveRefusedByAHeldLockLeavesTheFileAndTheNextSaveLands) {
    testing::TempFolder folder;
    const fs::path path = folder / "config.json";
    ASSERT_TRUE(save_config(path, Config{}, std::nullopt, ConfigOwner::Standalone));
    const std::string before = slurp(path);
    // util-linux flock holds the lock until it is ended.
    std::optional<::test_support::LockHolder> holder;
    holder.emplace(folder / "config.json.lock");
    ASSERT_TRUE(holder->wait_held()) << holder->start_error();

    ConfigSaver saver(path);
    Config record;
    record.font_size = 21.0f;
    saver.save(record);
    ASSERT_TRUE(saver.wait_idle(generous)); // the save gives up after its bounded wait
    EXPECT_EQ(slurp(path), before);

    holder.reset();
    record.font_size = 22.0f;
    saver.save(record);
    ASSERT_TRUE(saver.wait_idle(generous));
    EXPECT_EQ(load_config(path).value.font_size, 22.0f);
}

} // namespace
} // namespace file_manager
