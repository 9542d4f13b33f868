// A comparison against a branch in the headless window over a real git repository, as a user goes: the
// changed file opens with the baseline on the left and the current text on the right, as its caption
// "main (…) ↔ now" reads; a commit on the branch moves the caption, the list and the open tab to the new
// commit once Source Control has read the status; and the studio started again does not bring the
// comparison's tab back as a second plain tab of the file.

#include "app/editor_window.hpp"

#include <editor/settings/session.hpp>

#include <fmt/format.h>

namespace studio::app::testing {
namespace {

class WindowCompareFollow : public EditorWindowFixture {
  public:
    std::string git(std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"git", "-c", "user.name=t", "-c", "user.email=t@example.invalid", "-c", "commit.gpgsign=false"});
        const auto ran = project::testing::run_program(args, root_.string());
        EXPECT_EQ(ran.status, 0) << ran.output;
        return ran.output;
    }
    std::string head() {
        std::string id = git({"rev-parse", "--short=9", "HEAD"});
        id.erase(id.find_last_not_of('\n') + 1);
        return id;
    }

    void click_id(std::string_view id) {
        ui().render();
        const auto bounds = ui().bounds_of(gui::Id(std::string(id)));
        ASSERT_TRUE(bounds) << id;
        ui().click(bounds->center());
        ui().render();
    }

    // The panes of the active tab from left to right, as (document text, is the baseline side).
    std::vector<std::pair<std::string, bool>> panes_left_to_right() {
        const auto& editor = app_->editor;
        std::vector<std::pair<std::string, bool>> out;
        const auto& tab = editor.tabs.entries()[editor.tabs.active()].item;
        for (auto id : tab.pane_ids()) {
            const auto* pane = tab.panes.find(id);
            const auto* text = editor.documents.at(pane->document).text();
            out.emplace_back(text ? text->buffer().text().to_string() : "",
                             pane->compare_role && pane->compare_role->old_side);
        }
        return out;
    }

    std::string active_title() const {
        const auto& editor = app_->editor;
        return editor.tabs.entries()[editor.tabs.active()].item.title;
    }
};

TEST_F(WindowCompareFollow, SidesCaptionCommitAndRestoreAgree) {
    const std::string first = "  lda #1\n  rts\n";
    ASSERT_NO_FATAL_FAILURE(open_window(first));
    git({"init", "-q", "-b", "main"});
    git({"add", "-A"});
    git({"commit", "-q", "-m", "First"});
    const std::string first_commit = head();

    // The buffer is changed and saved.
    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    app_->focus = Region::Editor;
    type("ggA ; two");
    named(gui::NamedKey::Escape);
    type(":w");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return read_file(root_ / "main.asm") != first; }));
    ASSERT_EQ(text_of_editor(), read_file(root_ / "main.asm"));

    // Source Control's ⇄, the branch typed into the picker, Return; then View ▸ Open Changed File.
    ASSERT_TRUE(choose("Window", "Source Control"));
    ASSERT_TRUE(pump_until([&] { return app_->git.has_read() && !app_->git.busy(); })) << all_texts();
    ASSERT_NO_FATAL_FAILURE(click_id("studio-git-compare"));
    ASSERT_TRUE(pump_until([&] {
        return app_->editor.compare_picker && app_->editor.compare_picker->listing().has_value();
    })) << all_texts();
    type("main");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return app_->editor.comparison && !app_->editor.comparison->files().empty(); }))
        << all_texts();
    const std::string caption = fmt::format("main ({}) ↔ now", first_commit);
    EXPECT_TRUE(shows(caption)) << all_texts();
    ASSERT_TRUE(choose("View", "Open Changed File"));
    ASSERT_TRUE(pump_until([&] { return app_->editor.active_pane().compare_role.has_value(); })) << all_texts();
    const std::string edited = text_of_editor();

    // "main ↔ now": the baseline stands on the left, the current text on the right with the keyboard.
    EXPECT_EQ(active_title(), fmt::format("main.asm [{}]", caption));
    EXPECT_EQ(panes_left_to_right(), (std::vector<std::pair<std::string, bool>>{{first, true}, {edited, false}}));
    EXPECT_FALSE(app_->editor.active_pane().compare_role->old_side) << "the current side has the keyboard";

    // A commit on the branch outside the studio; Source Control's ↻ reads the status.
    git({"commit", "-q", "-am", "Second"});
    const std::string second_commit = head();
    ASSERT_NE(second_commit, first_commit);
    ASSERT_NO_FATAL_FAILURE(click_id("studio-git-refresh"));
    const std::string moved = fmt::format("main ({}) ↔ now", second_commit);
    EXPECT_TRUE(pump_until([&] { return shows(moved) && app_->editor.comparison->files().empty(); })) << all_texts();
    EXPECT_EQ(active_title(), fmt::format("main.asm [{}]", moved));
    EXPECT_EQ(panes_left_to_right(), (std::vector<std::pair<std::string, bool>>{{edited, true}, {edited, false}}))
        << "the baseline side now holds what the new commit holds";

    // Quit and start again: one tab of main.asm, and no comparison tab.
    ui_.reset();
    ASSERT_TRUE(sends_exit(msg::Quit{}));
    app_.reset();
    start(root_.string());
    settle();
    const auto session = editor::config::capture_session(app_->editor);
    std::size_t showing_main = 0;
    for (const auto& entry : app_->editor.tabs.entries()) {
        EXPECT_EQ(entry.item.title.find("↔"), std::string::npos) << entry.item.title;
        for (auto id : entry.item.pane_ids()) {
            const auto& doc = app_->editor.documents.at(entry.item.panes.find(id)->document);
            showing_main += doc.path == (root_ / "main.asm").string();
        }
    }
    EXPECT_EQ(showing_main, 1u);
}

} // namespace
} // namespace studio::app::testing
