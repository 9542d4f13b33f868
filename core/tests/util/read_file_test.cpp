#include <core/config/settings_file.hpp>
#include <core/read_file.hpp>

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// Files a user or a cloned repository may put where a settings, set-up, project or theme file belongs:
// none of them blocks the reader or grows its memory, and each gives one plain sentence.
TEST(ReadRegularFile, RefusesWhatIsNoRegularFileWithoutBlocking) {
    core::testing::TempDir dir;
    const auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.json");
    std::ofstream(dir.path() / "big.json") << std::string(2000, ' ');
    std::ofstream(dir.path() / "ok.json") << "{}";
    std::filesystem::create_directory(dir.path() / "folder.json");

    const struct {
        const char* name;
        std::string expected; // the bytes, or the error's message
    } cases[] = {
        {"fifo.json", "not a regular file"},   {"zero.json", "not a regular file"},
        {"big.json", "the file is too large"}, {"missing.json", "No such file or directory"},
        {"folder.json", "Is a directory"},     {"ok.json", "{}"},
    };
    for (const auto& c : cases) {
        auto read = core::read_regular_file(dir.path() / c.name, 1000);
        EXPECT_EQ(read ? *read : read.error().message(), c.expected) << c.name;
    }
    EXPECT_EQ(core::read_regular_file(dir.path() / "missing.json", 1000).error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(core::read_regular_file(dir.path() / "zero.json", 1000).error(), core::ReadRefusal::NotRegular);
    EXPECT_EQ(core::read_regular_file(dir.path() / "big.json", 2000).value().size(), 2000u);

    EXPECT_EQ(core::config::read_settings_text(fifo).error(), "not a regular file");
    EXPECT_EQ(core::config::read_settings_text(dir.path() / "zero.json").error(), "not a regular file");
    EXPECT_EQ(core::config::read_settings_text(dir.path() / "big.json", 1000).error(), "the file is too large");
    EXPECT_EQ(core::config::read_settings_text(dir.path() / "missing.json").value(), std::nullopt);
}

} // namespace
