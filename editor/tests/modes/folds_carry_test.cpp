// Collapsed folds carried through random edits, undo and redo: a sync that reads only the lines near each fold must end
// exactly where the carrying over the whole list of regions ends (the way every sync worked before), and
// so must a forced sync.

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

using modes::Fold;
using modes::Folds;
using modes::header_text;
using modes::HiddenRange;

constexpr std::size_t kIndent = 4;

// The reference: every sync computes the whole list of regions and matches each fold against all of them.
struct WholeTextFolds {
    std::vector<Fold> collapsed;
    std::vector<text::fold::FoldRegion> regions;
    std::vector<HiddenRange> hidden;

    void sync(const text::TextBuffer& buffer) {
        regions = text::fold::regions(buffer, kIndent);
        auto headed = [&](std::size_t line) {
            return std::any_of(regions.begin(), regions.end(), [&](const auto& r) { return r.header == line; });
        };
        std::vector<Fold> kept;
        for (const Fold& fold : collapsed) {
            std::optional<std::size_t> line;
            if (!fold.header_text) {
                if (headed(fold.line))
                    line = fold.line;
            } else if (headed(fold.line) && header_text(buffer, fold.line) == *fold.header_text) {
                line = fold.line;
            } else {
                std::size_t best = SIZE_MAX;
                for (const auto& region : regions) {
                    if (header_text(buffer, region.header) != *fold.header_text)
                        continue;
                    std::size_t d = region.header > fold.line ? region.header - fold.line : fold.line - region.header;
                    if (d < best) {
                        best = d;
                        line = region.header;
                    }
                }
            }
            if (!line)
                continue;
            Fold carried{header_text(buffer, *line), *line};
            if (std::find(kept.begin(), kept.end(), carried) == kept.end())
                kept.push_back(std::move(carried));
        }
        std::stable_sort(kept.begin(), kept.end(), [](const Fold& a, const Fold& b) { return a.line < b.line; });
        collapsed = std::move(kept);
        rebuild();
    }

    void rebuild() {
        std::vector<HiddenRange> pairs;
        for (const Fold& fold : collapsed)
            for (const auto& region : regions)
                if (region.header == fold.line) {
                    pairs.push_back({region.start, region.end});
                    break;
                }
        std::sort(pairs.begin(), pairs.end(),
                  [](const auto& a, const auto& b) { return std::pair(a.first, a.last) < std::pair(b.first, b.last); });
        hidden.clear();
        for (const HiddenRange& pair : pairs) {
            if (!hidden.empty() && pair.first <= hidden.back().last + 1)
                hidden.back().last = std::max(hidden.back().last, pair.last);
            else
                hidden.push_back(pair);
        }
    }

    void collapse(std::size_t line, std::string text) {
        if (std::none_of(collapsed.begin(), collapsed.end(), [&](const Fold& f) { return f.line == line; })) {
            collapsed.push_back(Fold{std::move(text), line});
            std::stable_sort(collapsed.begin(), collapsed.end(),
                             [](const Fold& a, const Fold& b) { return a.line < b.line; });
        }
        rebuild();
    }

    // Opens folds until the line shows, as the caret's line is revealed after every update.
    void reveal(std::size_t line) {
        while (true) {
            auto range = std::find_if(hidden.begin(), hidden.end(),
                                      [&](const HiddenRange& r) { return r.first <= line && line <= r.last; });
            if (range == hidden.end())
                return;
            // A fold headed on the hidden line itself opens first, else the one above the range.
            auto headed = [&](std::size_t header) {
                return std::find_if(collapsed.begin(), collapsed.end(),
                                    [&](const Fold& f) { return f.line == header; });
            };
            auto fold = headed(line);
            if (fold == collapsed.end())
                fold = headed(range->first == 0 ? 0 : range->first - 1);
            if (fold == collapsed.end())
                return;
            collapsed.erase(fold);
            rebuild();
        }
    }
};

// Blocks with nested blocks, blank lines, closing brackets and headers that repeat ("loop:"), so that
// folds can move to the nearer of two equal headers.
std::string random_text(std::mt19937& rng, std::size_t lines) {
    static const std::vector<std::string> shapes{"loop:", "ld a, 1", "if z:", "}", "call(", ");", "", "ret", "x = {"};
    std::string text;
    std::size_t depth = 0;
    for (std::size_t l = 0; l < lines; ++l) {
        const auto roll = rng() % 10;
        if (roll < 3 && depth < 4)
            ++depth;
        else if (roll < 6 && depth > 0)
            depth -= 1 + rng() % depth;
        const std::string& shape = shapes[rng() % shapes.size()];
        text += std::string(depth * 4, ' ') + (shape == "loop:" || rng() % 3 ? shape : shape + std::to_string(l));
        text += '\n';
    }
    return text;
}

text::CharOffset line_start(const text::TextBuffer& buffer, std::size_t line) {
    return buffer.line_extent(text::LineNo(std::min(line, buffer.len_lines() - 1))).start;
}

// A line near a collapsed fold (above its header, on it, inside or just below), else anywhere.
std::size_t line_to_edit(std::mt19937& rng, const text::TextBuffer& buffer, const std::vector<HiddenRange>& hidden) {
    const std::size_t count = buffer.len_lines();
    if (hidden.empty() || rng() % 4 == 0)
        return rng() % count;
    const HiddenRange& range = hidden[rng() % hidden.size()];
    const std::size_t first = range.first >= 3 ? range.first - 3 : 0;
    return std::min(first + rng() % (range.last - first + 5), count - 1);
}

