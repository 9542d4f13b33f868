/*
 * Pins the colours of the built-in themes with one 64-bit sum per theme. The test walks the themes
 * and the table of expected values in step, comparing name, palette lengths and sum. The sum
 * depends on the order in which colours are fed in, so reordering the lists in the hash function
 * changes the results even when no colour has changed.
 */
#include <core/theme/theme.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string_view>

namespace {

using core::theme::Color;
using core::theme::Theme;

// FNV-1a over every colour's four floats, bit for bit, in the theme's field order.
std::uint64_t builtin_theme_colour_sum(const Theme& t) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto add = [&](const Color& c) {
        for (float f : {c.r, c.g, c.b, c.a}) {
            const auto bits = std::bit_cast<std::uint32_t>(f);
            // Bytes go in from the lowest up, whatever the machine's byte order: 1.0f is
            // 0x3F800000 and feeds 00, 00, 80, 3F.
            for (int shift = 0; shift < 32; shift += 8) {
                hash = (hash ^ ((bits >> shift) & 0xFFu)) * 0x100000001b3u;
            }
        }
    };
    for (const Color* c : {&t.bg, &t.surface, &t.surface_2, &t.border, &t.fg, &t.muted, &t.scrim, &t.accent,
                           &t.accent_2, &t.accent_3, &t.danger, &t.attention, &t.ok, &t.cursor, &t.selection,
                           &t.boundary_ok, &t.boundary_err, &t.boundary_neutral}) {
        add(*c);
    }
    for (const auto* a : {&t.ansi, &t.ansi_bright}) {
        for (const Color* c : {&a->black, &a->red, &a->green, &a->yellow, &a->blue, &a->magenta, &a->cyan, &a->white}) {
            add(*c);
        }
    }
    for (const Color* c : {&t.syntax.comment, &t.syntax.string, &t.syntax.number, &t.syntax.mnemonic,
                           &t.syntax.illegal_mnemonic, &t.syntax.directive, &t.syntax.label}) {
        add(*c);
    }
    // List lengths are not hashed, so a colour moved from the end of the first list to the start
    // of the second would leave the sum unchanged. The test compares both sizes for that reason.
    for (const auto* list : {&t.tab_palette, &t.group_colors}) {
        for (const Color& c : *list) {
            add(c);
        }
    }
    return hash;
}

struct BuiltinThemeSum {
    std::string_view name;
    std::size_t tabs;
    std::size_t groups;
    std::uint64_t sum;
};

// Every colour of every built-in, as the themes have always been.
constexpr BuiltinThemeSum builtin_theme_sums[] = {
    {"neon-retro", 8, 8, 0x70148be044a030cb},    {"cyberpunk", 8, 8, 0x786b5a7e2f396aa0},
    {"amber", 8, 8, 0xf52980b1719cc7cf},         {"green", 8, 8, 0xd2388b65bc6a1a71},
    {"typewriter", 8, 8, 0x66ec07e809156f2a},    {"c64", 8, 8, 0x4fba62225cc27cd6},
    {"workbench", 8, 8, 0xe6dcaa6973ae6b35},     {"workbench-3.3", 8, 8, 0xa52fb44f2bd92f36},
    {"workbench-1.2", 8, 8, 0x203c3c3fe46e20c0},
};

TEST(BuiltinThemes, EveryColourOfEveryBuiltinIsUnchanged) {
    const std::vector<Theme> themes = Theme::builtins();
    // This must stop the test on a mismatch, because the loop uses the same index for the table
    // and a longer theme list would read past its end.
    ASSERT_EQ(themes.size(), std::size(builtin_theme_sums));
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const Theme& t = themes[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.name, builtin_theme_sums[i].name);
        EXPECT_EQ(t.tab_palette.size(), builtin_theme_sums[i].tabs);
        EXPECT_EQ(t.group_colors.size(), builtin_theme_sums[i].groups);
        EXPECT_EQ(builtin_theme_colour_sum(t), builtin_theme_sums[i].sum);
    }
}

} // namespace
