/*
 * Drives small views in a headless window with made-up pointer, wheel and clock input and checks
 * what they publish and where their widgets end up. The views use fixed sizes, so the positions
 * clicked follow from adding up heights and widths. Input goes in through ui->, while messages and
 * tasks go through ui itself. take_messages() hands over the messages gathered since the last call
 * and leaves none behind, so a later check in the same test sees only what came after. Widgets are
 * looked up by id with bounds_of(), which gives nothing for a widget that is not laid out.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

namespace gui_test {
namespace {

using gui::Length;

// The name serves as label and as message payload, so an expected message tells which button was
// hit. The size is fixed at 100 × 30 because the tests work out their click positions from it.
Element labelled_button(const char* name) {
    return gui::button<Message>(gui::text(name))
        .on_press(Pressed{name})
        .width(Length::fixed(100))
        .height(Length::fixed(30));
}

// The column puts the button at y 0..30 and the 50 × 50 mouse area at y 30..80. A click at (25,
// 55) therefore hits the middle of the area, and x 75 at the same height lies past its right edge.
TEST(Pointer, ClickOnAButtonOrMouseAreaPublishesItsMessageAndABesideClickDoesNot) {
    Headless ui(State{}, app([](const State&) -> Element {
                    return gui::column<Message>({
                        labelled_button("save"),
                        gui::mouse_area<Message>(
                            gui::container<Message>(gui::space()).width(Length::fixed(50)).height(Length::fixed(50)))
                            .on_press(Pressed{"area"})
                            .on_right_press(Pressed{"area-right"})
                            .interaction(gui::CursorShape::Pointer),
                    });
                }),
                QSize(400, 300));
    ui->click({50, 15});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Pressed{"save"}});
    ui->click({150, 15}); // beside the button
    ui->click({25, 55});  // the mouse area starts at y 30
    ui->click({25, 55}, gui::MouseButton::Right);
    ui->click({75, 55}); // beside the area
    EXPECT_EQ(ui.take_messages(), (std::vector<Message>{Pressed{"area"}, Pressed{"area-right"}}));
    // The last click left the pointer beside the area, so the cursor shape has to come from this
    // move alone.
    ui->move_to({25, 55});
    EXPECT_EQ(ui->host().cursor_shape(), gui::CursorShape::Pointer);
}

// The first button covers x 0..100 and the second x 100..200. The second has no on_press, which is
// what makes it disabled.
TEST(Pointer, ButtonPublishesOnlyWhenReleasedOverItAndNeverWhenDisabled) {
    Headless ui(State{}, app([](const State&) -> Element {
                    return gui::row<Message>(
                        {labelled_button("ok"), gui::button<Message>(gui::text("off")).width(Length::fixed(100))});
                }),
                QSize(400, 100));
    ui->move_to({50, 15});
    ui->press();
    // The pointer leaves the button while it is held down, so the release at (300, 80) must cancel
    // the press instead of publishing it.
    ui->move_to({300, 80});
    ui->release();
    ui->click({150, 15});
    EXPECT_TRUE(ui.messages().empty());
}

// The stack draws its last child on top. The opaque wrapper covers the whole window, so it takes
// the pointer even at (5, 5), where nothing of the dialog is drawn and the mouse area behind would
// otherwise publish "behind" and set its cursor.
TEST(Pointer, ModalLayerBlocksClicksAndHoverOfTheViewBehind) {
    Headless ui(State{}, app([](const State&) -> Element {
                    Element base = gui::mouse_area<Message>(gui::container<Message>(gui::space()).center())
                                       .on_press(Pressed{"behind"})
                                       .interaction(gui::CursorShape::Pointer);
                    Element dialog = gui::button<Message>(gui::text("ok")).on_press(Pressed{"dialog"});
                    Element modal = gui::opaque<Message>(gui::container<Message>(dialog).center());
                    return gui::stack<Message>({base, modal});
                }),
                QSize(200, 200));
    ui->click({5, 5});
    ui->move_to({5, 5});
    EXPECT_NE(ui->host().cursor_shape(), gui::CursorShape::Pointer);
    // The dialog button is centred in the 200 × 200 window, so this point hits it whatever size
    // its label gives it.
    ui->click({100, 100});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Pressed{"dialog"}});
}

// The content is count × row_height tall and scrolls in whatever room the window gives. The
// vertical offset is cut to a whole number and sent as text, so a scroll to 45 arrives as
// Typed{"45"}.
Element rows(int count, float row_height) {
    std::vector<Element> children;
    for (int i = 0; i < count; ++i)
        children.push_back(gui::container<Message>(gui::text("row " + std::to_string(i)))
                               .id(gui::Id("row-" + std::to_string(i)))
                               .height(Length::fixed(row_height)));
    return gui::scrollable<Message>(gui::column<Message>(std::move(children)).width(Length::fill()))
        .id(gui::Id("list"))
        .on_scroll([](gui::Viewport v) { return Message(Typed{std::to_string(static_cast<int>(v.offset.y()))}); });
}

// The steps build on each other, since each scroll starts from the offset the one before it left.
// Negative deltas move down the content.
TEST(Scrolling, WheelScrollsTheContentAndClampsAtBothEnds) {
    Headless ui(State{}, app([](const State&) { return rows(100, 20); }), QSize(200, 100));
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Pixels, 0, -45});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"45"}});
    // One line counts as 60 pixels: 45 + 60 = 105.
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Lines, 0, -1});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"105"}});
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Lines, 0, -1000});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"1900"}}); // 100 × 20 − 100
    ui->scroll({50, 50}, {gui::ScrollDelta::Unit::Lines, 0, 1000});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"0"}});
    ui->scroll({50, 150}, {gui::ScrollDelta::Unit::Lines, 0, -1}); // outside the window's list
    EXPECT_TRUE(ui.messages().empty());
}

// Clicks have to be matched against the scrolled position, not the laid-out one. The 50 buttons of
// 20 pixels make 1000 pixels of content in a 100-pixel view.
TEST(Scrolling, ScrollToAndSnapToMoveTheViewAndClicksLandOnScrolledContent) {
    Headless ui(
        State{},
        [] {
            auto a = app([](const State&) -> Element {
                std::vector<Element> children;
                for (int i = 0; i < 50; ++i)
                    children.push_back(gui::button<Message>(gui::text("b"))
                                           .on_press(Pressed{std::to_string(i)})
                                           .height(Length::fixed(20))
                                           .width(Length::fill())
                                           .padding(0));
                return gui::scrollable<Message>(gui::column<Message>(std::move(children))).id(gui::Id("list"));
            });
            return a;
        }(),
        QSize(200, 100));
    // An offset of 200 puts button 10 at the top edge, so y 5 in the window is y 205 in the
    // content, and 205 / 20 gives button 10. The empty first value asks for nothing on the
    // horizontal axis.
    ui.run_task(gui::scroll_to(gui::Id("list"), {std::nullopt, 200.0f}));
    ui->click({50, 5});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Pressed{"10"}});
    // Unlike scroll_to this takes a fraction of the scroll range: 1.0 means the end, an offset of
    // 1000 − 100 = 900. The click at y 95 is then y 995 in the content, inside button 49.
    ui.run_task(gui::snap_to(gui::Id("list"), {std::nullopt, 1.0f}));
    ui->click({50, 95});
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Pressed{"49"}});
}

// A drag maps the thumb's travel onto the scroll range, not onto the content height: 40 / 80 ×
// (2000 − 100) = 950.
TEST(Scrolling, DraggingTheScrollerMovesTheContentProportionally) {
    Headless ui(State{}, app([](const State&) { return rows(100, 20); }), QSize(200, 100));
    // The thumb is 100 × 100 / 2000 → at least 20 pixels tall at the top of the 10-pixel rail.
    ui->move_to({195, 5});
    ui->press();
    ui->move_to({195, 45}); // 40 of the 80 pixels of travel: half way
    ui->release();
    // A single message is expected, so pressing the thumb and letting it go must publish nothing
    // themselves.
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"950"}});
}

// The content is 20000 pixels tall in a 100-pixel view. A lazy column still has to account for the
// height of rows it skips, or scrolling to row 500 would land elsewhere.
TEST(Scrolling, LazyColumnLaysOutOnlyTheRowsInTheViewport) {
    Headless ui(
        State{}, app([](const State&) -> Element {
            std::vector<Element> children;
            for (int i = 0; i < 1000; ++i)
                children.push_back(gui::text("row " + std::to_string(i))
                                       .id(gui::Id("t" + std::to_string(i)))
                                       .height(Length::fixed(20)));
            return gui::scrollable<Message>(gui::column<Message>(std::move(children)).lazy()).id(gui::Id("list"));
        }),
        QSize(200, 100));
    EXPECT_TRUE(ui->bounds_of(gui::Id("t3")));
    EXPECT_FALSE(ui->bounds_of(gui::Id("t500")));
    ui.run_task(gui::scroll_to(gui::Id("list"), {std::nullopt, 10000.0f}));
    EXPECT_TRUE(ui->bounds_of(gui::Id("t500")));
    // The bounds are in the coordinates of the content, without the scroll offset taken off: row
    // 500 starts at 500 × 20 = 10000 although it is shown at the top of the window.
    EXPECT_EQ(ui->bounds_of(gui::Id("t500"))->top(), 10000);
    EXPECT_EQ(ui->bounds_of(gui::Id("t500"))->height(), 20);
    EXPECT_FALSE(ui->bounds_of(gui::Id("t3")));
}

// The padding puts the 20 × 20 target at 5..25 on both axes. A tip placed above it with a gap of 4
// has only one pixel of room, so it must be moved to stay in the window.
TEST(Tooltip, ShowsAfterTheDelayAndStaysInsideTheWindow) {
    Headless ui(State{}, app([](const State&) -> Element {
                    Element target =
                        gui::container<Message>(gui::space()).width(Length::fixed(20)).height(Length::fixed(20));
                    Element tip = gui::text("a long tip text").id(gui::Id("tip"));
                    return gui::container<Message>(gui::tooltip<Message>(target, tip, gui::Placement::Top)
                                                       .gap(4)
                                                       .delay(std::chrono::milliseconds(30)))
                        .padding(5);
                }),
                QSize(300, 200));
    ui->move_to({10, 10});
    // Time passes only as far as advance() says, so the 30 ms delay can be checked to the
    // millisecond: nothing after 29, shown after one more.
    ui->advance(std::chrono::milliseconds(29));
    EXPECT_FALSE(ui->bounds_of(gui::Id("tip")));
    ui->advance(std::chrono::milliseconds(1));
    // An assertion rather than an expectation, because the bounds are dereferenced below.
    ASSERT_TRUE(ui->bounds_of(gui::Id("tip")));
    const auto tip = ui->bounds_of(gui::Id("tip"));
    EXPECT_GE(tip->left(), 0.0); // snapped into the window although the target sits at its edge
    EXPECT_GE(tip->top(), 0.0);
    // Leaving the target removes the tip at once; no time is advanced here.
    ui->move_to({200, 150});
    EXPECT_FALSE(ui->bounds_of(gui::Id("tip")));
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

// The popup takes only the anchor's 20 pixels in the column, so "below" starts at y 20 and the
// menu hangs over it. With the gap of 2 the menu starts at y 22, and its two rows cover 22..42 and
// 42..62.
TEST(Overlay, PopupFloatsBelowItsAnchorAboveLaterSiblingsAndTakesTheirClicks) {
    Headless ui(State{}, app([](const State&) -> Element {
                    Element anchor = gui::button<Message>(gui::text("menu"))
                                         .on_press(Pressed{"anchor"})
                                         .width(gui::Length::fixed(80))
                                         .height(gui::Length::fixed(20));
                    Element menu = gui::column<Message>({
                        gui::button<Message>(gui::text("open"))
                            .on_press(Pressed{"open"})
                            .width(gui::Length::fixed(100))
                            .height(gui::Length::fixed(20)),
                        gui::button<Message>(gui::text("quit"))
                            .on_press(Pressed{"quit"})
                            .width(gui::Length::fixed(100))
                            .height(gui::Length::fixed(20)),
                    });
                    Element below = gui::button<Message>(gui::text("below"))
                                        .on_press(Pressed{"below"})
                                        .width(gui::Length::fixed(200))
                                        .height(gui::Length::fixed(100));
                    return gui::column<Message>(
                        {gui::popup<Message>(anchor, gui::container<Message>(menu).id(gui::Id("menu"))).gap(2), below});
                }),
                QSize(300, 200));
    // Centred under the anchor it would start at x −10; it is kept inside the window.
    EXPECT_EQ(ui->bounds_of(gui::Id("menu")), QRectF(0, 22, 100, 40));
    ui->click({50, 50});  // "quit" lies over the "below" button
    ui->click({150, 50}); // beside the menu: the button below takes it
    EXPECT_EQ(ui.take_messages(), (std::vector<Message>{Pressed{"quit"}, Pressed{"below"}}));
}

} // namespace
} // namespace gui_test
