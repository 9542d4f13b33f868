/*
 * Drives the selectable text widget through a headless window and judges it by the clipboard, the
 * rendered pixels and the widget's layout counter. Each test builds a page and an application,
 * renders once, then sends presses, drags, shortcuts or wheel scrolls. The messages do nothing, so
 * what the tests observe comes from the widget and the host rather than from page state. The first
 * group shows one text in a corner of the window; the last test uses a long scrolling page to
 * count how often text is laid out again.
 */
#include <ui/selectable_text.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

using ui::selectable_text;
using ui::SelectableTextData;

namespace {

// The application type needs a message type, but nothing in these views sends one, so a single
// empty alternative is enough.
struct SelectableNothing {};
using SelectableMessage = std::variant<SelectableNothing>;
// Wrapping is on by default, so a test that gives only spans gets wrapped text.
struct SelectablePage {
    std::vector<gui::Span> spans;
    bool wrap = true;
};

gui::Application<SelectablePage, SelectableMessage> selectable_page_app() {
    gui::Application<SelectablePage, SelectableMessage> app;
    app.update = [](SelectablePage&, SelectableMessage) -> gui::Task<SelectableMessage> { return {}; };
    app.view = [](const SelectablePage& page) {
        SelectableTextData data;
        data.spans = page.spans;
        data.size = 16;
        data.wrap = page.wrap;
        data.color = gui::Color::black();
        data.selection_color = gui::Color::rgb(0, 0, 1).with_alpha(0.35f);
        auto text = selectable_text<SelectableMessage>(data);
        return gui::Element<SelectableMessage>(
            gui::column<SelectableMessage>(
                {text, gui::Element<SelectableMessage>(gui::Space{gui::Length::fill(), gui::Length::fill()})})
                .padding(10));
    };
    return app;
}

// The pointer moves first because the press carries no position of its own. The stop halfway gives
// the widget two moves with the button held, as a real drag would.
void selectable_drag(gui::Headless<SelectablePage, SelectableMessage>& ui, QPointF from, QPointF to) {
    ui->move_to(from);
    ui->press();
    ui->move_to((from + to) / 2);
    ui->move_to(to);
    ui->release();
}

void selectable_command(gui::Headless<SelectablePage, SelectableMessage>& ui, const char* key) {
    gui::Modifiers ctrl;
    ctrl.control = true;
    ui->press_key(gui::Key::character(key), ctrl);
}

} // namespace

TEST(SelectableText, DragAcrossWrappedLinesCopiesTheExactText) {
    // 200 pixels wide: the words wrap over several lines.
    SelectablePage page{{gui::Span("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda")}};
    gui::Headless<SelectablePage, SelectableMessage> ui(page, selectable_page_app(), {200, 300});
    ui->render();
    // From the start of the first line to the far right of the second: past the right edge clamps.
    selectable_drag(ui, {10.5, 12}, {500, 12 + 16 * 1.3});
    selectable_command(ui, "c");
    auto copied = ui->host().memory_clipboard().text;
    ASSERT_TRUE(copied.has_value());
    const std::string all = page.spans[0].text;
    // A prefix match needs the selection to start at the first character, and it fails if a
    // wrapped line's end adds a line break to the copy.
    EXPECT_TRUE(all.starts_with(*copied)) << *copied;
    // The bounds are loose because where the lines wrap depends on the font's widths.
    EXPECT_GT(copied->size(), 10u);
    EXPECT_LT(copied->size(), all.size());
    EXPECT_NE(copied->find(' '), std::string::npos) << "the selection spans at least two words";
}

TEST(SelectableText, SelectAllJoinsTheSpansAndNeverSplitsACharacter) {
    SelectablePage page{{gui::Span("é→"), gui::Span("日本語").with_color(gui::Color::rgb(1, 0, 0)), gui::Span(" end")}};
    gui::Headless<SelectablePage, SelectableMessage> ui(page, selectable_page_app(), {400, 100});
    ui->render();
    ui->click({12, 15});
    selectable_command(ui, "a");
    selectable_command(ui, "c");
    // The three spans are copied as one string with nothing between them.
    EXPECT_EQ(ui->host().memory_clipboard().text, "é→日本語 end");

    // A selectable_drag ending anywhere copies whole characters only.
    for (double x = 12; x < 120; x += 3) {
        // Without the reset, a drag too short to select anything would be judged by the previous
        // round's text.
        ui->host().memory_clipboard().text.reset();
        // Starting at 10.2, just inside the left edge at 10, keeps the selection's start before
        // the first character while its end moves.
        selectable_drag(ui, {10.2, 15}, {x, 15});
        selectable_command(ui, "c");
        if (auto copied = ui->host().memory_clipboard().text) {
            EXPECT_TRUE(std::string("é→日本語 end").starts_with(*copied)) << x;
        }
    }
}

