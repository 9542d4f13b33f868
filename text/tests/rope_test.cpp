/*
 * Tests the rope against plain strings that go through the same edits. The helpers recompute
 * offsets, breaks and line starts character by character, and expect_matches compares each of them
 * with the rope's answers, while expect_sound_shape checks the tree itself. Each replace returns a
 * new rope, so several tests keep older versions and compare them again at the end. The random
 * tests use fixed seeds, so a failing step comes up again on the next run.
 */
#include <text/rope.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace text {
namespace {

// A plain model of the rope's counts, computed character by character.
struct Model {
    std::vector<char32_t> chars;
    std::string bytes;
};

// Expects well-formed UTF-8, since it reads as many bytes as the lead byte announces without
// checking them. For é, C3 gives 3 from its low five bits, and A9 adds six more: 3 * 64 + 0x29 =
// 0xE9.
std::vector<char32_t> decode(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

// Judges one character at a time, so a carriage return and a line feed in a row would count as two
// breaks.
bool is_break(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Finds the byte where the character with the given index starts, or the size of the string when
// there are no more. In "aéb", index 2 gives byte 3, because the second byte of é is passed over.
std::size_t byte_of(const std::string& s, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Tested before counting, so the result is the first byte of the wanted character and
            // not of the one after it.
            if (seen == chars)
                return i;
            ++seen;
        }
    }
    return i;
}

// A failed ASSERT returns from this helper only, so the calling test carries on with its next
// statement.
void expect_matches(const Rope& rope, const std::string& text) {
    auto chars = decode(text);
    ASSERT_EQ(rope.to_string(), text);
    ASSERT_EQ(rope.len_bytes(), text.size());
    ASSERT_EQ(rope.len_chars(), chars.size());
    std::size_t breaks = 0;
    std::size_t feeds = 0;
    // Entry n is the character offset where line n starts. The first line starts at 0 without a
    // break before it, so there is one entry more than there are breaks.
    std::vector<std::size_t> after_break{0};
    std::vector<std::size_t> after_feed_byte{0};
    std::vector<std::size_t> byte_at{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            byte_at.push_back(i);
    }
    // The end of the text gets an entry too, so that byte_at[i + 1] below is valid even when the
    // last character is a line feed.
    byte_at.push_back(text.size());
    // For empty text the first entry is already the end, and the push above has doubled it.
    if (text.empty())
        byte_at = {0};
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // The counts are compared before this character is added to them, because the rope is
        // asked what lies before the offset, not at it.
        ASSERT_EQ(rope.breaks_before(CharOffset(i)), breaks) << "at " << i;
        ASSERT_EQ(rope.line_feeds_before(CharOffset(i)), feeds) << "at " << i;
        ASSERT_EQ(rope.char_at(CharOffset(i)), chars[i]) << "at " << i;
        ASSERT_EQ(rope.char_to_byte(CharOffset(i)).value, byte_at[i]);
        ASSERT_EQ(rope.byte_to_char(ByteOffset(byte_at[i])).value, i);
        if (is_break(chars[i])) {
            ++breaks;
            after_break.push_back(i + 1);
        }
        // A line feed counts in both tallies, while the other breaks count only as breaks.
        if (chars[i] == U'\n') {
            ++feeds;
            after_feed_byte.push_back(byte_at[i + 1]);
        }
    }
    ASSERT_EQ(rope.len_breaks(), breaks);
    ASSERT_EQ(rope.len_line_feeds(), feeds);
    ASSERT_EQ(rope.breaks_before(CharOffset(chars.size())), breaks);
    for (std::size_t n = 0; n < after_break.size(); ++n) {
        ASSERT_EQ(rope.char_after_break(n).value, after_break[n]);
        Rope::LineSpan span = rope.line_span(n);
        ASSERT_EQ(span.start.value, after_break[n]);
        // A line runs to the start of the next one, its break included; the last line runs to the
        // end of the text. "ab\ncd" gives 0 to 3 and 3 to 5.
        std::size_t next = n + 1 < after_break.size() ? after_break[n + 1] : chars.size();
        ASSERT_EQ(span.next.value, next) << "line " << n;
        // Only a real line feed counts here: a line closed by a form feed or U+2028, or the last
        // line, must answer false.
        ASSERT_EQ(span.ends_in_line_feed,
                  next > after_break[n] && n + 1 < after_break.size() && chars[next - 1] == U'\n');
    }
    std::size_t line = 0;
    // Goes one past the last character, since the end of the text is a valid offset and belongs to
    // the last line.
    for (std::size_t i = 0; i <= chars.size(); ++i) {
        Rope::LineAt at = rope.line_at(CharOffset(i));
        ASSERT_EQ(at.line, line) << "at " << i;
        ASSERT_EQ(at.start.value, after_break[line]) << "at " << i;
        // Counted after the checks, because a break still belongs to the line it ends.
        if (i < chars.size() && is_break(chars[i]))
            ++line;
    }
    for (std::size_t n = 0; n < after_feed_byte.size(); ++n) {
        ASSERT_EQ(rope.byte_after_line_feed(n).value, after_feed_byte[n]);
        ASSERT_EQ(rope.line_feeds_before_byte(ByteOffset(after_feed_byte[n])), n);
    }
}

