// A tab split into two panes of one document in the studio's window: the pointer moved from a word in one pane
// straight onto the same word in the other keeps a hovered pane, so the word's help card shows over the pane
// entered, in both directions and at both splits.

#include "app/editor_window.hpp"

#include <editor/render/hover_card.hpp>

namespace studio::app::testing {
namespace {

class WindowSplitHover : public EditorWindowFixture {
  public:
    // Where the pane under `probe` has its top-left corner in the window, and which pane it is.
    std::pair<editor::app::PaneId, QPointF> pane_under(QPointF probe) {
        ui().move_to(probe);
        ui().render();
        EXPECT_TRUE(studio().editor.drag);
        if (!studio().editor.drag)
            return {0, probe};
        const auto [pane, at] = *studio().editor.drag;
        return {pane, probe - QPointF(at.x, at.y)};
    }

    // The centre of the text cell at (line, column) of a pane at `origin`, scrolled to its top.
    QPointF cell_in(QPointF origin, std::size_t line, std::size_t column) {
        const auto& editor = studio().editor;
        const auto [w, h] = editor.cell_size;
        const auto gutter = static_cast<float>(editor::render::gutter_cells(editor, editor.active_pane()));
        return origin + QPointF(editor::render::kPanePadding + w * (gutter + static_cast<float>(column) + 0.5f),
                                editor::render::kPanePadding + h * (static_cast<float>(line) + 0.5f));
    }

    std::optional<std::string> card_title() {
        const auto text = editor::render::hover_text(studio().editor);
        return text ? std::optional(text->title) : std::nullopt;
    }
};

TEST_F(WindowSplitHover, TheHoveredPaneFollowsThePointerAcrossTheSplit) {
    for (const std::string_view split : {"Split Left/Right", "Split Top/Bottom"}) {
        SCOPED_TRACE(split);
        ui_.reset();
        app_.reset();
        ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
        ASSERT_TRUE(choose("View", split));
        std::vector<editor::app::PaneId> panes;
        studio().editor.active_tab().panes.leaf_ids(panes);
        ASSERT_EQ(panes.size(), 2u);
        const auto region = studio().layout().editor();
        const bool across = split == "Split Left/Right";
        // A point well inside each half of the editor area.
        const QPointF first_probe(region.x + (across ? region.width / 4 : region.width / 2),
                                  region.y + (across ? region.height / 2 : region.height / 4));
        const QPointF second_probe(region.x + (across ? region.width * 3 / 4 : region.width / 2),
                                   region.y + (across ? region.height / 2 : region.height * 3 / 4));
        const auto [first, first_origin] = pane_under(first_probe);
        const auto [second, second_origin] = pane_under(second_probe);
        ASSERT_NE(first, second);
        const QPointF word_in_first = cell_in(first_origin, 0, 9);
        const QPointF word_in_second = cell_in(second_origin, 0, 9);

        // Into the first pane from outside the editor area: the card shows over it.
        const QPointF outside(region.x + region.width / 2, 13);
        ui().move_to(outside);
        ui().move_to(word_in_first);
        // The card names the word once the document is coloured, on the syntax workers.
        ASSERT_TRUE(pump_until([&] { return card_title().has_value(); })) << "no help card over \"rts\"";
        const auto title = card_title();
        ASSERT_TRUE(shows(*title)) << all_texts();

        for (const auto& [to, pane] : {std::pair{word_in_second, second}, std::pair{word_in_first, first}}) {
            ui().move_to(to);
            ui().render();
            EXPECT_TRUE(studio().editor.drag) << "pane " << pane << " lost its hover as the pointer entered it";
            if (studio().editor.drag) {
                EXPECT_EQ(studio().editor.drag->first, pane);
            }
            EXPECT_EQ(card_title(), title);
            EXPECT_TRUE(shows(*title)) << all_texts();
        }

        // Out of the editor area altogether, no pane is hovered and no card shows.
        ui().move_to(outside);
        ui().render();
        EXPECT_FALSE(studio().editor.drag);
        EXPECT_FALSE(shows(*title)) << all_texts();
    }
}

} // namespace
} // namespace studio::app::testing