void edit(std::mt19937& rng, text::TextBuffer& buffer, std::size_t line) {
    const text::CharOffset start = line_start(buffer, line);
    const text::LineExtent extent = buffer.line_extent(text::LineNo(line));
    std::string inserted;
    text::CharRange range = text::CharRange::empty_at(start);
    const auto roll = rng() % 20;
    if (roll < 3) { // a new line above
        inserted = std::string(4 * (rng() % 4), ' ') + (rng() % 2 ? "loop:" : "new") + "\n";
    } else if (roll < 7) { // the line removed
        range = text::CharRange::ordered(start, extent.next);
    } else if (roll < 10) { // indented deeper
        inserted = "    ";
    } else if (roll < 13) { // indented less
        if (buffer.line_content(text::LineNo(line)).to_string().starts_with("    "))
            range = text::CharRange::ordered(start, text::CharOffset(start.value + 4));
    } else if (roll < 16) { // a character typed at the line's end (on a header, the fold's text changes)
        range = text::CharRange::empty_at(extent.end);
        inserted = "x";
    } else if (roll < 19) { // a closing bracket line
        inserted = std::string(4 * (rng() % 3), ' ') + "}\n";
    } else { // a large paste, which moves folds below it further than the line-by-line search looks
        for (int i = 0; i < 130; ++i)
            inserted += i % 5 == 0 ? "pasted:\n" : "    body\n";
    }
    ASSERT_TRUE(buffer.replace(range, inserted).has_value());
}

TEST(FoldsCarry, ReadingNearTheFoldsMatchesTheWholeText) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 25; ++round) {
        text::TextBuffer buffer(random_text(rng, 40 + rng() % 120));
        Folds near;   // synced as typing syncs it
        Folds forced; // synced as fold commands sync it
        WholeTextFolds reference;
        near.sync(buffer, kIndent);
        for (int step = 0; step < 80; ++step) {
            if (step % 15 == 0) {
                // Collapse a few more regions, the way a fold command does.
                const auto all = text::fold::regions(buffer, kIndent);
                for (int i = 0; i < 3 && !all.empty(); ++i) {
                    const std::size_t header = all[rng() % all.size()].header;
                    const std::string text = header_text(buffer, header);
                    if (rng() % 2)
                        near.sync(buffer, kIndent, true);
                    near.set(header, text, true);
                    forced.sync(buffer, kIndent, true);
                    forced.set(header, text, true);
                    reference.sync(buffer);
                    reference.collapse(header, text);
                }
            }
            // Now and then an undo or a redo, or two edits between syncs.
            for (int edits = rng() % 6 == 0 ? 2 : 1; edits > 0; --edits) {
                const auto roll = rng() % 10;
                if (roll == 0)
                    buffer.undo();
                else if (roll == 1)
                    buffer.redo();
                else
                    edit(rng, buffer, line_to_edit(rng, buffer, reference.hidden));
            }
            near.sync(buffer, kIndent);
            forced.sync(buffer, kIndent, true);
            reference.sync(buffer);
            const std::string where = "round " + std::to_string(round) + ", step " + std::to_string(step);
            ASSERT_EQ(near.hidden(), reference.hidden) << where;
            ASSERT_EQ(near.collapsed(), reference.collapsed) << where;
            ASSERT_EQ(forced.hidden(), reference.hidden) << where;
            ASSERT_EQ(forced.collapsed(), reference.collapsed) << where;
            // The caret's line never stays hidden.
            const std::size_t caret = rng() % buffer.len_lines();
            near.reveal(caret);
            forced.reveal(caret);
            reference.reveal(caret);
            ASSERT_EQ(near.hidden(), reference.hidden) << where << ", caret " << caret;
            ASSERT_EQ(near.header_lines(), forced.header_lines()) << where;
        }
    }
}

// A fold restored from a session (a line, no text) stays only where a region is headed.
TEST(FoldsCarry, RestoredLinesAreMatchedByTheNearReading) {
    text::TextBuffer buffer("a\n  b\nc\n  d\ne\n");
    Folds folds;
    folds.restore({0, 1, 2});
    EXPECT_TRUE(folds.sync(buffer, kIndent));
    EXPECT_EQ(folds.header_lines(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(folds.hidden(), (std::vector<HiddenRange>{{1, 1}, {3, 3}}));
    EXPECT_TRUE(folds.regions().empty()) << "typing's sync reads no whole list";
}

// A header moved far (further than the line-by-line search looks) is still found, and a header whose
// text no region has any more drops its fold.
TEST(FoldsCarry, FarMovesAndRewrittenHeaders) {
    text::TextBuffer buffer("top\nloop:\n    body\nend\n");
    Folds folds;
    folds.sync(buffer, kIndent, true);
    ASSERT_TRUE(folds.collapse_at(buffer, 1));
    std::string paste;
    for (int i = 0; i < 1000; ++i)
        paste += "filler\n";
    ASSERT_TRUE(buffer.replace(text::CharRange::empty_at(text::CharOffset(0)), paste).has_value());
    EXPECT_TRUE(folds.sync(buffer, kIndent));
    EXPECT_EQ(folds.header_lines(), (std::vector<std::size_t>{1001}));
    EXPECT_EQ(folds.hidden(), (std::vector<HiddenRange>{{1002, 1002}}));
    const text::CharOffset header_end = buffer.line_extent(text::LineNo(1001)).end;
    ASSERT_TRUE(buffer.replace(text::CharRange::empty_at(header_end), "x").has_value());
    EXPECT_TRUE(folds.sync(buffer, kIndent));
    EXPECT_TRUE(folds.collapsed().empty());
    EXPECT_TRUE(folds.hidden().empty());
}

} // namespace
} // namespace editor::testing