// Every leaf at one depth, counts that add up, and inner nodes below the root between half full and full.
void expect_sound_shape(const Rope& rope) {
    RopeShape shape = rope.shape();
    ASSERT_TRUE(shape.leaves_at_one_depth);
    ASSERT_TRUE(shape.counts_consistent);
    ASSERT_LE(shape.max_children, shape.child_limit);
    // A lone inner node is the root, which may have fewer children than half the limit.
    if (shape.inner_nodes > 1) {
        ASSERT_GE(shape.min_children, shape.child_limit / 2);
    }
}

TEST(Rope, EmptyRopeHasNoCountsAndOneInsertionPoint) {
    Rope rope;
    EXPECT_EQ(rope.len_chars(), 0u);
    EXPECT_EQ(rope.char_to_byte(CharOffset(0)).value, 0u);
    EXPECT_EQ(rope.to_string(), "");
    // The new text goes into the returned rope; the original must still be empty afterwards.
    Rope filled = rope.replace(CharOffset(0), CharOffset(0), "héllo");
    EXPECT_EQ(filled.to_string(), "héllo");
    EXPECT_EQ(rope.len_chars(), 0u);
}

TEST(Rope, CountsCharactersNotBytesAndEveryBreakKind) {
    // The literal is cut after \x85, \xA8 and \xA9 because the letters d, e and f are hex digits
    // and would join the escape. The text has six breaks of different kinds, only one of them a
    // line feed. The x is character 2 but byte 6, after a two-byte and a four-byte character.
    std::string text = "\xC3\xA9\xF0\x9F\x98\x80x\na\vb\fc\xC2\x85"
                       "d\xE2\x80\xA8"
                       "e\xE2\x80\xA9"
                       "f";
    expect_matches(Rope::from(text), text);
    EXPECT_EQ(Rope::from(text).char_at(CharOffset(2)), U'x');
}

TEST(Rope, EditsKeepTheOldVersionIntact) {
    Rope a = Rope::from(std::string(20000, 'a'));
    Rope b = a.replace(CharOffset(10000), CharOffset(10001), "B");
    EXPECT_EQ(a.to_string(), std::string(20000, 'a'));
    EXPECT_EQ(b.char_at(CharOffset(10000)), U'B');
    EXPECT_EQ(b.len_chars(), 20000u);
}

// Random edits of random sizes, checked against a plain string after each one, with every older version
// checked again at the end.
TEST(Rope, RandomEditsAgreeWithAPlainString) {
    std::mt19937 rng(7);
    // Mixes one- to four-byte characters, several break kinds and a 1500-character run, so edits
    // differ in bytes, characters and breaks.
    const std::vector<std::string> pieces = {"a",
                                             "bc",
                                             "\n",
                                             "\xC3\xA9",
                                             "\xF0\x9F\x98\x80",
                                             "\xE2\x80\xA8",
                                             "\f",
                                             "word ",
                                             std::string(1500, 'x'),
                                             "\xC2\x85",
                                             "line\nline\n"};
    std::string model;
    Rope rope;
    std::vector<std::pair<Rope, std::string>> versions;
    for (int step = 0; step < 300; ++step) {
        auto chars = decode(model);
        std::size_t len = chars.size();
        std::size_t start = len == 0 ? 0 : rng() % (len + 1);
        // The end never passes the text. It usually lies at most 7 characters after the start, but
        // each fiftieth step allows up to 19999, to cut through much more of the tree.
        std::size_t end =
            start + (len == start ? 0 : rng() % std::min<std::size_t>(len - start + 1, step % 50 == 0 ? 20000 : 8));
        std::string insert;
        int n = static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k)
            insert += pieces[rng() % pieces.size()];
        // Both byte offsets are taken before the model changes, since the edit would shift the
        // second one.
        std::size_t b0 = byte_of(model, start);
        std::size_t b1 = byte_of(model, end);
        model = model.substr(0, b0) + insert + model.substr(b1);
        rope = rope.replace(CharOffset(start), CharOffset(end), insert);
        ASSERT_EQ(rope.to_string(), model) << "step " << step;
        expect_sound_shape(rope);
        // The full comparison visits each character, so it runs on every sixtieth step only; the
        // text and the tree shape are checked on all of them.
        if (step % 60 == 0) {
            expect_matches(rope, model);
            versions.emplace_back(rope, model);
        }
    }
    for (const auto& [old, text] : versions)
        ASSERT_EQ(old.to_string(), text);
    expect_matches(rope, model);
}

