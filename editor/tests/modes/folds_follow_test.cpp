// Folds follow typing through regions kept current edit by edit: after every random edit near, on and
// inside long collapsed blocks, the regions a fold command sees are those of the whole text, the hidden
// ranges are the collapsed folds' regions of the whole text, and every fold kept heads a region with its
// own header text.

#include <editor/modes/folds.hpp>

#include <text/fold.hpp>
#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace editor::testing {
namespace {

using modes::Folds;
using modes::header_text;
using modes::HiddenRange;

constexpr std::size_t kFollowIndent = 4;

// Functions in C's shape, some with long bodies, inside an outer block now and then.
std::string c_like_text(std::mt19937& rng, std::size_t functions) {
    std::string text;
    for (std::size_t f = 0; f < functions; ++f) {
        const bool outer = rng() % 4 == 0;
        const std::string pad = outer ? "    " : "";
        if (outer)
            text += "namespace n" + std::to_string(f) + " {\n";
        text += pad + "int f" + std::to_string(f % 7) + "(int a)\n" + pad + "{\n";
        const std::size_t body = rng() % 3 == 0 ? 40 + rng() % 200 : 1 + rng() % 6;
        for (std::size_t i = 0; i < body; ++i) {
            if (rng() % 9 == 0)
                text += pad + "    if (a) {\n" + pad + "        a--;\n" + pad + "    }\n";
            else
                text += rng() % 12 == 0 ? "\n" : pad + "    a += " + std::to_string(i) + ";\n";
        }
        text += pad + "}\n";
        if (outer)
            text += "}\n";
        text += "\n";
    }
    return text;
}

// What a key does to a line: a character, Enter with indentation, a line joined, indentation changed, a
// brace typed or a line removed.
void type_key(std::mt19937& rng, text::TextBuffer& buffer, std::size_t line) {
    const text::LineExtent extent = buffer.line_extent(text::LineNo(line));
    text::CharRange range = text::CharRange::empty_at(extent.end);
    std::string inserted;
    switch (rng() % 8) {
    case 0:
        inserted = "x";
        break;
    case 1:
        inserted = "\n" + std::string(4 * (rng() % 3), ' ');
        break;
    case 2:
        if (extent.next.value > extent.end.value)
            range = text::CharRange::ordered(extent.end, extent.next);
        break;
    case 3:
        range = text::CharRange::empty_at(extent.start);
        inserted = "    ";
        break;
    case 4:
        if (buffer.line_content(text::LineNo(line)).to_string().starts_with("    "))
            range = text::CharRange::ordered(extent.start, text::CharOffset(extent.start.value + 4));
        break;
    case 5:
        inserted = "\n" + std::string(4 * (rng() % 3), ' ') + "}";
        break;
    case 6:
        inserted = " {";
        break;
    default:
        range = text::CharRange::ordered(extent.start, extent.next);
        break;
    }
    ASSERT_TRUE(buffer.replace(range, inserted).has_value());
}

std::vector<HiddenRange> expected_hidden(const Folds& folds, const std::vector<text::fold::FoldRegion>& regions) {
    std::vector<HiddenRange> pairs;
    for (std::size_t line : folds.header_lines())
        if (auto region = text::fold::region_with_header(regions, line))
            pairs.push_back({region->start, region->end});
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return std::pair(a.first, a.last) < std::pair(b.first, b.last); });
    std::vector<HiddenRange> merged;
    for (const HiddenRange& pair : pairs) {
        if (!merged.empty() && pair.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, pair.last);
        else
            merged.push_back(pair);
    }
    return merged;
}

