/*
 * Checks the cell width and height that measure_cell works out from a font's bytes and a pixel
 * size. The Hack font is measured as it is, compared with what fontTools reads from it, and
 * altered through Python into two variants. The last test passes bytes that are no font.
 */
#include <core/theme/measure_cell.hpp>

#include "support/python.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened yields an empty vector and no error.
std::vector<unsigned char> bytes_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The face the program embeds, read from the Debian package it is embedded from (fonts-hack-ttf).
const std::vector<unsigned char>& hack_regular() {
    static const std::vector<unsigned char> face = bytes_of("/usr/share/fonts/truetype/hack/Hack-Regular.ttf");
    return face;
}

TEST(MeasureCell, HackRegularFromTheHorizontalHeader) {
    const auto& face = hack_regular();
    // At 16 the width is 1233 / 2048 * 16 = 9.6328125 and the height (1901 + 483) / 2048 * 16 =
    // 18.625, with no rounding to whole pixels.
    EXPECT_EQ(core::theme::measure_cell(face, 16.0f), std::make_pair(9.6328125f, 18.625f));
    EXPECT_EQ(core::theme::measure_cell(face, 15.0f), std::make_pair(9.03076171875f, 17.4609375f));
    EXPECT_EQ(core::theme::measure_cell(face, 1.0f), std::make_pair(0.60205078125f, 1.1640625f));
    EXPECT_EQ(core::theme::measure_cell(face, 0.0f), std::make_pair(0.0f, 0.0f));
    auto [w1, h1] = core::theme::measure_cell(face, 13.0f);
    auto [w2, h2] = core::theme::measure_cell(face, 26.0f);
    EXPECT_EQ(w2, 2 * w1);
    EXPECT_EQ(h2, 2 * h1);
}

TEST(MeasureCell, AgreesWithFontTools) {
    core::testing::TempDir dir;
    auto path = dir.path() / "regular.ttf";
    const auto& face = hack_regular();
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before Python opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(face.data()), static_cast<std::streamsize>(face.size()));
    std::string metrics = core::testing::python(
        "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1] if len(sys.argv) > 1 else "
        "sys.stdin.readline().strip())\n"
        "m = f.getBestCmap()[0x4D]\nprint(f['head'].unitsPerEm, f['hmtx'][m][0], f['hhea'].ascent, f['hhea'].descent, "
        "f['hhea'].lineGap)",
        path.string() + "\n");
    EXPECT_EQ(metrics, "2048 1233 1901 -483 0\n");
    auto [w, h] = core::theme::measure_cell(face, 16.0f);
    EXPECT_EQ(w, 1233.0f / 2048.0f * 16.0f);
    EXPECT_EQ(h, (1901.0f + 483.0f + 0.0f) / 2048.0f * 16.0f);
}

// Faces made with fontTools from Hack: one without "M", one that asks for its typographic metrics.
TEST(MeasureCell, FaceWithoutMAndFaceWithTypographicMetrics) {
    core::testing::TempDir dir;
    auto source = dir.path() / "hack.ttf";
    const auto& face = hack_regular();
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(face.data()), static_cast<std::streamsize>(face.size()));
    // The script splits its input on blanks, so neither path may contain one. Subsetting to AB
    // drops the M, and bit 7 of fsSelection asks for the typographic metrics. Printing comes last,
    // so the word shows that both fonts were saved.
    std::string made = core::testing::python(
        "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools import subset\n"
        "src, out = sys.stdin.read().split()\n"
        "f = TTFont(src)\nopts = subset.Options()\ns = subset.Subsetter(opts)\ns.populate(text='AB')\ns.subset(f)\n"
        "f.save(out + '/nom.ttf')\n"
        "g = TTFont(src)\ng['OS/2'].fsSelection |= 1 << 7\ng.save(out + '/typo.ttf')\nprint('made')",
        source.string() + " " + dir.path().string());
    ASSERT_EQ(made, "made\n");
    auto no_m = bytes_of(dir.path() / "nom.ttf");
    // A size of 2048 equals the units per em, so results read directly as font units. Without an M
    // the width is 1228, not 1233.
    EXPECT_EQ(core::theme::measure_cell(no_m, 2048.0f).first, 1228.0f);
    auto typo = bytes_of(dir.path() / "typo.ttf");
    // The height is 2458 here, against 2384 from the horizontal header.
    EXPECT_EQ(core::theme::measure_cell(typo, 2048.0f), std::make_pair(1233.0f, 1556.0f + 492.0f + 410.0f));
}

TEST(MeasureCellDeathTest, ABrokenFontStopsTheProgram) {
    std::vector<unsigned char> junk(64, 0x42);
    // The call runs in a child process, which must die with this text on standard error.
    EXPECT_DEATH(core::theme::measure_cell(junk, 12.0f), "embedded font must parse");
}

} // namespace