TEST(Rope, TypingLeavesAShallowTree) {
    Rope rope = Rope::from(std::string(1 << 20, 'a'));
    // Each insertion lands right after the one before, as typing does, so the 20000 letters must
    // form one run from 5000 to 25000.
    for (int i = 0; i < 20000; ++i)
        rope = rope.replace(CharOffset(5000 + i), CharOffset(5000 + i), "t");
    EXPECT_EQ(rope.len_chars(), (1u << 20) + 20000u);
    EXPECT_LE(rope.depth(), 6u);
    EXPECT_TRUE(rope.slice_equals(CharOffset(5000), CharOffset(25000), std::string(20000, 't')));
}

// Many small edits scattered over a text of a few hundred leaves: the tree stays balanced, its nodes stay
// well filled (each level costs a node copy per edit in the history), and old versions keep their text.
TEST(Rope, ScatteredEditsKeepTheTreeBalancedAndFull) {
    std::mt19937 rng(11);
    std::string model;
    for (int line = 0; line < 8000; ++line)
        model += "word caf\xC3\xA9 " + std::to_string(line) + " value\n";
    Rope rope = Rope::from(model);
    std::vector<std::pair<Rope, std::string>> versions;
    for (int step = 1; step <= 12000; ++step) {
        std::size_t at = rng() % (model.size() + 1);
        // The random byte may fall inside the two-byte é; moving on to the next character start
        // keeps the model valid UTF-8 and both edits at the same place.
        while (at < model.size() && (static_cast<unsigned char>(model[at]) & 0xC0) == 0x80)
            ++at;
        // Converted while the rope and the model still agree, as the edits below need the
        // character offset and the model needs the byte offset.
        std::size_t start = rope.byte_to_char(ByteOffset(at)).value;
        if (step % 5 == 0 && at < model.size()) {
            // The model holds nothing longer than é, so a character is either two bytes or one,
            // and the rope drops exactly one character for it.
            std::size_t len = (static_cast<unsigned char>(model[at]) & 0xE0) == 0xC0 ? 2 : 1;
            model.erase(at, len);
            rope = rope.replace(CharOffset(start), CharOffset(start + 1), "");
        } else {
            model.insert(at, step % 7 == 0 ? "\n" : "q");
            rope = rope.replace(CharOffset(start), CharOffset(start), step % 7 == 0 ? "\n" : "q");
        }
        if (step % 2000 == 0) {
            ASSERT_EQ(rope.to_string(), model) << "step " << step;
            expect_sound_shape(rope);
            versions.emplace_back(rope, model);
        }
    }
    RopeShape shape = rope.shape();
    // Children per inner node: every node but the root is some node's child.
    auto nodes = static_cast<double>(shape.inner_nodes);
    // As an example, 10 leaves and 3 inner nodes make 12 children, the root being nobody's child,
    // which is 4 for each inner node.
    double fill = (static_cast<double>(shape.leaves) + nodes - 1) / nodes;
    EXPECT_GE(fill, 0.75 * static_cast<double>(shape.child_limit))
        << shape.leaves << " leaves, " << shape.inner_nodes << " inner nodes";
    for (const auto& [old, text] : versions)
        ASSERT_EQ(old.to_string(), text);
    expect_matches(rope, model);
}

// Large deletions and pastes cut across many subtrees at once; the nodes left at their edges are mended.
TEST(Rope, LargeDeletionsAndPastesKeepNodesWithinBounds) {
    std::mt19937 rng(5);
    std::string model;
    for (int line = 0; line < 20000; ++line)
        model += "line " + std::to_string(line) + "\n";
    Rope rope = Rope::from(model);
    for (int step = 0; step < 300; ++step) {
        // The text is plain ASCII, so byte positions in the model serve as character offsets in
        // the rope.
        std::size_t start = rng() % (model.size() + 1);
        // Each third step deletes up to 59999 characters and the others at most 39. The pastes are
        // large on each fourth step, so big deletions and big pastes come both together and apart.
        std::size_t end = std::min(model.size(), start + (step % 3 == 0 ? rng() % 60000 : rng() % 40));
        std::string paste = step % 4 == 0 ? model.substr(0, rng() % 30000) : std::string(rng() % 3, 'p');
        model = model.substr(0, start) + paste + model.substr(end);
        rope = rope.replace(CharOffset(start), CharOffset(end), paste);
        ASSERT_EQ(rope.len_bytes(), model.size()) << "step " << step;
        expect_sound_shape(rope);
        // Tops the text up once it has shrunk, so later steps still have a tree to cut. The rope
        // is built anew from the model to keep the two equal.
        if (model.size() < 1000) {
            model += std::string(50000, 'r');
            rope = Rope::from(model);
        }
    }
    ASSERT_EQ(rope.to_string(), model);
}

