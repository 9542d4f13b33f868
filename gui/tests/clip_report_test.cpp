#include "test_app.hpp"

#include "gui/clip_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace gui_test {
namespace {

using gui::Length;

std::vector<std::string> drawn_texts(Headless& ui) {
    struct Finder : gui::Operation {
        std::vector<std::string> texts;
        void text(const std::optional<gui::Id>&, const QRectF&, std::string_view t) override { texts.emplace_back(t); }
    };
    auto finder = std::make_shared<Finder>();
    ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}

std::vector<std::string> cut_texts(const std::vector<gui::ClipReport>& reports) {
    std::vector<std::string> texts;
    for (const auto& report : reports)
        texts.push_back(report.text);
    std::ranges::sort(texts);
    return texts;
}

// A deliberately over-wide label: it starts 150 px into an area 200 px wide and runs on past its side.
Element over_wide_in_scroll(gui::ScrollDirection direction) {
    return gui::scrollable<Message>(gui::row<Message>({gui::space().width(Length::fixed(150)),
                                                       gui::text("past the side").wrapping(gui::Wrapping::None)}))
        .direction(direction)
        .width(Length::fixed(200))
        .height(Length::fixed(100));
}

struct ClipCase {
    const char* name;
    std::function<Element()> view;
    std::vector<std::string> reported; // sorted
};

// What the toolkit reports as cut, and what it lets pass: a box narrower or shorter than its text, a text across
// the window's edge, against a text that elides, wraps, scrolls or fits.
TEST(ClipReport, NamesEachCutTextAndNoTextThatElidesScrollsOrFits) {
    const std::vector<ClipCase> cases = {
        {"a word wider than its box",
         [] { return gui::container<Message>(gui::text("Unbreakable")).width(Length::fixed(40)); },
         {"Unbreakable"}},
        {"lines taller than their box",
         [] {
             return gui::container<Message>(gui::text("one two three four five six"))
                 .width(Length::fixed(60))
                 .height(Length::fixed(30));
         },
         {"one two three four five six"}},
        {"a row whose last text finds no room",
         [] {
             return gui::container<Message>(
                        gui::row<Message>({gui::text("first part"), gui::text("second")}).spacing(4))
                 .width(Length::fixed(110));
         },
         {"second"}},
        {"a text across the window's right edge",
         [] {
             return gui::row<Message>(
                 {gui::space().width(Length::fixed(380)), gui::text("edge").wrapping(gui::Wrapping::None)});
         },
         {"edge"}},
        {"a button in a box too narrow for its label",
         [] {
             return gui::container<Message>(
                        gui::button<Message>(gui::text("Reset to default")).on_press(Pressed{"reset"}))
                 .width(Length::fixed(100));
         },
         {"Reset to default"}},
        {"a text that elides",
         [] {
             return gui::container<Message>(gui::text("a long name that is shortened").elide())
                 .width(Length::fixed(80));
         },
         {}},
        {"a placeholder wider than its field (it ends in \u2026)",
         [] { return gui::text_input<Message>("Search in project and folders", "").width(Length::fixed(120)); },
         {}},
        {"a text that wraps in its room",
         [] { return gui::container<Message>(gui::text("aaaa bbbb cccc dddd")).width(Length::fixed(80)); },
         {}},
        {"a tall text in a scroll area",
         [] {
             std::vector<Element> lines;
             for (int i = 0; i < 40; ++i)
                 lines.push_back(gui::text("line " + std::to_string(i)));
             return gui::scrollable<Message>(gui::column<Message>(std::move(lines))).height(Length::fixed(100));
         },
         {}},
        {"a label past the side of a scroll area that scrolls only up and down",
         [] { return over_wide_in_scroll(gui::ScrollDirection::Vertical); },
         {"past the side"}},
        {"a label past the side of a scroll area that scrolls sideways",
         [] { return over_wide_in_scroll(gui::ScrollDirection::Horizontal); },
         {}},
        {"a label past the side of a scroll area that scrolls both ways",
         [] { return over_wide_in_scroll(gui::ScrollDirection::Both); },
         {}},
        {"a label past the side of a list's rows",
         [] {
             return gui::virtual_list<Message>(3, 24,
                                               [](gui::RowIndex) {
                                                   return gui::row<Message>(
                                                       {gui::space().width(Length::fixed(150)),
                                                        gui::text("past the side").wrapping(gui::Wrapping::None)});
                                               })
                 .width(Length::fixed(200))
                 .height(Length::fixed(100));
         },
         {"past the side"}},
        {"a single line in a box of its glyphs' height",
         [] { return gui::container<Message>(gui::text("snug").size(16)).height(Length::fixed(17)); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::ClipWatch watch;
        Headless ui(State{}, app([&](const State&) -> Element { return c.view(); }), QSize(400, 300));
        ui->render();
        EXPECT_EQ(cut_texts(watch.take()), c.reported);
    }
}

// A button squeezed into less room than its label: it keeps the label whole and grows past the room, so the
// label is never cut; the text after it in the row has no room left and is the cut one reported, with its path.
TEST(ClipReport, ANarrowedButtonKeepsItsLabelWholeAndTheRowThatCannotGiveWayIsReported) {
    gui::ClipWatch watch;
    Headless ui(
        State{}, app([](const State&) -> Element {
            return gui::container<Message>(
                       gui::row<Message>({gui::button<Message>(gui::text("Reset to default").id(gui::Id("label")))
                                              .width(Length::fixed(60))
                                              .on_press(Pressed{"reset"}),
                                          gui::text("after").id(gui::Id("after"))})
                           .spacing(4))
                .width(Length::fixed(200))
                .id(gui::Id("strip"));
        }),
        QSize(400, 300));
    ui->render();
    const auto label = ui->bounds_of(gui::Id("label"));
    ASSERT_TRUE(label);
    // One line of sixteen characters at 16 px (0.602 em each), not two lines in 40 px.
    EXPECT_NEAR(label->width(), 16 * 0.602 * 16, 2.0);
    EXPECT_NEAR(label->height(), 16 * 1.3, 0.01);
    const auto reports = watch.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "after");
    EXPECT_NE(reports[0].path.find("\"strip\""), std::string::npos) << reports[0].path;
    EXPECT_NE(gui::describe(reports[0]).find("\"after\""), std::string::npos);
}

// Elided text draws its start and "…" within its box, and its whole text when the room grows.
TEST(ClipReport, AnElidedTextEndsWithTheMarkInsideItsBox) {
    struct Room {
        float width;
        bool shortened;
    };
    for (const Room room : {Room{90, true}, Room{400, false}}) {
        SCOPED_TRACE(room.width);
        gui::ClipWatch watch;
        Headless ui(State{}, app([&](const State&) -> Element {
                        return gui::container<Message>(
                                   gui::text("Renumbered 5 lines; 1 reference").elide().id(gui::Id("status")))
                            .width(Length::fixed(room.width));
                    }),
                    QSize(400, 300));
        const QImage image = ui->render();
        const auto bounds = ui->bounds_of(gui::Id("status"));
        ASSERT_TRUE(bounds);
        EXPECT_LE(bounds->width(), room.width);
        EXPECT_TRUE(watch.take().empty());
        // Ink stops inside the box: nothing is drawn right of it.
        bool ink_right = false;
        for (int y = 0; y < 30; ++y)
            for (int x = static_cast<int>(room.width) + 1; x < 400; ++x)
                ink_right = ink_right || image.pixelColor(x, y) != image.pixelColor(399, 299);
        EXPECT_FALSE(ink_right);
        const auto texts = drawn_texts(ui);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].ends_with("\u2026"), room.shortened) << texts[0];
        EXPECT_EQ(texts[0].starts_with("Renumber"), true) << texts[0];
    }
}

