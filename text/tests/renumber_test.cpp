/*
 * Checks how BASIC listings get their line numbers: reading one, choosing one for an inserted
 * line, and renumbering a whole listing with its jump targets. Failures come back as values whose
 * message() text is compared too. Positions in results and errors count lines from 0, while
 * messages count from 1.
 */
#include <text/renumber.hpp>

#include <gtest/gtest.h>

namespace text::renumber {
namespace {

TEST(Renumber, LineNumbers) {
    EXPECT_EQ(line_number("  120 PRINT \"HI\""), 120u);
    EXPECT_EQ(line_number("PRINT"), std::nullopt);
    EXPECT_EQ(line_number(""), std::nullopt);
    // The number doesn't fit in 32 bits, so it is treated as no number at all rather than cut
    // down.
    EXPECT_EQ(line_number("12345678901 PRINT"), std::nullopt);
    // The bytes are U+3000. The literal is split because a hex escape takes in each hex digit that
    // follows, so the 7 would become part of it.
    EXPECT_EQ(line_number("\xE3\x80\x80"
                          "7 END"),
              7u)
        << "any Unicode white space is skipped";
}

TEST(Renumber, NumbersForInsertedLines) {
    struct Case {
        std::string_view text;
        // The index, from 0, that the new line will have; equal to the number of lines, it means
        // after the last one.
        std::size_t at;
        std::expected<std::uint32_t, NoRoom> want;
    };
    // After the last line the next number is 10 higher, and between two lines it falls between
    // their numbers: 10 and 20 give 15. Blank lines are passed over to find the neighbours, so 10,
    // blank, 30 gives 20. After 63995 the step would give 64005, past the limit of 63999.
    const Case cases[] = {
        {"", 0, 10u},
        {"10 A", 1, 20u},
        {"100 A\n110 B", 2, 120u},
        {"10 A\n11 B", 1, std::unexpected(NoRoom{10u, 11u})},
        {"10 A\n20 B", 1, 15u},
        {"63985 A\n63995 B", 2, std::unexpected(NoRoom{63995u, std::nullopt})},
        {"1 A", 0, std::unexpected(NoRoom{std::nullopt, 1u})},
        {"10 A\n\n30 B\n", 2, 20u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number_inserted_at(c.text, c.at), c.want) << c.text << " @" << c.at;
}

TEST(Renumber, NoRoomTexts) {
    // The two fields are the numbers below and above the gap; either may be absent, and the
    // message changes with which are present.
    EXPECT_EQ((NoRoom{10u, 11u}).message(), "no free line number between 10 and 11");
    EXPECT_EQ((NoRoom{63995u, std::nullopt}).message(),
              "no line number after 63995: 63999 is the highest BASIC accepts");
    EXPECT_EQ((NoRoom{std::nullopt, 1u}).message(), "no free line number above 1");
    EXPECT_EQ((NoRoom{}).message(), "no free line number");
}

TEST(Renumber, RewritesJumpTargets) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"10 GOTO 20\n20 GOSUB 10", "100 GOTO 110\n110 GOSUB 100"},
        {"10 PRINT \"GOTO 10\"\n20 GOTO 10\n", "100 PRINT \"GOTO 10\"\n110 GOTO 100\n"},
        {"10 REM GOTO 10\n20 END", "100 REM GOTO 10\n110 END"},
        {"10 DATA 10,20:GOTO 10", "100 DATA 10,20:GOTO 100"},
        {"10 go to 20\n20 on x goto 10,20,10", "100 go to 110\n110 on x goto 100,110,100"},
        {"10 IF A THEN 20\n\n  20 RUN 10", "100 IF A THEN 110\n\n  110 RUN 100"},
        {"10 PRINT 20\n20 GOTO10", "100 PRINT 20\n110 GOTO100"},
    };
    for (const Case& c : cases) {
        auto done = renumber_with(c.in, 100, 10, basic_v2());
        ASSERT_TRUE(done) << c.in;
        EXPECT_EQ(done->text, c.out);
        EXPECT_TRUE(done->dangling.empty()) << c.in;
    }
}

TEST(Renumber, DanglingTargetsStayAsWritten) {
    auto done = renumber_with("10 IF A THEN 30", 100, 10, basic_v2());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text, "100 IF A THEN 30");
    // Pairs the line's index with the target that no line has. The target keeps its old number in
    // the text, and the renumbering still succeeds.
    EXPECT_EQ(done->dangling, (std::vector<std::pair<std::size_t, std::uint64_t>>{{0, 30}}));
    EXPECT_EQ(done->lines, 1u);
}

// TRAP takes a line number only in the second dialect, so the same source keeps its 20 under
// basic_v2.
TEST(Renumber, DialectsDifferInTheirJumpKeywords) {
    auto v2 = renumber_with("10 TRAP 20\n20 END", 100, 10, basic_v2());
    auto b65 = renumber_with("10 TRAP 20\n20 END", 100, 10, dialect_for_language("basic-65"));
    EXPECT_EQ(v2->text, "100 TRAP 20\n110 END");
    EXPECT_EQ(b65->text, "100 TRAP 110\n110 END");
}

TEST(Renumber, Refusals) {
    struct Case {
        std::string_view text;
        std::uint32_t start;
        std::uint32_t step;
        RenumberError error;
        std::string_view message;
    };
    // The error's line index is one less than the line named in the message. For the limit, 63990
    // is allowed and the next step gives 64000, which is the number reported even though a third
    // line follows. Lines of only white space count as having no numbers, not as a missing one.
    const Case cases[] = {
        {"20 A\n10 B",
         100,
         10,
         {RenumberError::OutOfOrder{1, 10}},
         "line 2 is numbered 10, out of order \u2014 renumber expects a listing"},
        {"10 A\n20 B\n30 C",
         63990,
         10,
         {RenumberError::PastLimit{64000}},
         "would reach line 64000, past BASIC's limit of 63999"},
        {"10 A\nPRINT", 100, 10, {RenumberError::MissingNumber{1}}, "line 2 has no line number"},
        {"\n  \n", 100, 10, {RenumberError::NoNumbers{}}, "no line numbers to renumber"},
        {"10 A", 100, 0, {RenumberError::ZeroStep{}}, "a step of 0 would give every line the same number"},
        {"99999999999 A",
         100,
         10,
         {RenumberError::OutOfOrder{0, 0}},
         "line 1 is numbered 0, out of order \u2014 renumber expects a listing"},
    };
    for (const Case& c : cases) {
        auto done = renumber_with(c.text, c.start, c.step, basic_v2());
        ASSERT_FALSE(done) << c.text;
        EXPECT_EQ(done.error(), c.error);
        EXPECT_EQ(done.error().message(), c.message);
    }
}

} // namespace
} // namespace text::renumber
