// Loading bytes handed over (TextDocument::from_bytes) against decoding them first and building the
// document from the decoded text: the same text, format and counts for every kind of input, on both
// sides of the edges where the work is split between threads.

#include "codec/utf8_valid.hpp"
#include "parallel_split.hpp"
#include "rope_node.hpp"

#include <text/codec.hpp>
#include <text/rope.hpp>
#include <text/text_document.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace text {
namespace {

void expect_same_load(const std::string& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    const TextDocument expected = TextDocument::from_decoded(codec::decode(std::string_view(bytes)));
    const TextDocument loaded = TextDocument::from_bytes(bytes);
    EXPECT_EQ(loaded.format(), expected.format());
    const Rope& rope = loaded.buffer().text();
    EXPECT_EQ(rope.summary(), expected.buffer().text().summary());
    EXPECT_TRUE(rope.shape().counts_consistent);
    EXPECT_TRUE(rope.to_string() == expected.buffer().text().to_string());
}

// Large enough to be split into several tasks.
std::string large_decoded_text() {
    std::string text;
    while (text.size() < detail::kSplitFromBytes + detail::kSplitFromBytes / 4) {
        text += "    lda #$20 ; café ñame\xE2\x80\xA8 loop \xC2\x85 end\n";
    }
    return text;
}

TEST(LoadFromBytes, SmallInputsOfEveryEncodingEdge) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"ascii", "lda #$20\nsta $d020\n"},
        {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n"},
        {"latin-1", "caf\xE9\n"},
        {"crlf", "one\r\ntwo\r\n"},
        {"lone cr", "one\rtwo"},
        {"mixed endings", "a\r\nb\nc\rd"},
        {"cut short at the end", "abc\xE2\x82"},
        {"overlong", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"unicode breaks", "a\xC2\x85"
                           "b\xE2\x80\xA8"
                           "c\xE2\x80\xA9"
                           "d\v\f"},
        {"byte order mark", "\xEF\xBB\xBFtext"},
        {"one leaf and a bit", std::string(3000, 'x') + "\xC3\xA9" + std::string(3000, 'y')},
    };
    for (const auto& [label, bytes] : cases) {
        expect_same_load(bytes, label);
    }
}

TEST(LoadFromBytes, LargeInputsWithAFaultAtEverySplitEdge) {
    const std::string text = large_decoded_text();
    expect_same_load(text, "valid");
    // Where one task's share of leaves begins (the leaves are even, so the edges follow from the size),
    // the block edge its check starts at, and a byte or two either side of each.
    const std::size_t count = (text.size() + detail::kLeafBytes - 4) / (detail::kLeafBytes - 3);
    const std::size_t tasks = std::min(detail::tasks_for(text.size()), count);
    ASSERT_GT(tasks, 2u);
    std::vector<std::size_t> spots{0, text.size() / 2, text.size() - 1};
    for (std::size_t t : {std::size_t{1}, tasks / 2, tasks - 1}) {
        const std::size_t leaf_start = count * t / tasks * text.size() / count;
        const std::size_t block_edge = leaf_start / codec::utf8_check::kBlockBytes * codec::utf8_check::kBlockBytes;
        for (std::size_t at : {block_edge - 1, block_edge, leaf_start - 1, leaf_start, leaf_start + 1}) {
            spots.push_back(at);
        }
    }
    for (std::size_t spot : spots) {
        for (const char fault : {'\r', '\xFF', '\x80'}) {
            std::string bytes = text;
            bytes[spot] = fault;
            expect_same_load(bytes, "byte " + std::to_string(static_cast<unsigned char>(fault)) + " at " +
                                        std::to_string(spot));
        }
    }
}

TEST(LoadFromBytes, RefusedBytesComeBackWhole) {
    // Bytes that are not plain UTF-8 go on to be decoded as Latin-1 or with their line endings kept.
    for (const std::string& tail : {std::string("\r\n"), std::string("\xE9"), std::string("\xE2\x82")}) {
        std::string refused = large_decoded_text() + tail;
        const std::string kept = refused;
        EXPECT_FALSE(Rope::from_plain_utf8(refused));
        EXPECT_TRUE(refused == kept);
    }
    std::string plain = large_decoded_text();
    auto rope = Rope::from_plain_utf8(plain);
    ASSERT_TRUE(rope);
    EXPECT_TRUE(rope->to_string() == large_decoded_text());
}

} // namespace
} // namespace text
