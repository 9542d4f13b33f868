/*
 * Tests the row menu in two ways. One test opens it through the app's own messages and follows
 * hover, choice and dismissal; the others place a ready-made menu in the app's state to check its
 * geometry and its disabled entries. In both ways a window must be built after the menu is set,
 * and its recorded messages show what the pointer caused.
 */
#include "window_fixture.hpp"

#include <file_manager/app/chrome/styles.hpp>

#include <gtest/gtest.h>

namespace file_manager::chrome::window_tests {
namespace {

namespace cm = app::context_msg;

class RowMenu : public WindowView {
  protected:
    // A menu at `at` holding the given entries, as the context flow leaves it.
    void open_with(app::Point at, std::vector<app::ContextEntry> entries, std::optional<std::size_t> highlighted = {}) {
        app::ContextMenu menu;
        menu.entry = *harness.entry_named(PaneId::Left, "alpha.prg");
        menu.position = at;
        menu.entries = std::move(entries);
        menu.highlighted = highlighted;
        app().context_menu = std::move(menu);
    }
    // The width of one character at text size 15; the geometry test scales it for other sizes.
    static float cell() { return 15 * advance_per_size(); }

    // Looks only at the latest Context message. The result is null if there is none or if it holds
    // another kind, so an earlier match does not count.
    template <class M> static const M* last_context(Ui& ui) {
        const auto* context = last_of<msg::Context>(ui);
        return context ? std::get_if<M>(&context->message) : nullptr;
    }
};

// The width formula below uses the literal 46, so text and number must change together.
const std::string reason_46 = "Only a file on this computer runs here for now"; // 46 characters

TEST_F(RowMenu, OpensFromTheRowAndAnswersWithTheFlowsMessages) {
    Ui window = ui();
    const auto alpha = text_bounds(window, "alpha.prg");
    ASSERT_TRUE(alpha.has_value());
    // The cursor is sent before Show because Show carries no position: the menu opens where the
    // pointer was last reported.
    harness.send(
        msg::CursorMoved{app::Point{static_cast<float>(alpha->center().x()), static_cast<float>(alpha->center().y())}});
    harness.send(msg::Context{cm::Show{harness.entry_named(PaneId::Left, "alpha.prg")->id, PaneId::Left}});
    ASSERT_TRUE(app().context_menu.has_value());

    Ui menu = ui();
    const auto open = text_bounds(menu, "Open in Hex Viewer");
    ASSERT_TRUE(open.has_value()) << "the flow's entries are drawn";
    EXPECT_GE(open->top(), alpha->center().y()) << "the menu opens at the pointer, downwards";
    EXPECT_GE(open->left(), alpha->center().x()) << "with its left edge at the pointer";

    menu->move_to(open->center());
    const auto* hovered = last_context<cm::Highlight>(menu);
    ASSERT_NE(hovered, nullptr) << "entering an entry highlights it";
    const auto& entries = app().context_menu->entries;
    // The index counts separators too, as it points into the same list. std::get below throws if
    // it names anything but an item.
    ASSERT_LT(hovered->index, entries.size());
    EXPECT_EQ(std::get<ui::context_menu::Item<AppMessage>>(entries[hovered->index]).label, "Open in Hex Viewer");

    menu->click(open->center());
    const auto* chosen = last_context<cm::Choose>(menu);
    ASSERT_NE(chosen, nullptr) << "pressing an entry sends its message";
    ASSERT_NE(chosen->message, nullptr);
    EXPECT_TRUE(std::holds_alternative<msg::Hex>(chosen->message->variant()));

    menu->click({5, 760});
    EXPECT_NE(last_context<cm::Close>(menu), nullptr) << "a press outside the panel dismisses the menu";
}

TEST_F(RowMenu, IsMeasuredByCharactersAndKeptInsideTheWindow) {
    struct Case {
        const char* what;
        float text_size;
        app::Point at;
        app::Size window;
    };
    for (const Case c :
         {Case{"room to spare", 15, {100, 120}, {1024, 768}},
          Case{"near the bottom right", 15, {1000, 760}, {1024, 768}}, Case{"larger text", 25, {40, 50}, {1024, 768}},
          Case{"a window smaller than the menu", 15, {30, 20}, {340, 120}}}) {
        app().text_size = c.text_size;
        size(c.window.width, c.window.height);
        open_with(c.at,
                  {app::context::live("Rename…", "F2", std::nullopt, msg::GoParent{PaneId::Left}),
                   ui::menu::Separator{}, app::context::unavailable("Run on C64 Ultimate", std::nullopt, reason_46)});
        // The expected frame is worked out here independently of the drawing, with all lengths
        // growing by the same scale s.
        const float s = chrome_scale(c.text_size);
        const float r = cell() * s;
        // The reason is set at 12/15 of the label size, so its 46 characters take 36.8 cells and
        // outweigh the minimum of 12. Added to this are 12 × s of padding on both sides and the
        // two frame pixels.
        const float width = std::max(r * 12, r * 12 / 15 * 46) + 24 * s + 2;
        // A plain row of 24, a separator of 7 and a row with a reason of 40, plus the frame. At s
        // = 1 this makes 73.
        const float height = 24 * s + 7 * s + 40 * s + 2;
        // The far edge is applied first and zero last, so a menu larger than the window starts at
        // 0 and loses its far side. At s = 1, a pointer at y 760 in a window 768 high gives a top
        // of 695.
        const float left = std::max(std::min(c.at.x, c.window.width - width), 0.0f);
        const float top = std::max(std::min(c.at.y, c.window.height - height), 0.0f);

        Ui window = ui();
        const auto rename = text_bounds(window, "Rename…");
        const auto hint = text_bounds(window, "F2");
        const auto reason = text_bounds(window, reason_46);
        ASSERT_TRUE(rename && hint && reason) << c.what;
        // Rows are padded 12 × s inside a one-pixel frame; the first row is 24 × s high.
        EXPECT_NEAR(rename->left(), left + 1 + 12 * s, 1.0) << c.what;
        EXPECT_NEAR(rename->center().y(), top + 1 + 12 * s, 1.5) << c.what;
        if (width <= c.window.width) { // a narrower window cuts the panel off at its edge
            EXPECT_NEAR(hint->right(), left + width - 1 - 12 * s, 1.5) << c.what << ": the hint closes the row";
        }
        // 31 is the first row and the separator together, 24 + 7.
        EXPECT_GT(reason->top(), top + 1 + 31 * s - 1) << c.what << ": the reason sits under the separator";
        EXPECT_LT(reason->bottom(), top + height + 1) << c.what;
    }
}

TEST_F(RowMenu, DisabledEntriesAreSilentAndOnlyLiveOnesHighlight) {
    // The rows' left padding, drawn with the highlight index on the live entry and on the disabled one.
    struct Shot {
        QRgb live;
        QRgb dead;
        QRgb panel;
    };
    auto shot = [&](std::size_t highlighted) {
        open_with({100, 100},
                  {app::context::live("Rename…", "F2", std::nullopt, msg::GoParent{PaneId::Left}),
                   ui::menu::Separator{}, app::context::unavailable("Run on C64 Ultimate", std::nullopt, reason_46)},
                  highlighted);
        Ui window = ui();
        const auto live = text_bounds(window, "Rename…");
        const auto dead = text_bounds(window, "Run on C64 Ultimate");
        EXPECT_TRUE(live && dead);
        const QImage image = window->render();
        // The samples lie 6 pixels left of the labels, inside the row's padding, where no glyph
        // can disturb the colour. The third is taken below the disabled label for comparison.
        Shot taken{image.pixel(QPoint(static_cast<int>(live->left()) - 6, static_cast<int>(live->center().y()))),
                   image.pixel(QPoint(static_cast<int>(dead->left()) - 6, static_cast<int>(dead->center().y()))),
                   image.pixel(QPoint(static_cast<int>(dead->left()) - 6, static_cast<int>(dead->bottom()) + 10))};
        // Counted after drawing and before the pointer moves, so a highlight sent on entering
        // would be noticed as well as a press.
        const std::size_t before = window.state().seen.size();
        window->move_to(dead->center());
        window->click(dead->center());
        EXPECT_EQ(window.state().seen.size(), before) << "a disabled entry sends nothing";
        return taken;
    };
    // Index 0 is the live entry, 1 the separator and 2 the disabled entry.
    const Shot on_live = shot(0);
    const Shot on_dead = shot(2);
    EXPECT_NE(on_live.live, on_dead.live) << "the highlighted live entry is tinted";
    // With index 2 all three samples must be equal. Both checks share the panel sample, so a tint
    // on the disabled row breaks at least one of them, even if the panel sample lies within that
    // row.
    EXPECT_EQ(on_dead.live, on_dead.panel) << "an entry without the highlight has no background";
    EXPECT_EQ(on_dead.dead, on_dead.panel) << "a disabled entry is never highlighted";
}

} // namespace
} // namespace file_manager::chrome::window_tests
