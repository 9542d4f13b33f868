/*
 * Feeds byte strings to the parser and checks which handler calls come out. The recorder writes
 * each control or sequence as a line of text and gathers printed characters separately, so the
 * sequence tests compare lines and the UTF-8 tests compare characters. Further tests cover the
 * limits on parameters and string length, and input that arrives one byte at a time.
 */
#include "term/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

// Records every callback as one line of text.
struct Recorder : ParserHandler {
    // Kept apart from the printed characters, so a test cannot see where text fell between two
    // sequences.
    std::vector<std::string> events;
    std::u32string printed;

    void print(char32_t c) override { printed.push_back(c); }
    void execute(std::uint8_t byte) override { events.push_back("exec " + std::to_string(byte)); }
    // Intermediates come first, and a private marker such as ? is among them. Semicolons separate
    // parameters and colons separate the values inside one, so 38:2:0:10:20:30 is a single
    // parameter with six values.
    void csi_dispatch(const CsiParams& params, std::span<const std::uint8_t> intermediates, bool overflow,
                      char final_char) override {
        std::string e = "csi ";
        for (auto b : intermediates)
            e += static_cast<char>(b);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i > 0)
                e += ';';
            bool first = true;
            for (auto v : params[i]) {
                if (!first)
                    e += ':';
                e += std::to_string(v);
                first = false;
            }
        }
        e += final_char;
        if (overflow)
            e += " overflow";
        events.push_back(e);
    }
    void esc_dispatch(std::span<const std::uint8_t> intermediates, bool overflow, std::uint8_t final_byte) override {
        std::string e = "esc ";
        for (auto b : intermediates)
            e += static_cast<char>(b);
        e += static_cast<char>(final_byte);
        if (overflow)
            e += " overflow";
        events.push_back(e);
    }
    // Each parameter gets a bar in front, so a semicolon left inside a parameter remains visible.
    // The bel suffix tells a string ended by BEL from one ended by ESC \.
    void osc_dispatch(std::span<const std::string_view> params, bool bell) override {
        std::string e = "osc";
        for (auto p : params)
            e += "|" + std::string(p);
        if (bell)
            e += " bel";
        events.push_back(e);
    }
};

// Each call has a new parser, so no state passes between cases, and a sequence unfinished at the
// end leaves no event.
Recorder parse(std::string_view bytes) {
    Parser parser;
    Recorder recorder;
    parser.advance(recorder, bytes);
    return recorder;
}

struct SequenceCase {
    std::string input;
    std::vector<std::string> events;
};

class ParserSequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ParserSequences, DispatchesAsExpected) {
    const auto& c = GetParam();
    // Only events are compared: the A printed after CAN, or the x after a swallowed DCS, is not
    // checked here.
    EXPECT_EQ(parse(c.input).events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserSequences,
    ::testing::Values(SequenceCase{"\x1b[m", {"csi 0m"}}, SequenceCase{"\x1b[;5H", {"csi 0;5H"}},
                      SequenceCase{"\x1b[1;H", {"csi 1;0H"}},
                      SequenceCase{"\x1b[38:2::10:20:30m", {"csi 38:2:0:10:20:30m"}},
                      SequenceCase{"\x1b[?1049h", {"csi ?1049h"}}, SequenceCase{"\x1b[99999999A", {"csi 65535A"}},
                      SequenceCase{"\x1b[!p", {"csi !0p"}},
                      SequenceCase{"\x1b[1 2m", {}},                      // a digit after an intermediate: ignored
                      SequenceCase{"\x1b[1\n2H", {"exec 10", "csi 12H"}}, // controls act inside a sequence
                      SequenceCase{"\x1b[12\x1b[3A", {"csi 3A"}},         // ESC starts afresh
                      SequenceCase{"\x1b[12\x18"
                                   "A",
                                   {"exec 24"}}, // CAN cancels
                      SequenceCase{"\x1b(0", {"esc (0"}}, SequenceCase{"\x1b()(0", {"esc ()0 overflow"}},
                      SequenceCase{"\x1b]0;title\x07", {"osc|0|title bel"}},
                      SequenceCase{"\x1b]7;file://h/a;b\x1b\\", {"osc|7|file://h/a|b", "esc \\"}},
                      SequenceCase{"\x1b]133;D;1\x07", {"osc|133|D|1 bel"}},
                      SequenceCase{"\x1bPq#0;2;0;0;0#1~~\x1b\\x", {"esc \\"}}, // DCS swallowed
                      SequenceCase{"\x1b_app\x07more\x1b\\", {"esc \\"}}));

TEST(Parser, KeepsAtMost32ValuesAndFlagsTheRest) {
    std::string seq = "\x1b[";
    for (int i = 0; i < 10000; ++i)
        seq += "1;";
    seq += "m";
    const auto r = parse(seq);
    // The next lines index the first event, so the test must stop here if there is none.
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_TRUE(r.events[0].ends_with("m overflow"));
    std::size_t ones = 0;
    // Neither the prefix nor the overflow suffix contains the digit 1, so every one counted is a
    // kept parameter value.
    for (char ch : r.events[0])
        ones += ch == '1';
    EXPECT_EQ(ones, 32u);
}

TEST(Parser, DropsAnOscLongerThanItsRoom) {
    // The long string gives no event, not even a shortened one, and the short one after it must
    // still come through.
    const auto r = parse("\x1b]7;file://h/" + std::string(5000, 'x') +
                         "\x07"
                         "\x1b]0;ok\x07");
    EXPECT_EQ(r.events, (std::vector<std::string>{"osc|0|ok bel"}));
}

TEST(Parser, SplitsNoMoreThanSixteenOscParameters) {
    // The 7 and the letters a to n fill fifteen places; the sixteenth takes all the rest with its
    // semicolons, o;p;q;r.
    const auto r = parse("\x1b]7;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r\x07");
    EXPECT_EQ(r.events, (std::vector<std::string>{"osc|7|a|b|c|d|e|f|g|h|i|j|k|l|m|n|o;p;q;r bel"}));
}

struct Utf8Case {
    std::string input;
    std::u32string printed;
};

class ParserUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ParserUtf8, DecodesOrReplaces) {
    EXPECT_EQ(parse(GetParam().input).printed, GetParam().printed);
}

// A valid start that is cut short gives one replacement character, and the byte that cut it short
// is still handled: the bracket is printed. Where the second byte can never follow the first, as
// in the surrogate ed a0 80, each byte gets its own replacement, three in all. The last case lies
// above U+10FFFF and gives four.
INSTANTIATE_TEST_SUITE_P(Cases, ParserUtf8,
                         ::testing::Values(Utf8Case{"a\xc3\xa9z", U"a\u00e9z"}, Utf8Case{"\xe4\xb8\xad", U"\u4e2d"},
                                           Utf8Case{"\xf0\x9f\x98\x80", U"\U0001F600"},
                                           Utf8Case{"\xc3(", U"\uFFFD("},         // broken off by ASCII
                                           Utf8Case{"\xe4\xb8\x1b[m", U"\uFFFD"}, // broken off by ESC
                                           Utf8Case{"\x80\x9b", U"\uFFFD\uFFFD"}, // C1 bytes are not controls in UTF-8
                                           Utf8Case{"\xc0\xaf", U"\uFFFD\uFFFD"}, // overlong
                                           Utf8Case{"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
                                           Utf8Case{"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"}));

TEST(Parser, AcceptsASequenceSplitAcrossChunks) {
    Parser parser;
    Recorder r;
    const std::string whole = "\x1b[38;5;196m\xe4\xb8\xad\x1b]0;t\x07";
    // Each view covers one loop variable that is gone after the call, so the parser itself must
    // carry over the half-read number, character and title.
    for (char ch : whole)
        parser.advance(r, std::string_view(&ch, 1));
    EXPECT_EQ(r.events, (std::vector<std::string>{"csi 38;5;196m", "osc|0|t bel"}));
    EXPECT_EQ(r.printed, U"\u4e2d");
}

} // namespace
} // namespace term
