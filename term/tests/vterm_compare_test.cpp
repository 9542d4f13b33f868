#include "generated_stream.hpp"
#include "term/char_width.hpp"
#include "term/terminal.hpp"
#include "screen_text.hpp"
#include "vterm_compare.hpp"

#include <core/utf8.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

// The model against libvterm on generated streams: cells, cursor and scrollback agree. The deliberate
// differences are kept out of the streams: a cursor report at a pending wrap gives the column past the
// last (libvterm: the last), ED 3 keeps the scrollback, resizing never reflows, a line feed below the
// scroll region scrolls the region, and relative moves from a pending wrap count from the column past the
// last.
namespace term {
namespace {

using testing::first_difference;
using testing::our_row;
using testing::printable;
using testing::row_difference;
using testing::vterm_row;

class ModelAgainstLibvterm : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ModelAgainstLibvterm, AgreesStepByStep) {
    const std::uint16_t cols = 40, rows = 12;
    Terminal ours(cols, rows);
    testing::VtermReference ref(cols, rows);
    testing::StreamGenerator generator(GetParam(), {cols, rows, true});
    std::vector<std::string> recent;
    for (int step = 0; step < 2500; ++step) {
        std::string bytes;
        generator.append(bytes, 1);
        ours.feed(bytes);
        ref.feed(bytes);
        recent.push_back(bytes);
        if (recent.size() > 6)
            recent.erase(recent.begin());
        const std::string difference = first_difference(ours, ref);
        if (!difference.empty()) {
            std::string context;
            for (const auto& r : recent)
                context += "[" + printable(r) + "] ";
            std::string rows_text;
            for (int r = 0; r < rows; ++r) {
                rows_text += fmt::format("{:2} ours  |{}|\n", r, testing::row_text(ours.grid[r]));
                std::string v;
                for (int col = 0; col < cols; ++col) {
                    const auto cell = ref.cell(r, col);
                    if (cell.chars[0] == 0)
                        v += ' ';
                    else if (cell.chars[0] != 0xFFFFFFFFu)
                        core::utf8::append(v, cell.chars[0]);
                }
                rows_text += fmt::format("{:2} vterm |{}|\n", r, v);
            }
            FAIL() << "step " << step << ": " << difference << "\nlast steps: " << context << "\n" << rows_text;
        }
    }
    for (std::size_t i = 0; i < ours.scrollback.size(); ++i)
        ASSERT_EQ(row_difference(our_row(ours.scrollback[i]), vterm_row(ref.scrollback[i])), "")
            << "scrollback row " << i;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelAgainstLibvterm, ::testing::Values(1u, 2u, 3u, 4u));

TEST(ModelAgainstLibvterm, AgreesOnALongStreamInChunks) {
    Terminal ours(120, 40);
    testing::VtermReference ref(120, 40);
    std::string stream;
    testing::StreamGenerator(77).append(stream, 2 << 20);
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
        const auto chunk = std::string_view(stream).substr(at, 4096);
        ours.feed(chunk);
        ref.feed(chunk);
    }
    EXPECT_EQ(first_difference(ours, ref), "");
}

// Autowrap off and back on, against libvterm: the same cells, the same cursor, the same cursor report. Wide
// characters at the right edge are left out: libvterm moves one that does not fit to the next row even with
// autowrap off and leaves the cursor on one that fills the last two columns, where xterm and the model keep
// the row and put the cursor on the last column.
class AutowrapAgainstLibvterm : public ::testing::TestWithParam<std::string> {};

TEST_P(AutowrapAgainstLibvterm, Agrees) {
    Terminal ours(6, 3);
    testing::VtermReference ref(6, 3);
    const std::string bytes = GetParam() + "\x1b[6n";
    ours.feed(bytes);
    ref.feed(bytes);
    EXPECT_EQ(first_difference(ours, ref), "");
    EXPECT_EQ(printable(ours.replies), printable(ref.output()));
}

INSTANTIATE_TEST_SUITE_P(Streams, AutowrapAgainstLibvterm,
                         ::testing::Values("\x1b[?7labcdefgh", "\x1b[?7labcdefg\x1b[?7h\x1b[6nX\bY",
                                           "\x1b[?7labcdef\x1b[?7hXY", "\x1b[?7labcdef\bX", "\x1b[?7l\x1b[2;5Hxyz\r\nq",
                                           "\x1b[?7labcdefghijkl\x1b[?7hmnop"));

} // namespace
} // namespace term