// Edits on two threads at once, starting from one shared tree: each thread builds its own nodes (and uses
// its own scratch lists and append chunk), and the shared tree stays as it was.
TEST(Rope, EditsOnTwoThreadsShareTheStartingTree) {
    std::string start;
    for (int line = 0; line < 3000; ++line)
        start += "shared line " + std::to_string(line) + "\n";
    const Rope shared = Rope::from(start);
    // Each thread writes only its own slot, and the slots are read after join(), so no lock is
    // needed.
    std::string results[2];
    std::string models[2];
    auto edit = [&](int which) {
        // Different seeds and different letters keep the two edit sequences apart, so text that
        // leaked from one thread to the other would show.
        std::mt19937 rng(static_cast<unsigned>(which) + 1);
        std::string model = start;
        Rope rope = shared;
        for (int step = 0; step < 3000; ++step) {
            std::size_t at = rng() % (model.size() + 1);
            std::size_t end = std::min(model.size(), at + rng() % 3);
            std::string text(rng() % 3, which == 0 ? 'a' : 'b');
            model = model.substr(0, at) + text + model.substr(end);
            rope = rope.replace(CharOffset(at), CharOffset(end), text);
        }
        results[which] = rope.to_string();
        models[which] = model;
    };
    std::thread other(edit, 1);
    // Runs on the test's own thread while the other one works, so both edit ropes that start from
    // the same tree.
    edit(0);
    other.join();
    EXPECT_EQ(results[0], models[0]);
    EXPECT_EQ(results[1], models[1]);
    EXPECT_EQ(shared.to_string(), start);
}

TEST(Rope, DeletingEverythingGivesAnEmptyRope) {
    Rope rope = Rope::from(std::string(100000, 'z'));
    Rope empty = rope.replace(CharOffset(0), CharOffset(100000), "");
    EXPECT_EQ(empty.len_chars(), 0u);
    // Depth 0 shows that the tree has shrunk as well, with no chain of empty nodes left above the
    // text.
    EXPECT_EQ(empty.depth(), 0u);
}

TEST(Rope, SliceEqualsComparesCharactersNotJustLengths) {
    Rope rope = Rope::from("h\xC3\xA9llo\n\xF0\x9F\x98\x80");
    struct Case {
        std::size_t start;
        std::size_t end;
        std::string text;
        bool equal;
    };
    // é takes two bytes, so "ee" matches it in bytes and "e" in characters, yet both must be
    // unequal. The two emoji differ only in their last byte. An empty range equals only empty
    // text, even at the end, offset 7.
    for (const Case& c : {Case{1, 1, "", true}, Case{1, 1, "x", false}, Case{1, 2, "\xC3\xA9", true},
                          Case{1, 2, "e", false}, Case{1, 2, "ee", false}, Case{0, 2, "h", false},
                          Case{6, 7, "\xF0\x9F\x98\x80", true}, Case{6, 7, "\xF0\x9F\x98\x81", false},
                          Case{0, 7, "h\xC3\xA9llo\n\xF0\x9F\x98\x80", true}, Case{7, 7, "", true}}) {
        EXPECT_EQ(rope.slice_equals(CharOffset(c.start), CharOffset(c.end), c.text), c.equal)
            << c.start << ".." << c.end;
    }
}

TEST(Rope, ByteInsideACharacterMapsToThatCharacter) {
    // The euro sign fills bytes 1 to 3, so bytes 2 and 3 both map back to character 1, and b
    // starts at byte 4. The literal is split because b is a hex digit.
    Rope rope = Rope::from("a\xE2\x82\xAC"
                           "b");
    EXPECT_EQ(rope.byte_to_char(ByteOffset(2)).value, 1u);
    EXPECT_EQ(rope.byte_to_char(ByteOffset(3)).value, 1u);
    EXPECT_EQ(rope.byte_to_char(ByteOffset(4)).value, 2u);
}

} // namespace
} // namespace text
