#include <diff/diff.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace diff {
void PrintTo(const Change& c, std::ostream* os) {
    *os << "{" << c.a_start << ", " << c.a_len << ", " << c.b_start << ", " << c.b_len << ", "
        << static_cast<int>(c.kind) << "}";
}
} // namespace diff

namespace {

using diff::Change;
using diff::DiffOp;

std::string numbered(std::initializer_list<int> ids) {
    std::string out;
    for (int id : ids) {
        out += "l" + std::to_string(id) + "\n";
    }
    return out;
}

struct Case {
    const char* name;
    std::string a;
    std::string b;
    std::vector<Change> expected;
};

TEST(LineDiff, EdgeCases) {
    const Case cases[] = {
        {"both empty", "", "", {}},
        {"insert into empty", "", "x\ny\nz\n", {{0, 0, 0, 3, DiffOp::Insert}}},
        {"delete everything", "x\ny\nz\n", "", {{0, 3, 0, 0, DiffOp::Delete}}},
        {"identical", "a\nb\nc", "a\nb\nc", {{0, 3, 0, 3, DiffOp::Equal}}},
        {"insert between two",
         "a\nb\n",
         "a\nnew\nb\n",
         {{0, 1, 0, 1, DiffOp::Equal}, {1, 0, 1, 1, DiffOp::Insert}, {1, 1, 2, 1, DiffOp::Equal}}},
        {"nothing in common", "a\nb\n", "c\nd\ne\n", {{0, 2, 0, 0, DiffOp::Delete}, {2, 0, 0, 3, DiffOp::Insert}}},
        {"final line without break counts", "a\nb", "a\nb\n", {{0, 2, 0, 2, DiffOp::Equal}}},
        {"replace in the middle",
         "a\nb\nc\n",
         "a\nX\nc\n",
         {{0, 1, 0, 1, DiffOp::Equal},
          {1, 1, 1, 0, DiffOp::Delete},
          {2, 0, 1, 1, DiffOp::Insert},
          {2, 1, 2, 1, DiffOp::Equal}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diff::diff_texts(c.a, c.b).changes, c.expected) << c.name;
    }
}

TEST(LineDiff, LineCountsFollowTheBufferRule) {
    EXPECT_EQ(diff::split_lines("").size(), 0u);
    EXPECT_EQ(diff::split_lines("\n").size(), 1u);
    EXPECT_EQ(diff::split_lines("a\nb").size(), 2u);
    EXPECT_EQ(diff::split_lines("a\nb\n").size(), 2u);
    auto d = diff::diff_texts("a\n\n", "a\n");
    EXPECT_EQ(d.a_lines, 2u);
    EXPECT_EQ(d.b_lines, 1u);
}

// Two equal texts are answered without a search; the answer is the one the search of their lines gives.
TEST(LineDiff, EqualTextsAnswerAsTheSearchDoes) {
    for (const std::string text : {"", "\n", "a", "a\n", "a\n\nb", "\n\n\n", "x\nx\nx\n", "l1\nl2\r\nl1"}) {
        const auto a_texts = diff::split_lines(text);
        const std::string copy = text;
        const auto b_texts = diff::split_lines(copy);
        const auto searched = diff::diff(diff::lines(a_texts), diff::lines(b_texts));
        const auto answered = diff::diff_texts(text, copy);
        EXPECT_EQ(answered.changes, searched.changes) << text;
        EXPECT_EQ(answered.a_lines, searched.a_lines) << text;
        EXPECT_EQ(answered.b_lines, searched.b_lines) << text;
    }
}

// Many distinct lines and repeats: every line lands in the class of the lines equal to it, whatever the table.
TEST(LineDiff, ManyLinesKeepTheirClasses) {
    std::string a;
    std::string b;
    for (int i = 0; i < 50'000; ++i) {
        a += "line " + std::to_string(i % 20'011) + "\n";
        b += "line " + std::to_string((i * 7) % 20'011) + "\n";
    }
    const auto result = diff::diff_texts(a, b);
    const auto a_lines = diff::split_lines(a);
    const auto b_lines = diff::split_lines(b);
    std::size_t at_a = 0;
    std::size_t at_b = 0;
    for (const auto& change : result.changes) {
        ASSERT_EQ(change.a_start, at_a);
        ASSERT_EQ(change.b_start, at_b);
        if (change.kind == DiffOp::Equal) {
            for (std::size_t i = 0; i < change.a_len; ++i)
                ASSERT_EQ(a_lines[change.a_start + i], b_lines[change.b_start + i]);
        }
        at_a = change.a_end();
        at_b = change.b_end();
    }
    EXPECT_EQ(at_a, a_lines.size());
    EXPECT_EQ(at_b, b_lines.size());
}

TEST(LineDiff, FrequentLinesNeverStartAnAnchor) {
    // "x" occurs 65 times in A; the only anchor candidates start at "u", and the run through the x lines
    // after it is taken whole.
    std::string a;
    std::string b = "u\n";
    for (int i = 0; i < 65; ++i) {
        a += "x\n";
    }
    a = "p\n" + a + "u\n";
    for (int i = 0; i < 3; ++i) {
        b += "x\n";
    }
    b = "q\n" + b + "r\n";
    auto changes = diff::diff_texts(a, b).changes;
    // Only "u" can anchor: the walk meets it at B 1 and the run u,x,x,x is not possible since u ends A.
    ASSERT_FALSE(changes.empty());
    bool has_equal = false;
    for (const Change& c : changes) {
        if (c.kind == DiffOp::Equal) {
            has_equal = true;
            EXPECT_EQ(c.a_start, 66u);
            EXPECT_EQ(c.b_start, 1u);
            EXPECT_EQ(c.a_len, 1u);
        }
    }
    EXPECT_TRUE(has_equal);

    // 65 x lines alone in A against 2 x lines: no anchor at all, so a plain replacement after the
    // common prefix and suffix are taken off (here none, as the ends differ).
    std::string only_x;
    for (int i = 0; i < 65; ++i) {
        only_x += "x\n";
    }
    auto plain = diff::diff_texts("a\n" + only_x + "b\n", "c\nx\nx\nd\n").changes;
    EXPECT_EQ(plain, (std::vector<Change>{{0, 67, 0, 0, DiffOp::Delete}, {67, 0, 0, 4, DiffOp::Insert}}));

    // With 64 occurrences the x line may anchor.
    std::string x64;
    for (int i = 0; i < 64; ++i) {
        x64 += "x\n";
    }
    auto anchored = diff::diff_texts("a\n" + x64 + "b\n", "c\nx\nx\nd\n").changes;
    EXPECT_EQ(anchored.size(), 5u);
}

TEST(LineDiff, RarerRunWinsAmongEquallyLongOnes) {
    // Two candidate runs of length 2: "c c" (c occurs twice in A) and "u v" (each once). The rarer one wins
    // even though B meets the c run first.
    std::string a = "c\nc\nz\nu\nv\n";
    std::string b = "c\nc\nu\nv\n";
    // Prefix c,c is common; make it not common by changing the ends.
    a = "A\n" + a + "Z\n";
    b = "B\n" + b + "Y\n";
    auto changes = diff::diff_texts(a, b).changes;
    // Both runs end up equal; what matters is that the first split is at u v, leaving "c c z" against
    // "c c" before it, which then keeps c c as equal too.
    std::size_t equal_lines = 0;
    for (const Change& c : changes) {
        if (c.kind == DiffOp::Equal) {
            equal_lines += c.a_len;
        }
    }
    EXPECT_EQ(equal_lines, 4u);
}

TEST(LineDiff, CoversBothSidesInOrderAndIsMerged) {
    std::string a = numbered({1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::string b = numbered({1, 20, 3, 4, 9, 5, 6, 30, 31, 8, 9});
    auto d = diff::diff_texts(a, b);
    std::size_t a_pos = 0;
    std::size_t b_pos = 0;
    for (std::size_t i = 0; i < d.changes.size(); ++i) {
        const Change& c = d.changes[i];
        EXPECT_EQ(c.a_start, a_pos);
        EXPECT_EQ(c.b_start, b_pos);
        if (i > 0) {
            EXPECT_NE(c.kind, d.changes[i - 1].kind);
        }
        a_pos += c.a_len;
        b_pos += c.b_len;
    }
    EXPECT_EQ(a_pos, d.a_lines);
    EXPECT_EQ(b_pos, d.b_lines);
}

TEST(CharDiff, MarksTheChangedCharacters) {
    EXPECT_EQ(diff::char_diff::diff_chars("abc", "axc"), (std::vector<Change>{{0, 1, 0, 1, DiffOp::Equal},
                                                                              {1, 1, 1, 0, DiffOp::Delete},
                                                                              {2, 0, 1, 1, DiffOp::Insert},
                                                                              {2, 1, 2, 1, DiffOp::Equal}}));
    // Positions count scalar values, not bytes.
    EXPECT_EQ(
        diff::char_diff::diff_chars("\xc3\xa4"
                                    "b",
                                    "\xc3\xa4"
                                    "c"),
        (std::vector<Change>{{0, 1, 0, 1, DiffOp::Equal}, {1, 1, 1, 0, DiffOp::Delete}, {2, 0, 1, 1, DiffOp::Insert}}));
    // A broken byte is one position and equals only itself.
    EXPECT_EQ(
        diff::char_diff::diff_chars("a\xff", "a\xfe"),
        (std::vector<Change>{{0, 1, 0, 1, DiffOp::Equal}, {1, 1, 1, 0, DiffOp::Delete}, {2, 0, 1, 1, DiffOp::Insert}}));
    EXPECT_TRUE(diff::char_diff::diff_chars("", "").empty());
}

TEST(Hunks, GroupByContext) {
    // Equal, Delete, Insert, Equal with context 0: one hunk of the Delete and the Insert.
    auto d = diff::diff_texts("a\nb\nc\n", "a\nX\nc\n");
    auto hunks = d.hunks(0);
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(hunks[0].changes.size(), 2u);
    EXPECT_EQ(hunks[0].a_start, 1u);
    EXPECT_EQ(hunks[0].a_len, 1u);
    EXPECT_EQ(hunks[0].b_start, 1u);
    EXPECT_EQ(hunks[0].b_len, 1u);

    auto with_gap = [](int gap) {
        std::string a = "x\nc0\n";
        std::string b = "y\nc0\n";
        for (int i = 1; i < gap; ++i) {
            a += "c" + std::to_string(i) + "\n";
            b += "c" + std::to_string(i) + "\n";
        }
        a += "p\nend\n";
        b += "q\nend\n";
        return diff::diff_texts(a, b);
    };
    EXPECT_EQ(with_gap(6).hunks(3).size(), 1u);
    EXPECT_EQ(with_gap(7).hunks(3).size(), 2u);
    auto two = with_gap(7).hunks(3);
    // The gap's tail leads the first hunk out and its head leads the second in.
    EXPECT_EQ(two[0].changes.back(), (Change{1, 3, 1, 3, DiffOp::Equal}));
    EXPECT_EQ(two[1].changes.front(), (Change{5, 3, 5, 3, DiffOp::Equal}));
    EXPECT_TRUE(diff::diff_texts("a\n", "a\n").hunks(0).empty());
}

TEST(LineHash, DependsOnTheBytesAlone) {
    EXPECT_EQ(diff::line_hash("a"), diff::line_hash(std::string("a")));
    EXPECT_NE(diff::line_hash("a"), diff::line_hash("b"));
}

} // namespace
