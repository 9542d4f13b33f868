// Loading a file's bytes handed over with their owner (TextDocument::from_file_bytes): plain UTF-8 is read
// in place and kept alive by the owner; other text is decoded as from_decoded would; binary bytes give no
// document, by the same rule as looks_binary, on small inputs and on inputs split between threads.

#include "parallel_split.hpp"

#include <text/codec.hpp>
#include <text/text_document.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace text {
namespace {

std::optional<TextDocument> load(const std::string& bytes, std::shared_ptr<const std::string>* kept = nullptr) {
    auto owner = std::make_shared<const std::string>(bytes);
    if (kept != nullptr)
        *kept = owner;
    return TextDocument::from_file_bytes(HandedBytes{*owner, owner});
}

// Large enough to be split into several tasks.
std::string large_text() {
    std::string text;
    while (text.size() < detail::kSplitFromBytes + detail::kSplitFromBytes / 4)
        text += "    lda #$20 ; caf\xC3\xA9\tloop \xC2\x85 end\n";
    return text;
}

void expect_decoded(const std::string& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    const auto loaded = load(bytes);
    ASSERT_TRUE(loaded);
    const TextDocument expected = TextDocument::from_decoded(codec::decode(std::string_view(bytes)));
    EXPECT_EQ(loaded->format(), expected.format());
    EXPECT_EQ(loaded->buffer().text().summary(), expected.buffer().text().summary());
    EXPECT_TRUE(loaded->buffer().text().shape().counts_consistent);
    EXPECT_TRUE(loaded->buffer().text().to_string() == expected.buffer().text().to_string());
}

TEST(LoadFileBytes, TextOfEveryKindLoadsAsDecoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"ascii", "lda #$20\nsta $d020\n"},
        {"tabs and a carriage return", "\tlda #1\r\n\tsta $d020\r\n"},
        {"latin-1", "caf\xE9\n"},
        {"one control in a hundred and one bytes", std::string(100, 'x') + "\x01"},
        {"large", large_text()},
        {"large with crlf", large_text() + "\r\n"},
        {"large latin-1", large_text() + "\xE9"},
    };
    for (const auto& [label, bytes] : cases)
        expect_decoded(bytes, label);
}

TEST(LoadFileBytes, BinaryBytesGiveNoDocument) {
    std::string dense = large_text();
    for (std::size_t i = 0; i < dense.size(); i += 90)
        dense[i] = '\x1B';
    std::string spread_dels = large_text();
    for (std::size_t i = 0; i < spread_dels.size(); i += 99)
        spread_dels[i] = '\x7F';
    std::string late_nul = large_text();
    late_nul[late_nul.size() - 2] = '\0';
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a nul", std::string("lda\0sta", 7)},
        {"one control in a hundred bytes", std::string(99, 'x') + "\x01"},
        {"invalid utf-8 with a nul", std::string("\xFF\0", 2)},
        {"large, a control every 90 bytes", dense},
        {"large, a DEL every 99 bytes", spread_dels},
        {"large, a nul near the end", late_nul},
        {"large latin-1 with a nul", late_nul + "\xE9"},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(looks_binary(bytes));
        EXPECT_FALSE(load(bytes));
    }
    // Just under the rule, split between threads: still text.
    std::string sparse = large_text();
    for (std::size_t i = 0; i < sparse.size(); i += 101)
        sparse[i] = '\x1B';
    EXPECT_FALSE(looks_binary(sparse));
    expect_decoded(sparse, "large, a control every 101 bytes");
}

TEST(LoadFileBytes, PlainTextIsReadInPlaceAndKeepsItsOwner) {
    std::shared_ptr<const std::string> kept;
    auto loaded = load(large_text(), &kept);
    ASSERT_TRUE(loaded);
    const Rope& rope = loaded->buffer().text();
    bool in_place = true;
    rope.for_each_chunk(ByteOffset(0), ByteOffset(rope.len_bytes()), [&](std::string_view piece) {
        in_place =
            in_place && piece.data() >= kept->data() && piece.data() + piece.size() <= kept->data() + kept->size();
    });
    EXPECT_TRUE(in_place);
    EXPECT_GT(kept.use_count(), 1);
    // The document's text outlives the caller's hold on the bytes, and edits leave the owner's bytes alone.
    std::weak_ptr<const std::string> watch = kept;
    kept.reset();
    ASSERT_TRUE(loaded->replace(CharRange::ordered(CharOffset(0), CharOffset(4)), "x").has_value());
    EXPECT_TRUE(loaded->buffer().text().to_string() == "x" + large_text().substr(4));
    EXPECT_FALSE(watch.expired());
    loaded.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace text
