// The explorer over the real read helper: a big folder in the order Python computes, and folders that
// cannot be listed.

#include "workspace/explorer_host.hpp"

#include "support/run_program.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace editor::testing {
namespace {

namespace fs = std::filesystem;

// The same order computed on its own: folders (links to folders too) first, then the names with broken
// bytes replaced and lower-cased, then the raw names; ".git" left out. One raw name in hex per line.
constexpr const char* kPythonOrder = R"(
import os, sys
rows = []
with os.scandir(os.fsencode(sys.argv[1])) as entries:
    for entry in entries:
        if entry.name == b".git":
            continue
        lowered = entry.name.decode("utf-8", "replace").lower().encode("utf-8")
        rows.append((0 if entry.is_dir() else 1, lowered, entry.name))
rows.sort()
sys.stdout.write("".join(name.hex() + "\n" for _, _, name in rows))
)";

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes)
        out += fmt::format("{:02x}", c);
    return out;
}

// 20,000 entries: folders, files and links whose names differ in case, in letters that lower-case to
// more than one character or only at a word's end, in bytes that are not UTF-8, and names that meet
// once lower-cased.
void fill(const fs::path& folder) {
    const std::vector<std::string> stems{"alpha",
                                         "Alpha",
                                         "ALPHA",
                                         "\xC3\x89t\xC3\xA9",
                                         "\xC3\xA9t\xC3\xA9",
                                         "stra\xC3\x9F"
                                         "e",
                                         "STRASSE",
                                         "\xC4\xB0stanbul",
                                         "istanbul",
                                         "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",
                                         "\xCF\x83\xCE\xBF\xCF\x86",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "emoji\xF0\x9F\x98\x80",
                                         "bad\xFF",
                                         "cut\xC3",
                                         "_under",
                                         "-dash",
                                         "Zeta"};
    fs::create_directories(folder / ".git");
    std::ofstream(folder / ".gitignore") << "x\n";
    std::ofstream(folder / "readme") << "x\n";
    std::ofstream(folder / "README") << "x\n";
    fs::create_directory_symlink(folder / ".git", folder / "link-to-folder");
    fs::create_symlink(folder / "readme", folder / "link-to-file");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    std::size_t count = 7; // the entries above
    for (std::size_t i = 0; count < 20'000; ++i, ++count) {
        const std::string& stem = stems[i % stems.size()];
        // Either the number or the stem comes first, so stems also decide between numbers.
        const std::string name =
            i % 2 == 0 ? stem + std::to_string(i / 3) : std::to_string(i % 97) + stem + std::to_string(i);
        const fs::path path = folder / name;
        if (i % 9 == 0)
            fs::create_directory(path);
        else
            std::ofstream(path) << i;
    }
}

class ExplorerOverTheReadHelper : public ::testing::Test {
  protected:
    TempFolder folder_;
};

TEST_F(ExplorerOverTheReadHelper, ListsATwentyThousandEntryFolderInTheOrderPythonComputes) {
    const fs::path big = fs::path(folder_.path()) / "big";
    fs::create_directory(big);
    fill(big);
    ASSERT_EQ(std::distance(fs::directory_iterator(big), fs::directory_iterator()), 20'000);

    const auto peer = run_program({"python3", "-c", kPythonOrder, big.string()}, {}, {"LC_ALL=C"});
    ASSERT_EQ(peer.exit_status, 0) << peer.err;
    std::vector<std::string> expected;
    std::istringstream lines(peer.out);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), 19'999u) << "all but .git";

    ExplorerHost host({{big, 1}});
    host.click("big");
    ASSERT_TRUE(host.answered([&] { return !host.explorer().loading(big); }));
    std::cout << "[ measure  ] 20,000 entries taken in and shown in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(host.longest_update()).count() << " ms\n";

    std::vector<std::string> shown;
    for (const workspace::Row& row : host.explorer().rows()) {
        if (row.depth != 1)
            continue;
        const auto path = host.explorer().row_path(row);
        ASSERT_TRUE(path) << row.label;
        shown.push_back(hex(path->filename().native()));
    }
    EXPECT_EQ(shown, expected);
}

TEST_F(ExplorerOverTheReadHelper, FoldersThatCannotBeListedShowWhy) {
    const std::string file = folder_.write("plain.txt", "x\n");
    ExplorerHost host({{folder_ / "gone", 1}, {file, 2}});
    host.click("gone");
    host.click("plain.txt");
    ASSERT_TRUE(host.answered([&] { return !host.explorer().any_loading(); }));
    std::vector<std::pair<std::string, std::optional<workspace::RowStatus>>> rows;
    for (const workspace::Row& row : host.explorer().rows())
        rows.emplace_back(row.label, workspace::ExplorerState::row_status(row));
    using workspace::RowStatus;
    EXPECT_EQ(rows, (decltype(rows){{"gone", std::nullopt},
                                    {"gone no longer exists", RowStatus::Error},
                                    {"plain.txt", std::nullopt},
                                    {"plain.txt is not a folder any more", RowStatus::Error}}));
    EXPECT_FALSE(host.editor().io_pending());

    host.send(app::explorer_msg::RevealActiveFile{});
    EXPECT_EQ(host.explorer().notice, std::nullopt) << "no active file, nothing to reveal";
}

} // namespace
} // namespace editor::testing
