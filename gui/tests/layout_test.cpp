/*
 * Checks where the layout puts widgets and what text measures, and that the built-in font faces
 * are the ones used. The layout cases are a table: a headless 800 × 600 window is made for each
 * view and the bounds of the named boxes are compared with rectangles worked out by hand. The text
 * sizes rest on the metrics of the Hack face, so the font tests further down guard the same ground
 * from the other side.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace gui_test {
namespace {

using gui::Length;

// A fixed-size box that names itself so the test can find its bounds.
Element box(const char* id, Length width, Length height) {
    return gui::container<Message>(gui::space().width(Length::fill()).height(Length::fill()))
        .id(gui::Id(id))
        .width(width)
        .height(height);
}

// One row of the table: a name for the failure trace, a function that makes the element tree when
// the window asks for its view, and the ids to look up with their expected rectangles.
struct LayoutCase {
    const char* name;
    std::function<Element()> view;
    std::vector<std::pair<const char*, QRectF>> expected;
};

// A pinned card is kept inside the area by its size: at (700, 590) a card of 330 × 80 is moved to
// 800 − 330 = 470 and 600 − 80 = 520. With 900 pixels of width that rule would give −100, and the
// left edge wins, so it stays at 0.
TEST(Layout, NestedRowsColumnsAndContainersPlaceChildrenByTheirLengths) {
    const std::vector<LayoutCase> cases = {
        {"row splits free width by fill portions",
         [] {
             // The fixed box and two gaps take 100 + 20 of the 800 pixels. The remaining 680 are
             // split 1 : 3 into 170 and 510.
             return gui::row<Message>({box("a", Length::fixed(100), Length::fixed(20)),
                                       box("b", Length::fill_portion(1), Length::fixed(20)),
                                       box("c", Length::fill_portion(3), Length::fixed(20))})
                 .spacing(10)
                 .width(Length::fill());
         },
         {{"a", QRectF(0, 0, 100, 20)}, {"b", QRectF(110, 0, 170, 20)}, {"c", QRectF(290, 0, 510, 20)}}},
        {"column with padding and a filling child",
         [] {
             // The padding leaves 760 × 580. The fixed heights 50 and 40 and two gaps of 5 take
             // 100 of that, so the filling child gets 480 and starts at 10 + 50 + 5 = 65.
             return gui::column<Message>({box("top", Length::fill(), Length::fixed(50)),
                                          box("rest", Length::fill(), Length::fill()),
                                          box("bottom", Length::fixed(30), Length::fixed(40))})
                 .padding(gui::Padding{10, 20, 10, 20})
                 .spacing(5);
         },
         {{"top", QRectF(20, 10, 760, 50)}, {"rest", QRectF(20, 65, 760, 480)}, {"bottom", QRectF(20, 550, 30, 40)}}},
        {"shrinking container around a shrinking row, centred in a filling one",
         [] {
             // The row measures 40 + 4 + 60 = 104 by 30, and the padding of 3 makes it 110 × 36.
             // Centred, it starts at (800 − 110) / 2 = 345 and (600 − 36) / 2 = 282. The lower box
             // is centred in the row's height: 285 + (30 − 10) / 2 = 295.
             Element inner = gui::container<Message>(gui::row<Message>({box("x", Length::fixed(40), Length::fixed(10)),
                                                                        box("y", Length::fixed(60), Length::fixed(30))})
                                                         .spacing(4)
                                                         .align_items(gui::Align::Center))
                                 .padding(3)
                                 .id(gui::Id("inner"));
             return gui::container<Message>(inner).center();
         },
         {{"inner", QRectF(345, 282, 110, 36)}, {"x", QRectF(348, 295, 40, 10)}, {"y", QRectF(392, 285, 60, 30)}}},
        {"fill inside a shrinking column takes the widest sibling's width",
         [] {
             // A filling child cannot set the width of a column that shrinks to its children, so
             // the fixed box decides it and the other stretches to those 200 pixels instead of to
             // the window's 800.
             return gui::column<Message>({box("wide", Length::fixed(200), Length::fixed(10)),
                                          box("stretch", Length::fill(), Length::fixed(10))})
                 .width(Length::shrink());
         },
         {{"wide", QRectF(0, 0, 200, 10)}, {"stretch", QRectF(0, 10, 200, 10)}}},
        {"pinned where it fits, at its point",
         [] { return gui::pinned<Message>(box("card", Length::fixed(300), Length::fixed(80)), QPointF(120, 40)); },
         {{"card", QRectF(120, 40, 300, 80)}}},
        {"pinned near the right and bottom edges, moved back by its own size",
         [] { return gui::pinned<Message>(box("card", Length::fixed(330), Length::fixed(80)), QPointF(700, 590)); },
         {{"card", QRectF(470, 520, 330, 80)}}},
        {"pinned left of or above the corner, or at no number, at the corner",
         [] {
             // The two pinned areas share the height of 600 equally, so the second starts at y 300
             // and its point's y of 5 lands at 305. Its x is not a number and counts as 0.
             return gui::column<Message>(
                 {gui::pinned<Message>(box("before", Length::fixed(50), Length::fixed(20)), QPointF(-30, -10)),
                  gui::pinned<Message>(box("nan", Length::fixed(50), Length::fixed(20)), QPointF(std::nan(""), 5))});
         },
         {{"before", QRectF(0, 0, 50, 20)}, {"nan", QRectF(0, 305, 50, 20)}}},
        {"pinned content wider than the area stays at its left edge",
         [] { return gui::pinned<Message>(box("card", Length::fixed(900), Length::fixed(20)), QPointF(100, 0)); },
         {{"card", QRectF(0, 0, 800, 20)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view captures c by reference; that holds because the window lives only for this pass
        // of the loop.
        Headless ui(State{}, app([&](const State&) { return c.view(); }), QSize(800, 600));
        for (const auto& [id, rect] : c.expected) {
            const auto bounds = ui->bounds_of(gui::Id(id));
            // A missing id ends the whole test here, remaining cases included, since the bounds
            // are dereferenced next.
            ASSERT_TRUE(bounds.has_value()) << id;
            EXPECT_EQ(*bounds, rect) << id;
        }
    }
}

// Four letters at 20 pixels are about 48 pixels wide and two words with their space about 108. In
// 80 pixels each word therefore gets its own line, which makes four lines of 20 × 1.3 = 26 pixels.
TEST(Layout, TextMeasuresWithTheHackFaceAndWrapsInNarrowRoom) {
    Headless ui(State{}, app([](const State&) -> Element {
                    return gui::column<Message>({
                        gui::text("0123456789").size(20).id(gui::Id("one-line")),
                        gui::container<Message>(gui::text("aaaa bbbb cccc dddd").size(20).id(gui::Id("wrapped")))
                            .width(Length::fixed(80)),
                    });
                }),
                QSize(400, 300));
    const auto line = ui->bounds_of(gui::Id("one-line"));
    ASSERT_TRUE(line);
    // Hack advances 0.602 em: ten characters at 20 pixels are about 120 pixels; line height 1.3.
    EXPECT_NEAR(line->width(), 120.0, 2.0);
    EXPECT_NEAR(line->height(), 26.0, 0.01);
    const auto wrapped = ui->bounds_of(gui::Id("wrapped"));
    ASSERT_TRUE(wrapped);
    EXPECT_LE(wrapped->width(), 80.0);
    EXPECT_NEAR(wrapped->height(), 4 * 26.0, 0.01);
}

} // namespace
} // namespace gui_test

namespace gui_test {
namespace {

// The window comes first because Qt's font classes need a GUI application to exist.
TEST(Fonts, TheThreeEmbeddedFacesAnswerForHackRegularBoldAndItalic) {
    Headless ui(State{}, app([](const State&) { return Element(gui::text("x")); }), QSize(10, 10));
    EXPECT_TRUE(gui::register_hack_faces());
    const struct {
        gui::Font font;
        bool bold;
        bool italic;
    } cases[] = {{gui::Font{}, false, false}, {gui::Font{}.bold(), true, false}, {gui::Font{}.italic(), false, true}};
    for (const auto& c : cases) {
        // QFontInfo describes the font Qt really matched, not the one requested, so a silent fall
        // back to another family or a synthesised match shows up here.
        const QFontInfo info(c.font.to_qfont(16));
        EXPECT_EQ(info.family(), "Hack");
        EXPECT_EQ(info.bold(), c.bold);
        EXPECT_EQ(info.italic(), c.italic);
        EXPECT_EQ(info.pixelSize(), 16);
    }
}

// Reads the file byte for byte; the stream buffer iterators skip no white space. A file that
// cannot be opened gives an empty vector, which the comparison in the caller then reports as a
// difference.
std::vector<unsigned char> installed_face(const char* file) {
    std::ifstream in(std::string("/usr/share/fonts/truetype/hack/") + file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Registering gives back the memory pages the faces' bytes were read into; the bytes must read the same after.
TEST(Fonts, TheFacesReadTheSameOnceRegistered) {
    Headless ui(State{}, app([](const State&) { return Element(gui::text("x")); }), QSize(10, 10));
    EXPECT_TRUE(gui::register_hack_faces());
    const struct {
        gui::HackFace face;
        const char* file;
    } cases[] = {{gui::HackFace::Regular, "Hack-Regular.ttf"},
                 {gui::HackFace::Bold, "Hack-Bold.ttf"},
                 {gui::HackFace::Italic, "Hack-Italic.ttf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto installed = installed_face(c.file);
        const auto bytes = gui::hack_face(c.face);
        // Passing both end iterators makes a difference in length count as unequal, instead of
        // reading past the shorter range.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), installed.begin(), installed.end()));
    }
}

} // namespace
} // namespace gui_test
