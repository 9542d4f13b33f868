#include "widgets/grid_glyphs.hpp"

#include "test_app.hpp"
#include "widgets/grid_cells.hpp"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace grid_glyphs_test {
namespace {

using gui::grid_detail::Face;
using gui::grid_detail::GlyphCache;
using gui::grid_detail::GlyphCacheKey;
using gui::grid_detail::GlyphMask;

constexpr Face faces[] = {Face::Regular, Face::Bold, Face::Italic, Face::BoldItalic};

// Cell sizes as the theme measures Hack's (advance and line height per pixel of text size), at whole and
// fractional text sizes and pixel ratios.
const GlyphCacheKey keys[] = {
    {11.0f, 0.60205078125f * 11.0f, 1.1640625f * 11.0f, 1.0},
    {13.5f, 0.60205078125f * 13.5f, 1.1640625f * 13.5f, 1.0},
    {15.0f, 0.60205078125f * 15.0f, 1.1640625f * 15.0f, 2.0},
    {20.0f, 0.60205078125f * 20.0f, 1.1640625f * 20.0f, 1.5},
};

std::u32string printable_ascii() {
    std::u32string text;
    for (char32_t code = U'!'; code < 0x7F; ++code)
        text.push_back(code);
    return text;
}

// Beyond ASCII: Latin, box drawing, a symbol, one from a fallback font shrunk into one cell, a control character
// (shown as its placeholder) and one shown as a hollow box.
const std::u32string others = U"é│—▾中\x01\u202E";

std::string utf8(const std::u32string& text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Every printable ASCII character once in each face.
std::vector<gui::SharedGridRow> rows_in_every_face() {
    std::vector<gui::SharedGridRow> rows;
    for (const bool bold : {false, true})
        for (const bool italic : {false, true}) {
            gui::GridRow row;
            gui::CellStyle style;
            style.bold = bold;
            style.italic = italic;
            row.runs.push_back({utf8(printable_ascii() + others), style});
            rows.push_back(std::make_shared<const gui::GridRow>(std::move(row)));
        }
    return rows;
}

void expect_same(const GlyphMask& drawn, const GlyphMask& in_place) {
    EXPECT_EQ(drawn.left, in_place.left);
    EXPECT_EQ(drawn.top, in_place.top);
    EXPECT_EQ(drawn.width, in_place.width);
    EXPECT_EQ(drawn.height, in_place.height);
    EXPECT_EQ(drawn.alpha, in_place.alpha);
}

// A grid's first frame has its bold and italic glyphs rendered on pool threads while the frame is laid out: whether
// the pool got there first or the frame takes some while they are being rendered and renders the rest itself, it
// draws the masks a cache rendering in place would.
TEST(GridGlyphs, GlyphsRenderedAheadHaveThePixelsOfOnesRenderedInPlace) {
    gui::ensure_gui_application();
    const auto rows = rows_in_every_face();
    std::u32string text = printable_ascii();
    for (const char32_t code : others)
        text.push_back(gui::grid_detail::visible_form(code));
    for (const auto& key : keys) {
        SCOPED_TRACE(testing::Message() << key.font_size << " px at " << key.device_pixel_ratio);
        GlyphCache in_place(key);
        for (const bool wait_for_the_pool : {true, false}) {
            SCOPED_TRACE(wait_for_the_pool ? "the pool first" : "racing the pool");
            GlyphCache ahead(key);
            ahead.render_ahead(rows);
            if (wait_for_the_pool)
                QThreadPool::globalInstance()->waitForDone();
            for (const Face face : faces)
                for (const char32_t code : text) {
                    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(code)
                                                    << " in face " << static_cast<int>(face));
                    expect_same(ahead.single(code, face, 1), in_place.single(code, face, 1));
                }
            // Asked for once the cache is drawn from, glyphs are rendered in place.
            GlyphCache later(key);
            later.single(U' ', Face::Regular, 1);
            later.render_ahead(rows);
            expect_same(later.single(U'A', Face::Bold, 1), in_place.single(U'A', Face::Bold, 1));
        }
    }
    QThreadPool::globalInstance()->waitForDone();
}

// What the pool rendered is handed over once, finished; characters nobody asked for are left to the window.
TEST(GridGlyphs, APoolThreadHandsOverEachGlyphItRenderedOnce) {
    gui::ensure_gui_application();
    const auto& key = keys[1];
    const gui::grid_detail::GlyphRaster raster(key);
    const auto ahead = std::make_shared<gui::grid_detail::GlyphsAhead>(key);
    const std::u32string asked = U"if x<>0 then é";
    ahead->ask(Face::Italic, asked);
    QThreadPool::globalInstance()->waitForDone();
    for (const char32_t code : std::u32string_view(U"ifx<>0thené")) {
        SCOPED_TRACE(static_cast<std::uint32_t>(code));
        const auto mask = ahead->take(Face::Italic, code);
        ASSERT_TRUE(mask.has_value());
        EXPECT_FALSE(mask->empty());
        expect_same(*mask, raster.render_single(code, Face::Italic, 1));
        EXPECT_FALSE(ahead->take(Face::Italic, code).has_value());
    }
    for (const char32_t code : {U' ', U'q'})
        EXPECT_FALSE(ahead->take(Face::Italic, code).has_value());
    EXPECT_FALSE(ahead->take(Face::Bold, U'i').has_value());
}

// A character the face has a glyph for is drawn without laying it out as text: with the pixels the laid-out
// drawing gives, in every face, size and pixel ratio, in one cell and in two. Format characters laid-out text
// leaves out (the soft hyphen) and characters from fallback fonts keep the laid-out drawing.
TEST(GridGlyphs, GlyphsDrawnFromTheFacesOwnMapHaveThePixelsOfLaidOutText) {
    gui::ensure_gui_application();
    std::u32string text = printable_ascii() + others;
    for (char32_t code = 0xA1; code < 0x180; ++code)
        text.push_back(code);
    text += U"ΑβΓδΩ АбВгЖя ─│┌┐└┘├┤┼═║╔╗▀▄█░▒▓ ←↑→↓ ≤≥≠ ∞ ✓ ⇒ ①";
    for (const auto& key : keys) {
        SCOPED_TRACE(testing::Message() << key.font_size << " px at " << key.device_pixel_ratio);
        const gui::grid_detail::GlyphRaster raster(key);
        for (const Face face : faces)
            for (const int columns : {1, 2})
                for (const char32_t code : text) {
                    if (code == U' ' || code == gui::grid_detail::hollow_box)
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << "U+" << std::hex << static_cast<std::uint32_t>(code) << " in face "
                                 << static_cast<int>(face) << ", columns " << columns);
                    const char32_t units[1] = {code};
                    expect_same(raster.render_single(code, face, columns),
                                raster.render(QString::fromUcs4(units, 1), face, columns, false));
                }
    }
}

} // namespace
} // namespace grid_glyphs_test