// A header row narrowed below what its pressable cells need: the cell that finds part of its room is cut, and
// those that find none are squeezed to no width or laid out past the row's right edge, where nothing of them is
// drawn, as is the notice left no width; each is reported by its text. The same row with room for all reports
// nothing.
TEST(ClipReport, CellsLaidOutPastANarrowedHeadersRightEdgeAreReported) {
    struct HeaderCase {
        float width;
        std::vector<std::string> reported; // sorted
    };
    const std::vector<std::string> cells = {"Reset", "Reboot", "Menu", "Pause", "Clean Start", "Power Off\u2026"};
    for (const HeaderCase& c :
         {HeaderCase{760, {}}, HeaderCase{300, {"Clean Start", "Pause", "Power Off\u2026", "a notice"}}}) {
        SCOPED_TRACE(c.width);
        gui::ClipWatch watch;
        Headless ui(State{}, app([&](const State&) -> Element {
                        auto strip = gui::row<Message>().spacing(4);
                        for (const auto& cell : cells)
                            strip.push(gui::mouse_area<Message>(
                                           gui::container<Message>(gui::text(cell).wrapping(gui::Wrapping::None))
                                               .padding(gui::Padding{1, 6, 1, 6}))
                                           .on_press(Pressed{cell}));
                        auto header =
                            gui::row<Message>({gui::text("Build"), gui::text("a notice").elide().width(Length::fill()),
                                               Element(strip)})
                                .spacing(10);
                        return gui::container<Message>(Element(header))
                            .width(Length::fixed(c.width))
                            .padding(gui::Padding{0, 8, 0, 8});
                    }),
                    QSize(800, 300));
        ui->render();
        EXPECT_EQ(cut_texts(watch.take()), c.reported);
    }
}

} // namespace
} // namespace gui_test
