// The byte view beside hexdump: the rows shown at any scroll position are hexdump's canonical rows, and a
// click on a byte's hex digits or on its character lands on that byte, in files of 0, 1, 17 and 65,536 bytes.

#include "render_fixtures.hpp"

#include <editor/render/pane_tree.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

namespace editor::render {
namespace {

using testing::editor_with_text;
using testing::pane_of;

std::vector<std::string> hexdump_rows(const std::string& bytes) {
    core::process::Command command;
    command.program = "/usr/bin/hexdump";
    command.args = {"-v", "-C"};
    command.env = {{"LC_ALL", "C"}};
    command.stdin_data = bytes;
    command.timeout = std::chrono::seconds(20);
    auto done = core::process::run(command);
    EXPECT_TRUE(done && done->success()) << (done ? done->err : done.error().message);
    std::vector<std::string> rows;
    std::istringstream lines(done ? done->out : std::string());
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // The last line holds only the length.
    if (!rows.empty())
        rows.pop_back();
    return rows;
}

std::string upper(std::string s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// hexdump's columns of byte j of a row: its first hex digit and its character.
std::size_t hex_column(std::size_t j) {
    return 10 + 3 * j + (j > 7 ? 1 : 0);
}
std::size_t character_column(std::size_t j) {
    return 61 + j;
}

TEST(ByteView, RowsAreHexdumpsAndClicksLandOnTheByteUnderThePointer) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{65'536}}) {
        SCOPED_TRACE(size);
        std::mt19937 random(static_cast<unsigned>(size));
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        if (size >= 17)
            bytes.replace(0, 6, "\n\t\x1b\x7f\x80 ", 6); // control characters and the first byte past ASCII
        const std::vector<std::string> reference = hexdump_rows(bytes);
        ASSERT_EQ(reference.size(), (size + 15) / 16);

        auto editor = editor_with_text("", 1000.0f);
        editor.active_document_mut().content = io::ByteContent{bytes};
        auto& pane = pane_of(editor);
        pane.visible_lines = 20;
        ASSERT_EQ(byte_columns_for_pane(editor, pane), 16u);
        const auto [w, h] = editor.cell_size;
        const float cell = byte_font_size_for_pane(editor, pane) * w / editor.font_size;
        const std::size_t rows = reference.size();

        // The top, a row in the middle and the last row at the top of the pane.
        for (const std::size_t top : {std::size_t{0}, rows / 2, rows == 0 ? 0 : rows - 1}) {
            pane.scroll_line = top;
            const auto shown = byte_view_rows(editor, pane, false);
            ASSERT_EQ(shown.size(), std::min<std::size_t>(20, rows - std::min(rows, top)));
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const std::string& ours = shown[i].text;
                const std::string& theirs = reference[top + i];
                const std::size_t in_row = std::min<std::size_t>(16, size - 16 * (top + i));
                if (in_row == 16) {
                    // hexdump writes lowercase digits; the characters are compared as they are.
                    EXPECT_EQ(upper(theirs.substr(0, 60)), ours.substr(0, 60)) << "row " << top + i;
                    EXPECT_EQ(theirs.substr(60), ours.substr(60)) << "row " << top + i;
                } else {
                    // A short last row: hexdump ends the characters at the last byte, the view keeps the bars
                    // in line with the full rows.
                    EXPECT_EQ(upper(trimmed(theirs.substr(0, 60))), trimmed(ours.substr(0, 60)));
                    EXPECT_EQ(theirs.substr(60), ours.substr(60, 1 + in_row) + "|");
                }
                // Each byte of the row under the pointer, on either hex digit and on its character.
                const float y = kPanePadding + h * (static_cast<float>(i) + 0.5f);
                for (std::size_t j = 0; j < in_row; ++j) {
                    if (size > 4'096 && j % 5 != 0 && j != in_row - 1)
                        continue;
                    const std::size_t byte = 16 * (top + i) + j;
                    for (const std::size_t column : {hex_column(j), hex_column(j) + 1, character_column(j)}) {
                        const float x = kPanePadding + cell * (static_cast<float>(column) + 0.5f);
                        EXPECT_EQ(byte_offset_at_point(editor, pane, x, y), byte) << "column " << column;
                    }
                }
                // The gaps between the digit pairs, the address and past the row's bytes hold no byte.
                for (const std::size_t column : {std::size_t{3}, hex_column(0) + 2, hex_column(in_row - 1) + 2,
                                                 character_column(in_row), std::size_t{200}}) {
                    const float x = kPanePadding + cell * (static_cast<float>(column) + 0.5f);
                    EXPECT_EQ(byte_offset_at_point(editor, pane, x, y), std::nullopt) << "column " << column;
                }
            }
            // Below the last row, above the first and left of the pane's padding: nothing.
            const float below = kPanePadding + h * (static_cast<float>(shown.size()) + 0.5f);
            const float x = kPanePadding + cell * (static_cast<float>(hex_column(0)) + 0.5f);
            if (top + shown.size() == rows) {
                EXPECT_EQ(byte_offset_at_point(editor, pane, x, below), std::nullopt);
            }
            EXPECT_EQ(byte_offset_at_point(editor, pane, x, kPanePadding - 1.0f), std::nullopt);
            EXPECT_EQ(byte_offset_at_point(editor, pane, kPanePadding - 1.0f, kPanePadding + 1.0f), std::nullopt);
        }
    }
}

} // namespace
} // namespace editor::render
