// The Search tab driven through the studio's messages: searches on their worker, the summary line, the
// switches, opening a hit, go to definition with one and with several hits, and a search replaced
// before it finished.

#include "services/workbench_fixture.hpp"

#include <studio/app/search_in_files/ops.hpp>

namespace studio::services::testing {
namespace {

using namespace app::search_in_files;

// Adds two library files with known contents, so the expected counts can be worked out by hand:
// rts stands in main.asm and more.asm, dex and bne once each in util.asm, and loop starts a line
// in both library files.
class SearchPanel : public Workbench {
  protected:
    void SetUp() override {
        Workbench::SetUp();
        home_.write("demo/lib/util.asm", "; helpers\nloop:\n  dex\n  bne loop\n");
        home_.write("demo/lib/more.asm", "loop:\n  rts\n");
    }
    // Takes the same two steps as a user, typing and then Enter, and returns once the worker's
    // result has reached the panel.
    void search(std::string query) {
        send(app::msg::Search{panel_msg::QueryChanged{std::move(query)}});
        send(app::msg::Search{panel_msg::Run{}});
        finish();
    }
    // Ticks the app until the running search is gone, since the result arrives while the app
    // ticks. The ASSERT leaves just this helper when the wait times out, so the calling test
    // carries on.
    void finish() {
        ASSERT_TRUE(tick_until([&] { return !app_->search.running.has_value(); }));
    }
    const Panel& panel() const { return app_->search; }
};

TEST_F(SearchPanel, AQueryListsItsHitsAndTheSummaryCountsThem) {
    EXPECT_EQ(panel().summary(), "Search in Files — Enter runs the search");
    // The upper-case query finds the lower-case rts because match case is off by default.
    search("RTS");
    ASSERT_TRUE(panel().last.has_value());
    EXPECT_EQ(panel().last->results.hits.size(), 2u);
    EXPECT_EQ(panel().summary(), "2 hits for RTS in 2 of 4 files");
    search("dex");
    EXPECT_EQ(panel().summary(), "1 hit for dex in 1 of 4 files");
}

TEST_F(SearchPanel, SwitchesRerunOnlyWhenSomethingIsShown) {
    // No result is on show yet, so the switch flips its flag and starts no worker.
    send(app::msg::Search{panel_msg::ToggleMatchCase{}});
    EXPECT_TRUE(panel().match_case);
    EXPECT_FALSE(panel().running.has_value());
    send(app::msg::Search{panel_msg::QueryChanged{"RTS"}});
    send(app::msg::Search{panel_msg::Run{}});
    finish();
    // With match case on, RTS misses the lower-case rts. The empty result still counts as shown,
    // which is why the next toggle starts a search by itself.
    EXPECT_TRUE(panel().last->results.hits.empty());
    send(app::msg::Search{panel_msg::ToggleMatchCase{}});
    EXPECT_TRUE(panel().running.has_value());
    finish();
    EXPECT_EQ(panel().last->results.hits.size(), 2u);
}

TEST_F(SearchPanel, ABadPatternShowsItsErrorUntilTheNextKeystroke) {
    send(app::msg::Search{panel_msg::ToggleRegex{}});
    // The unclosed group makes the pattern invalid. The failed search still ends, so finish() does
    // not hang on it.
    search("(loop");
    EXPECT_EQ(panel().summary(), "pattern: missing closing parenthesis");
    // The edit alone takes the error away and brings back the idle hint; no new run is needed.
    send(app::msg::Search{panel_msg::QueryChanged{"(loop)"}});
    EXPECT_EQ(panel().summary(), "Search in Files — Enter runs the search");
    send(app::msg::Search{panel_msg::Clear{}});
    EXPECT_TRUE(panel().query.empty());
    EXPECT_FALSE(panel().last.has_value());
}

TEST_F(SearchPanel, AHitOpensItsFileAtItsLine) {
    search("bne");
    ASSERT_EQ(panel().last->results.hits.size(), 1u);
    send(app::msg::Search{panel_msg::OpenHit{0}});
    settle();
    EXPECT_EQ(app_->editor.active_document().path, (root_ / "lib/util.asm").string());
    const auto& buffer = app_->editor.active_document().text()->buffer();
    // Lines count from zero: "; helpers" is 0, "loop:" 1, "dex" 2 and "bne loop" 3.
    EXPECT_EQ(buffer.position_at(app_->editor.active_pane().caret())->line.value, 3u);
    EXPECT_EQ(app_->focus, app::Region::Editor);
    send(app::msg::Search{panel_msg::OpenHit{5}}); // past the list: nothing
}

TEST_F(SearchPanel, GoToDefinitionJumpsToOneHitAndListsSeveral) {
    // Takes the label out of more.asm, leaving util.asm with the one definition. The indented "bne
    // loop" there is a use and must not count as a second hit.
    home_.write("demo/lib/more.asm", "wait\n  rts\n");
    (void)go_to_definition(*app_, "loop");
    finish();
    // A single hit is jumped to directly and never becomes the panel's result list.
    EXPECT_FALSE(panel().last.has_value());
    settle();
    EXPECT_EQ(app_->editor.active_document().path, (root_ / "lib/util.asm").string());

    home_.write("demo/lib/more.asm", "loop:\n  rts\n");
    (void)go_to_definition(*app_, "loop");
    finish();
    ASSERT_TRUE(panel().last.has_value());
    // With several hits the panel takes over the search as if the user had set it up: pattern,
    // both switches, and the Search tab brought into view.
    EXPECT_TRUE(panel().regex);
    EXPECT_TRUE(panel().match_case);
    // The first alternative wants the name at the start of a line, after at most one of the
    // characters . @ !, and the \b keeps loop from matching a longer name such as loop2.
    EXPECT_TRUE(panel().query.starts_with("^[.@!]?loop\\b|"));
    EXPECT_TRUE(panel().summary().starts_with("2 definitions of loop in 2 of"));
    EXPECT_EQ(app_->bottom_tab, app::BottomTab::Search);
    EXPECT_TRUE(app_->output_visible);

    (void)go_to_definition(*app_, "nowhere");
    finish();
    EXPECT_EQ(notice_text(), "no definition of nowhere in the project, attached folders or include paths");
    (void)go_to_definition(*app_, "x-y");
    // No finish() comes before this check: a text that is not a name is refused within the call
    // itself.
    EXPECT_EQ(notice_text(), "go to definition needs a name, and \"x-y\" is not one");
}

TEST_F(SearchPanel, OnlyTheLatestSearchReachesThePanel) {
    send(app::msg::Search{panel_msg::QueryChanged{"dex"}});
    send(app::msg::Search{panel_msg::Run{}});
    // Sent without waiting for the dex search, so this run replaces one that may still be working.
    // A late dex result must not overwrite the rts one.
    send(app::msg::Search{panel_msg::QueryChanged{"rts"}});
    send(app::msg::Search{panel_msg::Run{}});
    finish();
    ASSERT_TRUE(panel().last.has_value());
    EXPECT_EQ(panel().last->label, "rts");
    EXPECT_EQ(panel().generation, 2u);
}

} // namespace
} // namespace studio::services::testing
