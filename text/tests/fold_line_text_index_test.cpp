// The lines holding a text, kept edit by edit, must answer as a reading of the whole text does: after
// random edits that span the index's blocks (large pastes and deletions), several edits between two
// updates, undo, redo and a whole new text, the nearest accepted line with each text is the one found by
// brute force, from lines inside the text and past its end.

#include <text/fold_line_text_index.hpp>

#include <text/fold.hpp>
#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace text::fold {
namespace {

const std::vector<std::string> kTexts{"loop:", "{", "}", "", "call(x);", "end", "if (a) {"};

std::string random_line(std::mt19937& rng) {
    return std::string(rng() % 3 == 0 ? 4 * (rng() % 3) : 0, rng() % 5 == 0 ? '\t' : ' ') +
           kTexts[rng() % kTexts.size()] + (rng() % 4 == 0 ? std::to_string(rng() % 50) : "");
}

std::string random_lines(std::mt19937& rng, std::size_t lines) {
    std::string text;
    for (std::size_t l = 0; l < lines; ++l)
        text += random_line(rng) + (rng() % 200 == 0 ? "\f" : "\n");
    return text;
}

void edit(std::mt19937& rng, TextBuffer& buffer) {
    const std::size_t line = rng() % buffer.len_lines();
    const LineExtent extent = buffer.line_extent(LineNo(line));
    CharRange range = CharRange::empty_at(extent.end);
    std::string inserted;
    switch (rng() % 6) {
    case 0: // a character typed
        inserted = "x";
        break;
    case 1: // a line opened
        inserted = "\n" + random_line(rng);
        break;
    case 2: // the line removed
        range = CharRange::ordered(extent.start, extent.next);
        break;
    case 3: { // many lines removed, across blocks
        const LineExtent last = buffer.line_extent(LineNo(std::min(buffer.len_lines() - 1, line + rng() % 5000)));
        range = CharRange::ordered(extent.start, last.next);
        break;
    }
    case 4: // a large paste
        range = CharRange::empty_at(extent.start);
        inserted = random_lines(rng, 1 + rng() % 6000);
        break;
    default: // the line's indentation taken away
        range = CharRange::ordered(
            extent.start, CharOffset(extent.start.value + std::min<std::size_t>(2, extent.end - extent.start)));
        break;
    }
    ASSERT_TRUE(buffer.replace(range, inserted).has_value());
}

std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

bool accepted(std::size_t line) {
    return line % 3 != 1;
}

std::optional<std::size_t> brute_force(const TextBuffer& buffer, std::size_t line, const std::string& text) {
    std::optional<std::size_t> best;
    for (std::size_t candidate : lines_with_text(buffer, text))
        if (accepted(candidate) && (!best || distance(candidate, line) < distance(*best, line)))
            best = candidate;
    return best;
}

TEST(FoldLineTextIndex, NearestLineMatchesTheWholeTextThroughEdits) {
    std::mt19937 rng(77);
    TextBuffer buffer(random_lines(rng, 9000));
    LineTextIndex index;
    for (int step = 0; step < 60; ++step) {
        const auto roll = rng() % 12;
        if (roll == 0)
            buffer.undo();
        else if (roll == 1)
            buffer.redo();
        else if (roll == 2)
            buffer = TextBuffer(random_lines(rng, 1 + rng() % 7000));
        else
            for (int edits = rng() % 3 == 0 ? 2 : 1; edits > 0; --edits)
                edit(rng, buffer);
        index.update(buffer.text());
        ASSERT_EQ(index.line_count(), buffer.len_lines()) << "step " << step;
        for (int probe = 0; probe < 12; ++probe) {
            const std::size_t line = rng() % (buffer.len_lines() + 40);
            const std::string text = probe == 0 ? "absent" : kTexts[rng() % kTexts.size()];
            ASSERT_EQ(index.nearest(line, text, accepted), brute_force(buffer, line, text))
                << "step " << step << ", line " << line << ", text \"" << text << "\"";
        }
    }
}

} // namespace
} // namespace text::fold