TEST(FoldsFollow, TypingNearLongCollapsedBlocksKeepsTheWholeTextsRegions) {
    std::mt19937 rng(31);
    for (int round = 0; round < 12; ++round) {
        text::TextBuffer buffer(c_like_text(rng, 20 + rng() % 30));
        Folds folds;
        folds.sync(buffer, kFollowIndent, true);
        for (int step = 0; step < 250; ++step) {
            if (step % 25 == 0) {
                // Collapse the longest region and a random one, as fold commands do.
                folds.sync(buffer, kFollowIndent, true);
                const auto& regions = folds.regions();
                if (!regions.empty()) {
                    const auto longest =
                        std::max_element(regions.begin(), regions.end(), [](const auto& a, const auto& b) {
                            return a.end - a.header < b.end - b.header;
                        });
                    const std::size_t picked = regions[rng() % regions.size()].header;
                    const std::size_t longest_header = longest->header;
                    folds.set(longest_header, header_text(buffer, longest_header), true);
                    folds.set(picked, header_text(buffer, picked), true);
                }
            }
            // Mostly keys just above, on, or inside a collapsed body (where a caret would open it), else anywhere.
            std::size_t line = rng() % buffer.len_lines();
            if (!folds.hidden().empty() && rng() % 4 != 0) {
                const HiddenRange& range = folds.hidden()[rng() % folds.hidden().size()];
                const std::size_t from = range.first >= 4 ? range.first - 4 : 0;
                line = std::min(buffer.len_lines() - 1, from + rng() % (range.last - from + 2));
            }
            type_key(rng, buffer, line);
            const std::string where = "round " + std::to_string(round) + ", step " + std::to_string(step);
            folds.sync(buffer, kFollowIndent);
            const std::vector<text::fold::FoldRegion> whole = text::fold::regions(buffer, kFollowIndent);
            ASSERT_EQ(folds.hidden(), expected_hidden(folds, whole)) << where;
            for (const auto& fold : folds.collapsed()) {
                ASSERT_TRUE(text::fold::region_with_header(whole, fold.line)) << where << ", fold " << fold.line;
                ASSERT_EQ(fold.header_text, header_text(buffer, fold.line)) << where << ", fold " << fold.line;
            }
            if (step % 3 == 0) {
                folds.sync(buffer, kFollowIndent, true);
                ASSERT_EQ(folds.regions(), whole) << where;
            }
        }
    }
}

// The cases that decide whether a long collapsed block stays: lines typed above and inside it move or
// keep it, a rewritten header drops it, a closing brace typed inside ends it sooner.
TEST(FoldsFollow, LongCollapsedBlockThroughTypicalEdits) {
    std::string text = "int f()\n{\n    a;\n}\nstatic int table[] = {\n";
    for (int i = 0; i < 500; ++i)
        text += "    " + std::to_string(i) + ",\n";
    text += "};\nint g;\n";
    struct Case {
        const char* name;
        std::size_t line;  // the line edited
        bool at_start;     // the edit goes at the line's start, else at its end
        const char* typed; // the text inserted
        std::vector<HiddenRange> hidden;
    };
    const std::vector<Case> cases{
        {"a character typed above", 2, false, "x", {{5, 505}}},
        {"a line opened above", 2, false, "\n    b;", {{6, 506}}},
        {"a line opened in the body", 100, false, "\n    7,", {{5, 506}}},
        {"the header rewritten", 4, false, "x", {}},
        {"a closing line typed in the body", 250, false, "\n};", {{5, 251}}},
        {"a character typed before a body line's indentation", 300, true, "x", {{5, 299}}},
        {"the closing line indented", 505, true, "    ", {{5, 505}}},
    };
    for (const Case& c : cases) {
        text::TextBuffer buffer(text);
        Folds folds;
        folds.sync(buffer, kFollowIndent, true);
        ASSERT_TRUE(folds.collapse_at(buffer, 4)) << c.name;
        ASSERT_EQ(folds.hidden(), (std::vector<HiddenRange>{{5, 505}})) << c.name;
        const text::LineExtent extent = buffer.line_extent(text::LineNo(c.line));
        ASSERT_TRUE(buffer.replace(text::CharRange::empty_at(c.at_start ? extent.start : extent.end), c.typed))
            << c.name;
        folds.sync(buffer, kFollowIndent);
        EXPECT_EQ(folds.hidden(), c.hidden) << c.name;
        folds.sync(buffer, kFollowIndent, true);
        EXPECT_EQ(folds.regions(), text::fold::regions(buffer, kFollowIndent)) << c.name;
    }
}

} // namespace
} // namespace editor::testing
