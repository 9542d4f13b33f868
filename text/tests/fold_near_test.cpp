// The region of one header found from the lines near it must be the one the whole-text scan finds, and
// the whole-text scan streamed over the rope's chunks must see the same lines as a read per line.

#include <text/fold.hpp>
#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace text::fold {
namespace {

std::vector<std::string> lines_of(const TextBuffer& buffer) {
    std::vector<std::string> lines;
    for (std::size_t l = 0; l < buffer.len_lines(); ++l)
        lines.push_back(buffer.line_content(LineNo(l)).to_string());
    return lines;
}

// Indented lines with every shape the scan distinguishes: blank lines, closing-bracket lines (alone, with a
// semicolon or comma, or with more text), tabs, no-break spaces and, now and then, breaks other than a
// line feed.
std::string random_text(std::mt19937& rng, std::size_t lines) {
    static const std::vector<std::string> bodies{"x", "call(", "}",  "};", "),",  "]",         "} else {",
                                                 "",  "   ",   "y:", "{",  "} ;", "\xC2\xA0}", "end"};
    static const std::vector<std::string> breaks{"\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::string text;
    std::size_t depth = 0;
    for (std::size_t l = 0; l < lines; ++l) {
        const auto roll = rng() % 10;
        if (roll < 3 && depth < 6)
            ++depth;
        else if (roll < 6 && depth > 0)
            depth -= 1 + rng() % depth;
        std::string indent = rng() % 8 == 0 ? std::string(depth, '\t') : std::string(depth * 2 + rng() % 2, ' ');
        text += indent + bodies[rng() % bodies.size()];
        text += rng() % 40 == 0 ? breaks[rng() % breaks.size()] : "\n";
    }
    return text;
}

void expect_every_header_found_alone(const TextBuffer& buffer, std::size_t tab, const std::string& label) {
    const std::vector<std::string> texts = lines_of(buffer);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<FoldRegion> whole = regions(views, tab);
    ASSERT_EQ(regions(buffer, tab), whole) << label << ": the streamed scan read other lines";
    for (std::size_t line = 0; line <= texts.size(); ++line) {
        std::optional<RegionSpan> expected;
        if (auto region = region_with_header(whole, line))
            expected = RegionSpan{region->header, region->start, region->end};
        ASSERT_EQ(region_headed_at(views, tab, line), expected) << label << ", line " << line;
        ASSERT_EQ(region_headed_at(buffer, tab, line), expected) << label << ", line " << line;
    }
}

TEST(FoldNear, EveryHeaderOfRandomTextsMatchesTheWholeScan) {
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        const std::string text = random_text(rng, 1 + rng() % 60);
        expect_every_header_found_alone(TextBuffer(text), round % 3 == 0 ? 8 : 4, "round " + std::to_string(round));
    }
}

// Texts of many leaves, cut again by edits, so lines and multi-byte breaks meet chunk ends: the streamed
// scan must read the lines a read per line gives.
TEST(FoldNear, TheStreamedScanReadsLinesAcrossChunks) {
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        TextBuffer buffer(random_text(rng, 3000));
        for (int edit = 0; edit < 40; ++edit) {
            const std::size_t at = rng() % (buffer.len_chars() + 1);
            ASSERT_TRUE(buffer.replace(CharRange::empty_at(CharOffset(at)), random_text(rng, 1 + rng() % 4)));
        }
        const std::vector<std::string> texts = lines_of(buffer);
        const std::vector<std::string_view> views(texts.begin(), texts.end());
        ASSERT_EQ(regions(buffer, 4), regions(views, 4)) << "round " << round;
        // The lines holding a text, streamed, equal those a read per line finds: blank ones and those of
        // some random lines (whose content keeps any break other than a line feed, as line_content does).
        for (int probe = 0; probe < 20; ++probe) {
            const std::string_view text = probe == 0 ? std::string_view() : after_indent(texts[rng() % texts.size()]);
            std::vector<std::size_t> expected;
            for (std::size_t l = 0; l < texts.size(); ++l)
                if (after_indent(texts[l]) == text)
                    expected.push_back(l);
            ASSERT_EQ(lines_with_text(buffer, text), expected) << "round " << round << ", text \"" << text << '"';
        }
    }
}

TEST(FoldNear, ClosingLinesAndTheRegionsTheyEnd) {
    struct Case {
        const char* name;
        const char* text;
    };
    const std::vector<Case> cases{
        {"closer ends its own block", "if (x) {\n    a;\n} else {\n    b;\n}"},
        {"closer ends the outer of two blocks", "a(\n    b,\n        c\n)\nd"},
        {"closer that closed nothing heads a block", "    }\n        x\ny"},
        {"closer after a closer", "a {\n  b {\n    c\n  }\n}\n  e\nf"},
        {"blank lines before the dedent", "def f():\n    x\n\n\ny"},
        {"open to the end", "a\n  b\n    c\n\n"},
        {"tabs and spaces", "a\n\tb\n        c\n\t}\n}"},
    };
    for (const Case& c : cases)
        expect_every_header_found_alone(TextBuffer(c.text), 4, c.name);
}

// Thousands of closing lines in a row above a header: the upward walk keeps its pending steps on the heap.
TEST(FoldNear, LongRunsOfClosingLinesAbove) {
    std::string text = "top\n";
    for (std::size_t depth = 1; depth <= 3000; ++depth)
        text += std::string(depth, ' ') + "x\n";
    for (std::size_t depth = 3000; depth > 0; --depth)
        text += std::string(depth - 1, ' ') + "}\n";
    text += "  }\n    inner\nlast";
    const TextBuffer buffer(text);
    const std::size_t last_closer = buffer.len_lines() - 3;
    const std::vector<FoldRegion> whole = regions(buffer, 4);
    auto expected = region_with_header(whole, last_closer);
    auto found = region_headed_at(buffer, 4, last_closer);
    ASSERT_EQ(found.has_value(), expected.has_value());
    if (found) {
        EXPECT_EQ(found->end, expected->end);
    }
    EXPECT_EQ(region_headed_at(buffer, 4, 0), (RegionSpan{0, 1, whole.front().end}));
}

TEST(FoldNear, LinesWithTextIgnoreIndentationOnly) {
    const TextBuffer buffer("loop:\n  loop:\n\tloop:\nloop: \nxloop:\n    \n\nloop:");
    EXPECT_EQ(lines_with_text(buffer, "loop:"), (std::vector<std::size_t>{0, 1, 2, 7}));
    EXPECT_EQ(lines_with_text(buffer, ""), (std::vector<std::size_t>{5, 6}));
}

} // namespace
} // namespace text::fold
