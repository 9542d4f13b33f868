/*
 * Runs the tool lookup on PATH-like strings over a real folder tree and checks which file, if any,
 * it returns.
 */
#include <file_manager/app/connect_tasks/mega65_tool.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

TEST(Mega65Tool, FoundOnAbsolutePathEntriesOnly) {
    testing::TempFolder folder;
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "dir" / "mega65_ftp"); // a folder of that name is not the tool
    std::ofstream(folder / "bin" / "mega65_ftp") << "#!/bin/sh\n";
    ::chmod((folder / "bin" / "mega65_ftp").c_str(), 0755);
    const std::string found = (folder / "bin" / "mega65_ftp").string();
    // The entries are a relative one, an empty one between the two colons, dir, then bin; the
    // first three are passed over.
    EXPECT_EQ(default_mega65_tool("relative/bin::" + (folder / "dir").string() + ":" + (folder / "bin").string()),
              found);
    // With no match the lookup turns to a fixed location, so the expected value depends on the
    // machine running the test.
    const std::string fallback = fs::exists("/usr/local/bin/mega65_ftp") ? "/usr/local/bin/mega65_ftp" : "";
    EXPECT_EQ(default_mega65_tool((folder / "dir").string()), fallback);
    // Found through a relative entry only: not taken.
    EXPECT_EQ(default_mega65_tool(fs::relative(folder / "bin").string()), fallback);
}

} // namespace
} // namespace file_manager
