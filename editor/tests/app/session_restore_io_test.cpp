// A saved session restored over the real read helper: every file opens, each pane gets its caret
// and top line once its text arrives, and a capture afterwards gives back the session restored.

#include "app/app_fixtures.hpp"
#include "app/io_fixtures.hpp"
#include "support/temp_folder.hpp"

#include <editor/settings/session.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace editor::testing {
namespace {

using namespace app;

config::EditorLeaf file_leaf(const std::string& path, std::uint64_t caret, bool focused) {
    config::EditorLeaf leaf;
    leaf.path = path;
    leaf.caret = caret;
    leaf.scroll = 1;
    leaf.focused = focused;
    return leaf;
}

// 100 files, one tab each; every tenth tab shows its file twice, side by side, with two carets.
config::EditorSession hundred_file_session(const TempFolder& folder) {
    config::EditorSession session;
    for (int i = 0; i < 100; ++i) {
        std::string path = folder.write(fmt::format("src/f{}.asm", i), fmt::format("; file {}\nlda #{}\nrts\n", i, i));
        config::TabConfig tab;
        tab.title = fmt::format("f{}.asm", i);
        auto caret = static_cast<std::uint64_t>(i % 9);
        tab.panes = config::PaneConfig::leaf(file_leaf(path, caret, true));
        if (i % 10 == 0)
            tab.panes = config::PaneConfig::split(ui::panel::SplitAxis::LeftRight,
                                                  config::PaneConfig::leaf(file_leaf(path, caret, false)),
                                                  config::PaneConfig::leaf(file_leaf(path, caret + 5, true)));
        session.tabs.push_back(std::move(tab));
    }
    session.active_tab = 37;
    return session;
}

TEST(RestoredSessionOverHelper, AHundredFilesAllOpenWithTheirCaretsAndCaptureAsSaved) {
    TempFolder folder;
    io::EditorIo io(TAMLORE_CORVANA_EXE);
    EditorApp editor = fresh_editor();
    const config::EditorSession session = hundred_file_session(folder);

    editor.restore_session_with_hosts(
        session, [](const std::string&) { return std::nullopt; }, [](const std::string&) { return false; });
    ASSERT_TRUE(settle_io(io, editor));

    EXPECT_FALSE(editor.status) << "no file failed to open: " << editor.status->text;
    ASSERT_EQ(editor.documents.size(), 100u) << "two panes of one path share a document";
    for (const auto& [id, document] : editor.documents) {
        ASSERT_TRUE(document.path);
        ASSERT_TRUE(document.is_loaded()) << *document.path;
        const int n = std::stoi(document.path->substr(document.path->rfind("/f") + 2));
        EXPECT_EQ(document.text()->buffer().text().to_string(), fmt::format("; file {}\nlda #{}\nrts\n", n, n));
    }
    EXPECT_TRUE(editor.pending_positions.empty());
    EXPECT_EQ(editor.tabs.active(), 37u);
    EXPECT_EQ(config::capture_session(editor), session);
}

} // namespace
} // namespace editor::testing
