/*
 * Exercises the text registers: how an entry is normalised when made, and how record and write
 * store it. Recording updates the unnamed register and, when a name is given, that register too.
 * Append applies to the named one only.
 */
#include <text/registers.hpp>

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(RegisterEntry, LinewiseTextIsNormalised) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Linewise text has to end in a line feed. A leading one is moved to the end when the end
    // lacks it, so "\nfoo" becomes "foo\n", but "\nfoo\n" stays as it is. Empty text stays empty.
    for (const Case& c : {Case{"\nfoo", "foo\n"}, Case{"foo", "foo\n"}, Case{"foo\n", "foo\n"},
                          Case{"\nfoo\n", "\nfoo\n"}, Case{"", ""}, Case{"\n", "\n"}}) {
        EXPECT_EQ(RegisterEntry::make(c.in, true).text, c.out) << c.in;
    }
    EXPECT_EQ(RegisterEntry::make("\nfoo", false).text, "\nfoo");
}

TEST(Registers, RecordStoresInTheUnnamedRegister) {
    Registers registers;
    registers.record(std::nullopt, Append::No, "abc", true);
    ASSERT_TRUE(registers.unnamed());
    EXPECT_EQ(*registers.unnamed(), (RegisterEntry{"abc\n", true}));
    // Recording empty text, or recording into the discard register, leaves the unnamed register's
    // earlier text in place.
    registers.record(std::nullopt, Append::No, "", false);
    EXPECT_EQ(registers.unnamed()->text, "abc\n");
    registers.record(RegisterName::discard(), Append::No, "gone", false);
    EXPECT_EQ(registers.unnamed()->text, "abc\n");
}

TEST(Registers, AppendingJoinsAndBecomesLinewise) {
    Registers registers;
    registers.write(RegisterName::named('a'), Append::No, RegisterEntry::make("x", false));
    // One linewise part makes the whole entry linewise: "x" and "y\n" join to "xy\n" with no break
    // put between them.
    registers.write(RegisterName::named('a'), Append::Yes, RegisterEntry::make("y\n", true));
    EXPECT_EQ(*registers.named('a'), (RegisterEntry{"xy\n", true}));
}

TEST(Registers, RecordAppendsToTheNamedRegisterButReplacesTheUnnamedOne) {
    Registers registers;
    registers.write(RegisterName::named('b'), Append::No, RegisterEntry::make("1", false));
    registers.record(RegisterName::named('b'), Append::Yes, "2", false);
    EXPECT_EQ(registers.named('b')->text, "12");
    EXPECT_EQ(registers.unnamed()->text, "2");
    EXPECT_FALSE(registers.named('c'));
}

} // namespace
} // namespace text
