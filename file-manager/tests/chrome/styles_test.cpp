/*
 * Checks the functions that turn a text size, a window width, a row's state or a raw string into
 * what the chrome draws. They are called directly with tables of inputs and expected results, with
 * no window or application state. The numbers here are the ones the window tests meet again as
 * laid-out sizes, so a changed scale or card width has to be changed in both places.
 */
#include <file_manager/app/chrome/styles.hpp>

#include <gtest/gtest.h>

namespace file_manager::chrome {
namespace {

// The three colour channels differ, so a style that mixed them up would be noticed.
const gui::Color tint{0.2f, 0.4f, 0.6f, 1.0f};

TEST(ChromeScale, GrowsAtHalfRateAboveFifteenPoints) {
    struct Case {
        float t;
        float s;
    };
    // Up to 15 points the scale is t / 15, so 12 gives 0.8. Above that half of the excess counts:
    // 25 / 15 is 1.667, which gives 1.333.
    for (const Case c : {Case{12, 0.8f}, Case{15, 1.0f}, Case{25, 1.0f + (25.0f / 15 - 1) * 0.5f}, Case{8, 8.0f / 15},
                         Case{40, 1.0f + (40.0f / 15 - 1) * 0.5f}}) {
        EXPECT_FLOAT_EQ(chrome_scale(c.t), c.s) << c.t;
    }
    // The divider between toolbar groups: 12.8 high at 12 points, about 21.3 at 25.
    EXPECT_NEAR(16 * chrome_scale(12), 12.8f, 1e-4);
    EXPECT_NEAR(16 * chrome_scale(25), 21.33f, 0.01);
}

TEST(CardWidth, KeepsAMarginButNeverGoesBelowTheMinimum) {
    struct Case {
        float window;
        float width;
    };
    // The width is the window less 48, held between 320 and 640: 600 gives 552, 368 gives exactly
    // 320, and 340 would give 292 but stays at 320. At 200 the card is wider than its window.
    for (const Case c : {Case{1024, 640}, Case{600, 552}, Case{340, 320}, Case{368, 320}, Case{200, 320}}) {
        EXPECT_EQ(card_width(640, c.window), c.width) << c.window;
    }
}

TEST(RowStyles, SelectionWinsOverHoverAndTheOutlineStandsApart) {
    struct Case {
        bool selected, hovered, outlined;
        float alpha;
    };
    for (const Case c :
         {Case{true, true, false, 0.22f}, Case{true, false, true, 0.22f}, Case{false, true, false, 0.08f},
          Case{false, false, false, 0.0f}, Case{false, false, true, 0.0f}}) {
        const auto style = row_container_style(tint, c.selected, c.hovered, c.outlined);
        ASSERT_TRUE(style.background.has_value());
        EXPECT_FLOAT_EQ(style.background->a, c.alpha);
        EXPECT_EQ(style.border.radius, gui::Radius::all(3));
        EXPECT_FLOAT_EQ(style.border.width, c.outlined ? 1.0f : 0.0f);
        if (c.outlined) {
            EXPECT_FLOAT_EQ(style.border.color.a, 0.45f);
            EXPECT_FLOAT_EQ(style.border.color.b, tint.b);
        }
    }
    const gui::Color text{1, 1, 1, 1};
    EXPECT_FLOAT_EQ(row_style(tint, text, false, gui::ButtonStatus::Pressed).background->a, 0.08f);
    EXPECT_FLOAT_EQ(row_style(tint, text, false, gui::ButtonStatus::Active).background->a, 0.0f);
    EXPECT_FLOAT_EQ(row_style(tint, text, true, gui::ButtonStatus::Hovered).background->a, 0.22f);
    EXPECT_EQ(row_style(tint, text, true, gui::ButtonStatus::Disabled).text_color, text);
}

TEST(PanelStyles, CarryTheirColoursAndAlphas) {
    const gui::Color frame{0.9f, 0.1f, 0.1f, 1.0f};
    EXPECT_EQ(surface_style(tint), (gui::ContainerStyle{.background = tint}));
    EXPECT_EQ(framed_style(tint, frame),
              (gui::ContainerStyle{.background = tint, .border = {frame, 1, gui::Radius::all(4)}}));
    EXPECT_EQ(header_cell_style(tint, frame),
              (gui::ContainerStyle{.background = tint.with_alpha(0.14f), .border = {frame, 1, {}}}));
    EXPECT_EQ(resize_handle_style(tint), (gui::ContainerStyle{.background = tint.with_alpha(0.16f)}));
}

TEST(AdvancePerSize, IsTheMonospaceCellOfHack) {
    // Hack's advance is 1233 units of 2048.
    EXPECT_NEAR(advance_per_size(), 1233.0f / 2048.0f, 1e-4);
    // The extra half pixel keeps float rounding from turning exactly 100 cells into 99.
    EXPECT_EQ(characters_fitting(100 * 15 * advance_per_size() + 0.5f, 15), 100u);
    EXPECT_EQ(characters_fitting(0, 15), 0u);
    // A negative width must give 0, not wrap round to a huge unsigned count.
    EXPECT_EQ(characters_fitting(-5, 15), 0u);
}

TEST(KeyLabels, SpellEveryModifierInWords) {
    struct Case {
        std::string_view symbols;
        std::string_view shown;
    };
    // ⌘ alone stands for Ctrl+Shift. With ⇧ it gains Alt, as Shift is already taken, and with ⌃ it
    // becomes Ctrl+Alt.
    for (const Case c :
         {Case{"⌘B", "Ctrl+Shift+B"}, Case{"⇧⌘M", "Ctrl+Shift+Alt+M"}, Case{"⌃⌘R", "Ctrl+Alt+R"}, Case{"⌥←", "Alt+←"},
          Case{"⌥double-click", "Alt+double-click"}, Case{"F5", "F5"}, Case{"Backspace", "Backspace"}}) {
        EXPECT_EQ(key_label(c.symbols), c.shown) << c.symbols;
    }
}

TEST(VisibleText, KeepsANameOnOneLineAndInItsOrder) {
    struct Case {
        std::string_view raw;
        std::string_view shown;
    };
    // Control characters become their visible pictures, while direction marks, which could reorder
    // a name on screen, and bytes that are not UTF-8 become U+FFFD. The explicit length 3 keeps
    // the zero byte, where a plain literal would end at "x".
    for (const Case c : {Case{"GAME.PRG", "GAME.PRG"}, Case{"a\nb", "a␊b"}, Case{"\r\t\x1b[2J", "␍␉␛[2J"},
                         Case{std::string_view("x\0y", 3), "x␀y"}, Case{"del\x7f", "del␡"}, Case{"p\u2028q", "p␤q"},
                         Case{"evil\u202Egnp.exe", "evil\uFFFDgnp.exe"}, Case{"iso\u2066x\u2069", "iso\uFFFDx\uFFFD"},
                         Case{"\xc2\x85", "\uFFFD"}, Case{"bad\xff", "bad\uFFFD"}, Case{"ünï ✓", "ünï ✓"}}) {
        EXPECT_EQ(visible_text(c.raw), c.shown);
    }
}

} // namespace
} // namespace file_manager::chrome
