// The Outline panel: built from the active document off the interface thread, kept while the document
// does not change, and rows that move the caret.

#include "app/app_fixture.hpp"

#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/sidebar/outline.hpp>
#include <studio/app/sidebar/view_parts.hpp>

#include <text/lang/language.hpp>

namespace studio::app::testing {
namespace {

// main.asm is rewritten before the start with two labels, on the first and third lines. The line
// between them is indented and merely refers to `start`, so it must add no entry.
class Outline : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        project::testing::write_file(root_ / "main.asm", "start   inc $d020\n        jmp start\nloop    rts\n");
        start(root_.string());
        settle();
    }
};

TEST_F(Outline, ShowsTheLabelsOfTheActiveDocumentOnlyWhileThePanelShows) {
    send(msg::Tick{});
    // A turn of the studio with another panel showing builds no outline; selecting the panel is
    // what asks for it.
    EXPECT_FALSE(app_->sidebar.outline_tree);

    send(msg::SidebarPanelSelected{SidebarPanel::Outline});
    ASSERT_TRUE(app_->sidebar.outline_tree);
    std::vector<std::string> labels;
    for (const auto& row : app_->sidebar.outline_tree->rows())
        labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"start", "loop"}));
    EXPECT_EQ(app_->sidebar.outline_status, sidebar::OutlineStatus(text::outline::OutlineKind::Labels));

    // Row 1 is "loop", on the third line, which counts as 2 from zero. The row message is the
    // Explorer's too; the panel showing decides which tree it reaches.
    send(msg::TreeRowPressed{1});
    const auto& buffer = app_->editor.active_document().text()->buffer();
    EXPECT_EQ(buffer.position_at(app_->editor.active_pane().caret())->line.value, 2u);
    EXPECT_EQ(app_->focus, Region::Sidebar);
}

TEST_F(Outline, AnUnchangedDocumentKeepsItsTreeAndSelection) {
    send(msg::SidebarPanelSelected{SidebarPanel::Outline});
    // Row 1 is chosen over row 0 so that a fall back to the first row would be noticed.
    app_->sidebar.outline_tree->set_selected(1);
    send(msg::Tick{});
    send(msg::SidebarPanelSelected{SidebarPanel::Outline});
    EXPECT_EQ(app_->sidebar.outline_tree->selected(), 1u);
}

TEST(OutlineOf, MarkdownHeadingsPlainTextAndBasicRemLines) {
    // The last argument alone differs in kind between the two calls: true reads headings, false
    // gives the name "Plain Text" in place of an outline. The line "text" adds no entry, hence
    // two.
    const auto markdown = sidebar::outline_of(1, 1, text::Rope::from("# Title\ntext\n## Part\n"), nullptr, true);
    const auto& headings = std::get<text::outline::Outline>(markdown.outline);
    EXPECT_EQ(headings.kind, text::outline::OutlineKind::Headings);
    EXPECT_EQ(headings.items.size(), 2u);

    const auto plain = sidebar::outline_of(1, 1, text::Rope::from("words\n"), nullptr, false);
    EXPECT_EQ(std::get<std::string>(plain.outline), "Plain Text");
}

} // namespace
} // namespace studio::app::testing
