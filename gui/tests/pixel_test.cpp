/*
 * Draws views and icons into images and compares single pixels, or whole pictures, with the
 * expected colours. Most views are rendered by a headless window with ui->render(), where an area
 * nothing covers comes out white; the icon tests call SvgHandle directly and get a picture with a
 * transparent ground. Sample points are chosen well inside or outside a shape, away from
 * antialiased edges. Some icon tests also cross threads, decoding or rendering on one and reading
 * the result on another.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <optional>
#include <thread>

namespace gui_test {
namespace {

using gui::Color;
using gui::Length;

// The square covers 4..20 of a 24-unit view box, which leaves a clear margin of 4 units on each
// side to test against.
constexpr const char* square_icon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="4" y="4" width="16" height="16" fill="black"/></svg>)";

TEST(Pixels, ContainerBackgroundBorderAndTintedIconLandWhereLaidOut) {
    Headless ui(
        State{}, app([](const State&) -> Element {
            gui::ContainerStyle panel;
            panel.background = Color::rgb8(200, 30, 30);
            // The border of 2 pixels is drawn inside the container's 100 × 60, which is why the
            // pixels at x 0 and at (99, 59) are expected to be blue.
            panel.border = gui::Border{Color::rgb8(0, 0, 255), 2.0f, {}};
            // The tint replaces the black the icon is drawn in and leaves its clear parts clear.
            Element icon = gui::svg(gui::SvgHandle::from_memory(std::string_view(square_icon)))
                               .width(Length::fixed(48))
                               .height(Length::fixed(48))
                               .tint(Color::rgb8(0, 200, 0));
            return gui::row<Message>({
                gui::container<Message>(gui::space()).width(Length::fixed(100)).height(Length::fixed(60)).style(panel),
                gui::container<Message>(icon).padding(10),
            });
        }),
        QSize(300, 100));
    const QImage image = ui->render();
    EXPECT_EQ(pixel(image, 50, 30), QColor(200, 30, 30)); // background
    EXPECT_EQ(pixel(image, 0, 30), QColor(0, 0, 255));    // border
    EXPECT_EQ(pixel(image, 99, 59), QColor(0, 0, 255));
    EXPECT_EQ(pixel(image, 50, 80), QColor(Qt::white)); // below the container
    // The icon's square covers 8..40 of its 48 pixels, drawn at x 110, y 10 and tinted green.
    EXPECT_EQ(pixel(image, 110 + 24, 10 + 24), QColor(0, 200, 0));
    // This point lies in the icon's margin, so the window's white has to show through.
    EXPECT_EQ(pixel(image, 110 + 2, 10 + 2), QColor(Qt::white));
}

// The studio decodes its icons on a thread of its own while the window is made; they are drawn here.
TEST(Pixels, AnIconDecodedOnAnotherThreadIsDrawnOnThisOne) {
    // Called on this thread before the other one starts, so that the decoding thread does not run
    // ahead of the application.
    gui::ensure_gui_application();
    std::optional<gui::SvgHandle> handle;
    // The join has to come before the handle is read: it is what makes the other thread's write
    // finished and visible here.
    std::thread([&] { handle = gui::SvgHandle::from_memory(std::string_view(square_icon)); }).join();
    ASSERT_TRUE(handle->is_valid());
    // At 24 × 24 one pixel is one view-box unit, so (12, 12) is inside the square and (1, 1) in
    // its margin.
    const QImage picture = handle->render(QSize(24, 24), Color::rgb8(0, 200, 0));
    EXPECT_EQ(pixel(picture, 12, 12), QColor(0, 200, 0));
    EXPECT_EQ(pixel(picture, 1, 1).alpha(), 0);
}

// The window lays an icon out before it draws it and has it rendered meanwhile on a pool thread: what it draws
// is then exactly the picture it would have rendered itself, whether the pool got there first or not.
TEST(Pixels, AnIconRenderedAheadHasThePixelsOfOneRenderedInPlace) {
    gui::ensure_gui_application();
    constexpr const char* ring_icon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
        R"(stroke-width="2" stroke-linecap="round"><circle cx="12" cy="12" r="9"/><path d="M8 12h8"/></svg>)";
    // No tint leaves the icon's own currentColor in force, so that path is compared too.
    const std::optional<Color> tints[] = {std::nullopt, Color::rgb8(0, 200, 0), Color::rgb8(46, 230, 214)};
    const int sizes[] = {10, 12, 16, 21, 32};
    const auto in_place = gui::SvgHandle::from_memory(std::string_view(ring_icon));
    for (const bool wait_for_the_pool : {true, false}) {
        SCOPED_TRACE(wait_for_the_pool ? "the pool first" : "racing the pool");
        // Made anew in each round, so the racing round does not start from the handle the first
        // round had already filled.
        const auto ahead = gui::SvgHandle::from_memory(std::string_view(ring_icon));
        for (const int size : sizes)
            for (const auto& tint : tints)
                ahead.render_ahead(QSize(size, size), tint);
        // Waiting here means the pictures asked for are ready before the first is drawn. Without
        // the wait, render() may come before, during or after the pool's work on the same picture,
        // and the result has to be the same.
        if (wait_for_the_pool)
            QThreadPool::globalInstance()->waitForDone();
        for (const int size : sizes)
            for (const auto& tint : tints) {
                SCOPED_TRACE(size);
                const QImage drawn = ahead.render(QSize(size, size), tint);
                // The size is asserted first so that a picture of the wrong size is reported as
                // such and not merely as unequal pixels.
                ASSERT_EQ(drawn.size(), QSize(size, size));
                EXPECT_EQ(drawn, in_place.render(QSize(size, size), tint));
            }
    }
}

TEST(Pixels, TextIsDrawnInTheInheritedColourAndRoundedCornersStayClear) {
    Headless ui(State{}, app([](const State&) -> Element {
                    gui::ContainerStyle style;
                    style.background = Color::black();
                    style.text_color = Color::rgb8(255, 255, 0);
                    style.border.radius = gui::Radius::all(10);
                    return gui::container<Message>(gui::text("\u2588\u2588").size(20)).padding(10).style(style);
                }),
                QSize(200, 100));
    const QImage image = ui->render();
    EXPECT_EQ(pixel(image, 0, 0), QColor(Qt::white)); // outside the rounded corner
    EXPECT_EQ(pixel(image, 5, 20), QColor(Qt::black));
    // A full block glyph in the middle of the first character cell.
    EXPECT_EQ(pixel(image, 16, 23), QColor(255, 255, 0));
}

TEST(Pixels, HoveredButtonUsesItsHoveredStyleAndScrolledContentIsClipped) {
    Headless ui(
        State{}, app([](const State&) -> Element {
            Element button = gui::button<Message>(gui::space().width(Length::fixed(40)).height(Length::fixed(20)))
                                 .on_press(Pressed{"b"})
                                 .style([](gui::ButtonStatus status) {
                                     // The style is asked for with the current status, so the same
                                     // button is green at rest and blue under the pointer without
                                     // any change in the application's state.
                                     gui::ButtonStyle style;
                                     style.background = status == gui::ButtonStatus::Hovered ? Color::rgb8(0, 0, 200)
                                                                                             : Color::rgb8(0, 200, 0);
                                     return style;
                                 });
            std::vector<Element> rows;
            for (int i = 0; i < 10; ++i) {
                gui::ContainerStyle style;
                // Neighbouring rows differ in colour, so scrolling by one row of 10 pixels turns
                // black into red at the same window position.
                style.background = i % 2 ? Color::rgb8(255, 0, 0) : Color::rgb8(0, 0, 0);
                rows.push_back(
                    gui::container<Message>(gui::space()).width(Length::fill()).height(Length::fixed(10)).style(style));
            }
            Element list = gui::scrollable<Message>(gui::column<Message>(std::move(rows)))
                               .id(gui::Id("list"))
                               .height(Length::fixed(30))
                               .width(Length::fixed(50));
            return gui::column<Message>({button, list});
        }),
        QSize(100, 100));
    // The pointer has not entered the window yet, so this frame shows the button at rest.
    QImage image = ui->render();
    EXPECT_EQ(pixel(image, 20, 10), QColor(0, 200, 0));
    EXPECT_EQ(pixel(image, 20, 35), QColor(0, 0, 0)); // list row 0 at y 30..40
    ui->move_to({20, 10});
    // After this the pixel at y 35 shows the content's y 15, which is row 1.
    ui.run_task(gui::scroll_to(gui::Id("list"), {std::nullopt, 10.0f}));
    image = ui->render();
    EXPECT_EQ(pixel(image, 20, 10), QColor(0, 0, 200));
    EXPECT_EQ(pixel(image, 20, 35), QColor(255, 0, 0)); // row 1 scrolled up
    // The list ends at y 60. Its 100 pixels of rows would run on to y 120 if they were not
    // clipped.
    EXPECT_EQ(pixel(image, 20, 65), QColor(Qt::white)); // nothing drawn below the list
}

} // namespace
} // namespace gui_test
