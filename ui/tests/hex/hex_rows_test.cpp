/*
 * Checks the hex view's row text, address width and column lookup. Row text is compared with the
 * system's hexdump on pseudo-random bytes, then with fixed strings for short and eight-byte rows.
 * The lookup cases rest on the same column layout as those strings, so a change of layout must
 * alter both.
 */
#include <ui/hex/rows.hpp>
#include <core/process.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using ui::hex::address_width;
using ui::hex::format_row;
using ui::hex::RowGeometry;

namespace {

// hexdump's canonical listing of the bytes, handed over on its standard input.
std::string run_hexdump(const std::vector<std::uint8_t>& data) {
    core::process::Command command;
    command.program = "/usr/bin/hexdump";
    // Without -v, hexdump folds repeated lines into an asterisk, and its lines would no longer
    // pair one to one with the rows.
    command.args = {"-v", "-C"};
    command.stdin_data = std::string(data.begin(), data.end());
    command.timeout = std::chrono::seconds(10);
    auto done = core::process::run(command);
    EXPECT_TRUE(done && done->success()) << (done ? done->err : done.error().message);
    return done ? done->out : std::string();
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST(HexRows, FullRowsMatchHexdump) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/hexdump")) << "hexdump (bsdextrautils) is not installed";
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(16 * 40);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    std::istringstream reference(run_hexdump(data));

    std::string line;
    // Hexdump ends with a line holding only the total length; the loop stops after 40 rows and
    // does not read it.
    for (std::size_t row = 0; row < data.size() / 16; ++row) {
        ASSERT_TRUE(std::getline(reference, line));
        auto ours = format_row(data, row, 16);
        ASSERT_TRUE(ours.has_value());
        // hexdump writes lowercase digits; the characters column is compared exactly.
        EXPECT_EQ(upper(line.substr(0, 60)), ours->substr(0, 60)) << "row " << row;
        // Column 60 is the first bar: 8 address digits and 2 spaces, two groups of 23 with 2
        // spaces between, then 2 more.
        EXPECT_EQ(line.substr(60), ours->substr(60)) << "row " << row;
    }
}

TEST(HexRows, AddressWidth) {
    struct Case {
        std::uint64_t length;
        std::size_t width;
    };
    // The width follows the last address, length - 1: 2^32 bytes end at FFFFFFFF, 8 digits, and
    // one byte more needs 9. Eight is the minimum, even for no bytes.
    for (auto [length, width] :
         {Case{0, 8}, Case{1, 8}, Case{1ull << 32, 8}, Case{(1ull << 32) + 1, 9}, Case{~0ull, 16}}) {
        EXPECT_EQ(address_width(length), width) << length;
    }
}

TEST(HexRows, ShortLastRowKeepsTheBarsAligned) {
    std::vector<std::uint8_t> data(20, 0x41);
    auto first = format_row(data, 0, 16);
    auto second = format_row(data, 1, 16);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(format_row(data, 2, 16));
    EXPECT_EQ(first->size(), 78u);
    EXPECT_EQ(second->size(), 78u);
    // The four bytes end at column 21, so 39 spaces carry the row to the bar at 60.
    EXPECT_EQ(*second, "00000010  41 41 41 41" + std::string(39, ' ') + "|AAAA            |");
    EXPECT_EQ(first->find('|'), second->find('|'));
}

TEST(HexRows, TheExampleRowAndEightBytesARow) {
    std::vector<std::uint8_t> data(16, 0);
    const std::uint8_t hello[] = {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x20, 0x57, 0x6F,
                                  0x72, 0x6C, 0x64, 0x21, 0x0A, 0x00, 0xFF, 0x41};
    // After 16 zero bytes the example starts at offset 0x10, which is row 1 at 16 bytes a row and
    // row 2 at 8.
    data.insert(data.end(), std::begin(hello), std::end(hello));
    EXPECT_EQ(*format_row(data, 1, 16),
              "00000010  48 65 6C 6C 6F 20 57 6F  72 6C 64 21 0A 00 FF 41  |Hello World!...A|");
    auto eight = format_row(data, 2, 8);
    ASSERT_TRUE(eight);
    EXPECT_EQ(*eight, "00000010  48 65 6C 6C 6F 20 57 6F  |Hello Wo|");
    EXPECT_EQ(eight->size(), 45u);
}

TEST(HexRows, EmptyAndOverflowingRowsGiveNothing) {
    std::vector<std::uint8_t> empty;
    EXPECT_FALSE(format_row(empty, 0, 16));
    std::vector<std::uint8_t> one(1);
    // This row number times 16 does not fit in std::size_t, and the result must still be empty.
    EXPECT_FALSE(format_row(one, ~std::size_t{0}, 16));
    EXPECT_FALSE(format_row(one, 0, 0));
}

TEST(HexRows, ByteAtColumn) {
    RowGeometry sixteen{8, 16};
    struct Case {
        std::size_t column;
        std::optional<std::size_t> byte;
    };
    // Both digits of a byte map to it and gaps map to none. Byte 8 starts at 10 + 8 * 3 + 1 = 35
    // because of the wider middle gap; characters start at 61, just after the bar.
    for (auto [column, byte] : {Case{0, {}}, Case{9, {}}, Case{10, 0}, Case{11, 0}, Case{12, {}}, Case{13, 1},
                                Case{32, 7}, Case{33, {}}, Case{34, {}}, Case{35, 8}, Case{36, 8}, Case{57, 15},
                                Case{58, {}}, Case{60, {}}, Case{61, 0}, Case{76, 15}, Case{77, {}}, Case{500, {}}}) {
        EXPECT_EQ(sixteen.byte_at_column(column), byte) << "column " << column;
    }
    RowGeometry eight{8, 8};
    EXPECT_EQ(eight.byte_at_column(33), std::nullopt); // no double space at eight bytes a row
    EXPECT_EQ(eight.byte_at_column(31), 7u);
    EXPECT_EQ(eight.byte_at_column(36), 0u);
    EXPECT_EQ(eight.byte_at_column(43), 7u);
}
