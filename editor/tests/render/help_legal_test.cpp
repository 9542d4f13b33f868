#include "render_fixtures.hpp"

#include <editor/help/help.hpp>
#include <editor/legal/legal.hpp>
#include <editor/render/dialog_frame.hpp>
#include <editor/render/view.hpp>

#include "../support/run_program.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace editor::help {
namespace {

using testing::editor_with_text;

TEST(HelpPages, KeysAreExactAndEveryPageHasRows) {
    EXPECT_EQ(page_from_key("vim"), HelpPage::Vim);
    EXPECT_EQ(page_from_key("Vim"), std::nullopt);
    EXPECT_EQ(page_from_key("tab"), std::nullopt);
    EXPECT_EQ(scroll_id(HelpPage::Tabs), "editor-help-tabs");
    auto editor = editor_with_text("x");
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(page_rows(editor, static_cast<HelpPage>(i)).empty());
    EXPECT_EQ(page_rows(editor, HelpPage::General)[1], (Row{"Ctrl+O", "Open file"}));
    EXPECT_EQ(page_rows(editor, HelpPage::Standard).size(), 38u);
}

TEST(HelpPages, ReviewKeysFollowTheKeyMap) {
    auto editor = editor_with_text("x");
    editor.keymap_profile = app::KeymapProfile::Vim;
    EXPECT_EQ(page_rows(editor, HelpPage::Review)[0].keys, ":compare");
    editor.keymap_profile = app::KeymapProfile::Standard;
    EXPECT_EQ(page_rows(editor, HelpPage::Review)[0].keys, "Compare Against… (View menu)");
}

TEST(HelpPages, DialogSizeFollowsTheArea) {
    auto editor = editor_with_text("x");
    editor.region_size.reset();
    auto size = render::dialog_size(editor);
    EXPECT_EQ(size.width, 868);
    EXPECT_EQ(size.height, 668);
    editor.region_size = std::pair{400.0f, 300.0f};
    size = render::dialog_size(editor);
    EXPECT_EQ(size.width, 368);
    EXPECT_EQ(size.height, 268);
    EXPECT_FLOAT_EQ(size.rail, 0.32f * 368);
}

TEST(HelpPages, HelpAndLegalAreModalLayers) {
    auto editor = editor_with_text("x");
    editor.help_open = true;
    EXPECT_TRUE(render_host::has_modal(editor));
    EXPECT_TRUE(render_host::modal_overlay(editor));
    editor.help_open = false;
    editor.legal_page = app::LegalPage::Licences;
    EXPECT_TRUE(render_host::modal_overlay(editor));
    testing::send(editor, app::msg::ShowHelpPage{"vim"});
    EXPECT_TRUE(editor.help_open);
    EXPECT_EQ(editor.help_page, "vim");
}

// Every Debian package that holds a library the program loads, and every npm package, is named on
// the licence page with its version (the sanitizer runtimes of test builds are not shipped).
TEST(Licences, NameEveryLinkedPackageAndNpmPackage) {
    const std::string_view page = legal::licences_text();
    auto ldd = editor::testing::run_program({"ldd", TAMLORE_CORVANA_EXE}, {}, {"LC_ALL=C"});
    ASSERT_EQ(ldd.exit_status, 0);
    std::istringstream lines(ldd.out);
    std::set<std::string> packages;
    for (std::string line; std::getline(lines, line);) {
        auto arrow = line.find("=> /");
        if (arrow == std::string::npos)
            continue;
        std::string path = line.substr(arrow + 3, line.find(' ', arrow + 3) - arrow - 3);
        for (const std::string& candidate : {path, "/usr" + path}) {
            auto owner = editor::testing::run_program({"dpkg", "-S", candidate}, {}, {"LC_ALL=C"});
            if (owner.exit_status == 0) {
                packages.insert(owner.out.substr(0, owner.out.find(':')));
                break;
            }
        }
    }
    ASSERT_FALSE(packages.empty());
    for (const auto& package : packages) {
        if (package.starts_with("libasan") || package.starts_with("libubsan"))
            continue;
        auto version =
            editor::testing::run_program({"dpkg-query", "-W", "-f", "${Version}", package}, {}, {"LC_ALL=C"});
        ASSERT_EQ(version.exit_status, 0);
        EXPECT_NE(page.find("### " + package + " " + version.out), std::string_view::npos) << package;
    }
    EXPECT_NE(page.find("### Hack"), std::string_view::npos);
    EXPECT_NE(page.find("### Lucide"), std::string_view::npos);
    EXPECT_NE(page.find("### tree-sitter "), std::string_view::npos);
}

} // namespace
} // namespace editor::help
