/*
 * Checks the built-in themes and the hex colour reader against values written out by hand. The
 * theme tests compare list order, name lookup and spot colours, then loop over the whole list to
 * hold each theme to the same links between its colours. The hex test runs a table of texts
 * through the parser and expects either a colour or an exact error sentence.
 */
#include <core/theme/hex.hpp>
#include <core/theme/theme.hpp>

#include <gtest/gtest.h>

#include "rgb.hpp"

namespace {

using core::theme::Color;
using core::theme::Theme;
namespace hex = core::theme::hex;

TEST(BuiltinThemes, OrderNamesAndLookup) {
    std::vector<std::string> names;
    for (const Theme& t : Theme::builtins()) {
        names.push_back(t.name);
    }
    // The vectors compare element by element, so a reordered list fails just as a missing theme
    // does.
    EXPECT_EQ(names, (std::vector<std::string>{"neon-retro", "cyberpunk", "amber", "green", "typewriter", "c64",
                                               "workbench", "workbench-3.3", "workbench-1.2"}));
    EXPECT_EQ(Theme::builtin("workbench-3.3"), Theme::workbench_33());
    // Lookup takes the name exactly: a capital letter or a trailing space finds nothing.
    EXPECT_FALSE(Theme::builtin("Neon-Retro"));
    EXPECT_FALSE(Theme::builtin("neon-retro "));
    EXPECT_EQ(Theme::workbench().accent, (Color{139 / 255.0f, 165 / 255.0f, 203 / 255.0f, 1.0f}));
}

TEST(BuiltinThemes, SpotColoursFromEveryTheme) {
    EXPECT_EQ(Theme::neon_retro().bg, rgb(0x0c0b12));
    EXPECT_EQ(Theme::cyberpunk().tab_palette[5], rgb(0xff8f40));
    EXPECT_EQ(Theme::amber().ansi_bright.cyan, rgb(0xffdf99));
    EXPECT_EQ(Theme::green().group_colors[7], rgb(0xadffad));
    EXPECT_EQ(Theme::typewriter().selection, rgb(0x464646));
    EXPECT_EQ(Theme::c64().tab_palette[6], rgb(0x8e5029));
    EXPECT_EQ(Theme::workbench().ansi.magenta, rgb(0xb06bb0));
    EXPECT_EQ(Theme::workbench_33().scrim, rgb(0x0b1116));
    EXPECT_EQ(Theme::workbench_12().group_colors[2], rgb(0xc62a2d));
}

TEST(BuiltinThemes, InvariantsHoldForEveryBuiltin) {
    for (const Theme& t : Theme::builtins()) {
        SCOPED_TRACE(t.name);
        // These two stop the test on a wrong size, because the lines below index the palette
        // without a bounds check.
        ASSERT_EQ(t.tab_palette.size(), 8u);
        ASSERT_EQ(t.group_colors.size(), 8u);
        EXPECT_EQ(t.tab_palette[0], t.accent);
        EXPECT_EQ(t.tab_palette[1], t.accent_2);
        EXPECT_EQ(t.tab_palette[2], t.accent_3);
        EXPECT_EQ(t.cursor, t.accent);
        EXPECT_EQ(t.boundary_ok, t.accent);
        EXPECT_EQ(t.syntax.mnemonic, t.accent);
        EXPECT_EQ(t.boundary_err, t.danger);
        EXPECT_EQ(t.syntax.illegal_mnemonic, t.danger);
        EXPECT_EQ(t.boundary_neutral, t.muted);
        EXPECT_EQ(t.syntax.comment, t.muted);
        EXPECT_EQ(t.syntax.string, t.ok);
        EXPECT_EQ(t.syntax.number, t.accent_3);
        EXPECT_EQ(t.syntax.directive, t.accent_2);
        EXPECT_EQ(t.syntax.label, t.fg);
        // Works in both directions: cyberpunk must have equal lists, and another theme fails if
        // its two lists match.
        EXPECT_EQ(t.group_colors == t.tab_palette, t.name == "cyberpunk");
        std::vector<Color> all = t.tab_palette;
        all.insert(all.end(), t.group_colors.begin(), t.group_colors.end());
        for (Color c : {t.bg, t.surface, t.surface_2, t.border, t.fg, t.scrim, t.attention, t.selection, t.ansi.black,
                        t.ansi_bright.white}) {
            all.push_back(c);
        }
        for (Color c : all) {
            EXPECT_EQ(c.a, 1.0f);
        }
    }
}

struct HexCase {
    const char* text;
    const char* error; // nullptr: parses
    Color color;
};

TEST(HexColours, FormsAndErrors) {
    const Color neon_accent = rgb(0x2ee6d6);
    // Blanks around the text are dropped, including U+2003 and U+00A0 given as UTF-8 bytes, and
    // the leading # is optional. Three digits are each doubled, so #abc is aabbcc; eight digits
    // end in alpha, so 80 gives 128/255. Digits are checked before the count: "# fff" has four
    // characters after the # but is reported for its space. A two-byte character is quoted whole
    // in the message.
    const HexCase cases[] = {
        {" \t#2EE6D6\n", nullptr, neon_accent},
        {"2ee6d6", nullptr, neon_accent},
        {"##2ee6d6", nullptr, neon_accent},
        {"\xe2\x80\x83#2ee6d6\xc2\xa0", nullptr, neon_accent},
        {"#fff", nullptr, Color{1, 1, 1, 1}},
        {"#abc", nullptr, rgb(0xaabbcc)},
        {"#00000080", nullptr, Color{0, 0, 0, 128 / 255.0f}},
        {"#12345z", "'z' is not a hex digit", {}},
        {"# fff", "' ' is not a hex digit", {}},
        {"#ff\xc3\xa9", "'\xc3\xa9' is not a hex digit", {}},
        {"0123456789", "expected 3, 6 or 8 hex digits (like #2ee6d6), got 10", {}},
        {"", "expected 3, 6 or 8 hex digits (like #2ee6d6), got 0", {}},
        {"#", "expected 3, 6 or 8 hex digits (like #2ee6d6), got 0", {}},
        {"#ffff", "expected 3, 6 or 8 hex digits (like #2ee6d6), got 4", {}},
    };
    for (const auto& c : cases) {
        auto parsed = hex::parse(c.text);
        if (c.error == nullptr) {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, c.color) << c.text;
        } else {
            // Must stop here on success, since the next line reads the error.
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().text(), c.error);
        }
    }
    EXPECT_EQ(hex::parse("#12345z").error().kind, hex::HexError::Kind::BadDigit);
    EXPECT_EQ(hex::parse("#1").error().kind, hex::HexError::Kind::BadLength);
}

} // namespace
