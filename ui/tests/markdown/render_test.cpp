/*
 * Tests the Markdown renderer at two levels. The first tests call render_table, list_marker_text
 * and inline_spans directly and compare exact text or styles. The later ones put a Doc into a
 * headless gui application whose view turns doc.text into a page, then look at element bounds, the
 * drawn image or the clipboard. They share doc_app and differ in the text, the anchors flag and
 * the window size.
 */
#include <ui/markdown/render.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

using namespace ui::markdown;

TEST(MarkdownRender, TablesAreDrawnWithBoxCharacters) {
    // The header has two cells and the row has three, so the widest row sets the column count and
    // the header is padded with a blank cell. Widths count visible text: "**ab**" measures 2, plus
    // a space on each side gives 4 dashes.
    block::Table table{{"a", "**ab**"}, {{"1", "22", "333"}}};
    auto text = render_table(table);
    // The head ends with a newline after its separator and the body has none at its end, so the
    // two strings join into one unbroken table.
    EXPECT_EQ(text.head, "┌───┬────┬─────┐\n"
                         "│ a │ ab │     │\n"
                         "├───┼────┼─────┤\n");
    EXPECT_EQ(text.body, "│ 1 │ 22 │ 333 │\n"
                         "└───┴────┴─────┘");
    // Without rows the body is just the bottom border: "x" is 1 wide plus 2 for padding, hence
    // three dashes.
    auto no_rows = render_table(block::Table{{"x"}, {}});
    EXPECT_EQ(no_rows.body, "└───┘");
}

TEST(MarkdownRender, ListMarkersNumberByDepth) {
    // Counters as the renderer keeps them: cut back to depth + 1, then the item's depth advances.
    auto numbers = [](const std::vector<ListItem>& items) {
        std::vector<std::string> out;
        std::vector<std::uint32_t> counters;
        for (const auto& item : items) {
            // Cutting back drops the counters of deeper levels, so a nested list restarts at 1.
            // For depths 0, 1, 0, 1 the counters run [1], [1,1], [2], [2,1].
            counters.resize(item.depth + 1, 0);
            ++counters[item.depth];
            out.push_back(list_marker_text(item, counters[item.depth]));
        }
        return out;
    };
    auto list = std::get<block::List>(parse("1. a\n1. b\n1. c")[0]);
    // The source repeats "1." three times, yet the markers count up: numbers come from the
    // counter, not from the digits typed.
    EXPECT_EQ(numbers(list.items), (std::vector<std::string>{" 1. ", " 2. ", " 3. "}));
    std::vector<ListItem> mixed{{{}, 0, false}, {{}, 1, true}, {{}, 0, false}, {{}, 1, true}};
    EXPECT_EQ(numbers(mixed), (std::vector<std::string>{"  • ", "   1. ", "  • ", "   1. "}));
    // Each depth indents by two more spaces, and depth 3 uses the same bullet as depth 0.
    EXPECT_EQ(list_marker_text({{}, 3, false}, 1), "        • ");
    EXPECT_EQ(list_marker_text({{}, 1, false}, 1), "    ◦ ");
    EXPECT_EQ(list_marker_text({{}, 2, false}, 1), "      ▪ ");
    // Numbers are right-aligned to two digits, so " 1. " and "12. " take the same width and item
    // texts line up.
    EXPECT_EQ(list_marker_text({{}, 0, true}, 12), "12. ");
}

TEST(MarkdownRender, InlineSpansCarryTheirStyles) {
    const auto theme = core::theme::Theme::neon_retro();
    gui::Font regular;
    auto spans =
        inline_spans(parse_inline("a **b** *c* `d` [e](f)"), regular, regular.bold(), ui::to_gui(theme.fg), theme, 16);
    // Plain gaps are spans too: "a ", "b", " ", "c", " ", "d", " ", "e". The styled ones therefore
    // sit at odd indices, and the link target f is in no span.
    ASSERT_EQ(spans.size(), 8u);
    EXPECT_EQ(spans[1].font, regular.bold());
    EXPECT_EQ(spans[3].color, ui::to_gui(theme.accent_2));
    EXPECT_EQ(spans[5].highlight->background, ui::to_gui(theme.surface_2));
    EXPECT_EQ(spans[7].text, "e");
    EXPECT_TRUE(spans[7].underline);
    EXPECT_EQ(spans[7].color, ui::to_gui(theme.accent));
}

namespace {

struct Nothing {};
using RenderMessage = std::variant<Nothing>;
struct Doc {
    std::string text;
    bool anchors = false;
};

// The update ignores its message and returns an empty task, so the page depends on the Doc alone.
gui::Application<Doc, RenderMessage> doc_app() {
    gui::Application<Doc, RenderMessage> app;
    app.update = [](Doc&, RenderMessage) -> gui::Task<RenderMessage> { return {}; };
    app.view = [](const Doc& doc) {
        // Stays empty unless the Doc asks for anchors; otherwise each heading's source line
        // becomes its id, such as "heading-3".
        std::optional<HeadingAnchor> anchor;
        if (doc.anchors)
            anchor = [](std::uint32_t line) { return gui::Id("heading-" + std::to_string(line)); };
        return render<RenderMessage>(doc.text, core::theme::Theme::neon_retro(), gui::Font{}, anchor, 16);
    };
    return app;
}

} // namespace

TEST(MarkdownRender, HeadingsAreAnchoredByTheirSourceLine) {
    Doc doc{"intro\n\n# Title\n\ntext\n\n### Sub\n", true};
    gui::Headless<Doc, RenderMessage> ui(doc, doc_app(), {600, 400});
    ui->render();
    auto title = ui->bounds_of(gui::Id("heading-3"));
    auto sub = ui->bounds_of(gui::Id("heading-7"));
    ASSERT_TRUE(title && sub);
    EXPECT_LT(title->bottom(), sub->top());
    EXPECT_FALSE(ui->bounds_of(gui::Id("heading-1")));
}

TEST(MarkdownRender, APageOfEveryBlockRendersAndCopies) {
    Doc doc{"# Head\n\nSome *text* with `code` and [a link](x).\n\n- one\n  - two\n\n```\nlda #$00\nrts\n```\n\n"
            "| a | b |\n|---|---|\n| 1 | 2 |\n\n> quoted\n\n---\n"};
    gui::Headless<Doc, RenderMessage> ui(doc, doc_app(), {600, 600});
    QImage image = ui->render();
    EXPECT_FALSE(image.isNull());
    // Select the paragraph and copy it: the visible text without markup.
    ui->click({20, 60});
    // Control is held for both keys: "a" selects and "c" copies. The final check only asks that
    // some text reached the clipboard, not which text.
    gui::Modifiers ctrl;
    ctrl.control = true;
    ui->press_key(gui::Key::character("a"), ctrl);
    ui->press_key(gui::Key::character("c"), ctrl);
    EXPECT_TRUE(ui->host().memory_clipboard().text.has_value());
}

TEST(MarkdownRender, AnEmptyTextIsAnEmptyColumn) {
    gui::Headless<Doc, RenderMessage> ui(Doc{""}, doc_app(), {200, 100});
    QImage image = ui->render();
    // A QImage with a size is not null, so this shows that drawing an empty page completes, not
    // what it looks like.
    EXPECT_FALSE(image.isNull());
}