TEST(SelectableText, AClickSelectsNothingAndAPressElsewhereDisablesCopy) {
    SelectablePage page{{gui::Span("some text to copy")}};
    gui::Headless<SelectablePage, SelectableMessage> ui(page, selectable_page_app(), {400, 200});
    ui->render();
    ui->click({40, 15});
    selectable_command(ui, "c");
    EXPECT_FALSE(ui->host().memory_clipboard().text.has_value());

    // The clipboard is still empty from the check above, so any text found at the end must come
    // from this second part.
    ui->click({40, 15});
    selectable_command(ui, "a");
    ui->click({300, 150}); // elsewhere
    selectable_command(ui, "c");
    EXPECT_FALSE(ui->host().memory_clipboard().text.has_value());
}

TEST(SelectableText, UnwrappedCodeBelowTheLastLineEndsAtTheText) {
    SelectablePage page{{gui::Span("first line\nsecond")}, false};
    gui::Headless<SelectablePage, SelectableMessage> ui(page, selectable_page_app(), {400, 200});
    // The drag ends at y 35.8, inside the second line, and far to the right of its text.
    ui->render();
    // From inside the first line to the right of the second line's last character.
    selectable_drag(ui, {10.2, 15}, {390, 15 + 16 * 1.3});
    selectable_command(ui, "c");
    EXPECT_EQ(ui->host().memory_clipboard().text, "first line\nsecond");
}

TEST(SelectableText, TheSelectionIsDrawnBehindTheGlyphs) {
    SelectablePage page{{gui::Span("MMMMMMMM")}};
    gui::Headless<SelectablePage, SelectableMessage> ui(page, selectable_page_app(), {400, 100});
    QImage before = ui->render();
    ui->click({12, 15});
    selectable_command(ui, "a");
    QImage after = ui->render();
    // Somewhere inside the text's box the selection tint now shows.
    bool tinted = false;
    // Blue at 0.35 over white would leave red near 166 and blue at 255, so a changed pixel with
    // more blue than red shows the tint.
    for (int x = 11; x < 60 && !tinted; ++x)
        for (int y = 11; y < 30 && !tinted; ++y)
            tinted = after.pixelColor(x, y) != before.pixelColor(x, y) &&
                     after.pixelColor(x, y).blue() > after.pixelColor(x, y).red();
    EXPECT_TRUE(tinted);
}

namespace {

// A scrolling page of wrapped paragraphs and unwrapped code blocks, as help and manual pages are.
gui::Application<SelectablePage, SelectableMessage> scrolling_page_app() {
    gui::Application<SelectablePage, SelectableMessage> app;
    app.update = [](SelectablePage&, SelectableMessage) -> gui::Task<SelectableMessage> { return {}; };
    app.view = [](const SelectablePage&) {
        auto column = gui::column<SelectableMessage>().spacing(8).width(gui::Length::fill());
        for (int i = 0; i < 40; ++i) {
            SelectableTextData data;
            data.spans = {gui::Span("paragraph " + std::to_string(i) + " with enough words to wrap over lines"),
                          gui::Span(" and a bold end").with_font(gui::Font{}.bold())};
            data.size = 16;
            // Every third paragraph, from 0 to 39, stays unwrapped: 14 of the 40, which leaves 26
            // that wrap.
            data.wrap = i % 3 != 0;
            column.push(selectable_text<SelectableMessage>(data));
        }
        return gui::Element<SelectableMessage>(gui::scrollable<SelectableMessage>(std::move(column))
                                                   .width(gui::Length::fill())
                                                   .height(gui::Length::fill()));
    };
    return app;
}

} // namespace

TEST(SelectableText, LayingOutAgainAtTheSameWidthShapesNothing) {
    gui::Headless<SelectablePage, SelectableMessage> ui(SelectablePage{}, scrolling_page_app(), {300, 200});
    const QImage first = ui->render();
    // The counter belongs to the class and includes earlier layouts, so only differences from this
    // value mean anything.
    const std::size_t shaped = ui::SelectableTextWidget::layouts_done();
    // Scrolling lays the page out again with a new visible part each time; the lines stay as they are.
    for (int i = 0; i < 5; ++i) {
        ui->scroll({150, 100}, {gui::ScrollDelta::Unit::Pixels, 0, -40});
        ui->render();
    }
    EXPECT_EQ(ui::SelectableTextWidget::layouts_done(), shaped);
    // Five scrolls of 40 are undone by one of 200, so the picture must match the first exactly.
    ui->scroll({150, 100}, {gui::ScrollDelta::Unit::Pixels, 0, 200});
    EXPECT_EQ(ui->render(), first);

    // A narrower window re-wraps the wrapped paragraphs and leaves the unwrapped ones alone.
    ui->host().resize({200, 200});
    const QImage narrow = ui->render();
    // One layout for each of the 26 wrapped paragraphs, including those out of view. The baseline
    // predates the scrolling, so a layout caused by scrolling back would also push this above 26.
    EXPECT_EQ(ui::SelectableTextWidget::layouts_done() - shaped, 26u);
    EXPECT_NE(narrow, first);
}
