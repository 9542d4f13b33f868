// A comparison against a branch in the headless window over a real git repository, as a user goes: the
// changed file opens with the live text on the left, with the keyboard, and the baseline's snapshot on the
// right, under the caption "main (…) ↔ now"; a commit on the branch moves the caption, the list and the open
// tab to the new commit once Source Control has read the status; and the studio started again brings the
// comparison's live half back as a tab of its file, without the snapshot.

#include "app/editor_window.hpp"

#include <editor/settings/session.hpp>

#include <fmt/format.h>

#include <QImage>

#include <cstdlib>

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

    // How many pixels of the left or the right half of the editor's text area are drawn in a changed line's
    // tint: green where lines stand only on the new side, red where they stand only on the old one.
    int tinted(bool left, core::theme::Color tint) {
        const QImage frame = ui().render();
        const auto region = app_->layout().editor();
        const auto& bg = app_->theme.bg;
        const auto mix = [](float below, float above) { return below * 0.85f + above * 0.15f; };
        const QColor want = QColor::fromRgbF(mix(bg.r, tint.r), mix(bg.g, tint.g), mix(bg.b, tint.b));
        const int x0 = static_cast<int>(region.x + (left ? 0 : region.width / 2));
        const int x1 = static_cast<int>(region.x + (left ? region.width / 2 : region.width));
        // Below the tab strip, whose inactive tabs come close to a tint.
        const int y0 = static_cast<int>(region.y + 40);
        const int y1 = static_cast<int>(region.y + region.height / 2);
        int hits = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const QColor c = frame.pixelColor(x, y);
                hits += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                            std::abs(c.blue() - want.blue()) <
                        12;
            }
        return hits;
    }
    // The new side drawn on the left, the old side on the right.
    void expect_new_side_left() {
        const auto ok = app_->theme.ok;
        const auto danger = app_->theme.danger;
        EXPECT_GT(tinted(true, ok), 200) << "the new side's added text is drawn on the left";
        EXPECT_EQ(tinted(false, ok), 0);
        EXPECT_GT(tinted(false, danger), 200) << "the old side's removed text is drawn on the right";
        EXPECT_EQ(tinted(true, danger), 0);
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

    // The live text on the left with the keyboard, the baseline on the right; the caption is the session's.
    EXPECT_EQ(active_title(), fmt::format("main.asm [{}]", caption));
    EXPECT_EQ(panes_left_to_right(), (std::vector<std::pair<std::string, bool>>{{edited, false}, {first, true}}));
    EXPECT_FALSE(app_->editor.active_pane().compare_role->old_side) << "the current side has the keyboard";
    ASSERT_TRUE(pump_until([&] { return tinted(true, app_->theme.ok) + tinted(false, app_->theme.ok) > 0; }))
        << "the pair's diff is drawn";
    expect_new_side_left();

    // View ▸ Git Diff (staged) of the same file, once it is staged, puts the new side on the left too: the
    // index's text left of HEAD's. Tabs ▸ Close Tab goes back to the comparison.
    git({"add", "main.asm"});
    ASSERT_TRUE(choose("View", "Git Diff (staged)"));
    ASSERT_TRUE(pump_until([&] {
        const auto& role = app_->editor.active_pane().compare_role;
        return role && role->kind == editor::compare::DiffKind::Staged;
    })) << all_texts();
    EXPECT_EQ(panes_left_to_right(), (std::vector<std::pair<std::string, bool>>{{edited, false}, {first, true}}));
    ASSERT_TRUE(pump_until([&] { return tinted(true, app_->theme.ok) + tinted(false, app_->theme.ok) > 0; }))
        << "the pair's diff is drawn";
    expect_new_side_left();
    ASSERT_TRUE(choose("Tabs", "Close Tab"));
    ASSERT_EQ(active_title(), fmt::format("main.asm [{}]", caption));

    // A commit on the branch outside the studio; Source Control's ↻ reads the status.
    git({"commit", "-q", "-am", "Second"});
    const std::string second_commit = head();
    ASSERT_NE(second_commit, first_commit);
    ASSERT_NO_FATAL_FAILURE(click_id("studio-git-refresh"));
    const std::string moved = fmt::format("main ({}) ↔ now", second_commit);
    EXPECT_TRUE(pump_until([&] { return shows(moved) && app_->editor.comparison->files().empty(); })) << all_texts();
    EXPECT_EQ(active_title(), fmt::format("main.asm [{}]", moved));
    EXPECT_EQ(panes_left_to_right(), (std::vector<std::pair<std::string, bool>>{{edited, false}, {edited, true}}))
        << "the baseline side now holds what the new commit holds";

    // Quit and start again: the comparison's live half comes back as a plain tab of main.asm beside the first
    // one, active as the comparison tab was; its snapshot is not restored.
    ui_.reset();
    ASSERT_TRUE(sends_exit(msg::Quit{}));
    app_.reset();
    start(root_.string());
    settle();
    const auto& tabs = app_->editor.tabs;
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs.active(), 1u);
    for (const auto& entry : tabs.entries()) {
        ASSERT_EQ(entry.item.pane_ids().size(), 1u);
        const auto* pane = entry.item.panes.find(entry.item.focused);
        ASSERT_NE(pane, nullptr);
        EXPECT_FALSE(pane->compare_role.has_value());
        EXPECT_EQ(app_->editor.documents.at(pane->document).path, (root_ / "main.asm").string());
        EXPECT_EQ(entry.item.title.find("↔"), std::string::npos) << entry.item.title;
    }
}

} // namespace
} // namespace studio::app::testing
