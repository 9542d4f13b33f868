// The vector and split paths of loading (UTF-8 check, counting, cutting a large text into leaves) against
// the plain loops, on inputs that put characters, breaks and bad bytes across every kind of edge: 16-, 32-
// and 64-byte blocks, leaf cuts and the points where work is split between threads.

#include "codec/utf8_valid.hpp"
#include "load_scan.hpp"
#include "parallel_split.hpp"
#include "rope_build.hpp"
#include "rope_node.hpp"
#include "utf8_scan.hpp"

#include <text/codec.hpp>
#include <text/rope.hpp>
#include <text/text_document.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace text {
namespace {

namespace check = codec::utf8_check;

const unsigned char* bytes_of(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Every available path of the UTF-8 check on one input; all must agree with the plain loop.
void expect_checks_agree(const std::string& input, const std::string& label) {
    codec::Utf8Check plain = check::plain(input);
    auto same = [&](codec::Utf8Check got, const char* path) {
        EXPECT_EQ(got.valid, plain.valid) << path << " validity, " << label;
        if (plain.valid) {
            EXPECT_EQ(got.carriage_return, plain.carriage_return) << path << " CR, " << label;
        }
    };
    check::Piece whole{bytes_of(input), 0, input.size(), true};
    if (check::has_ssse3())
        same(check::piece_ssse3(whole), "ssse3");
    if (check::has_avx2())
        same(check::piece_avx2(whole), "avx2");
    if (check::has_avx512())
        same(check::piece_avx512(whole), "avx512");
    same(codec::check_utf8(input), "dispatch");
}

std::string repeat(const std::string& unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += unit;
    out.resize(bytes);
    return out;
}

const std::vector<std::string>& good_sequences() {
    static const std::vector<std::string> sequences = {"\xC3\xA9",
                                                       "\xDF\xBF",
                                                       "\xE0\xA0\x80",
                                                       "\xE2\x82\xAC",
                                                       "\xED\x9F\xBF",
                                                       "\xEE\x80\x80",
                                                       "\xEF\xBF\xBF",
                                                       "\xF0\x90\x80\x80",
                                                       "\xF0\x9F\x98\x80",
                                                       "\xF4\x8F\xBF\xBF",
                                                       "\xC2\x85",
                                                       "\xE2\x80\xA8",
                                                       "\xE2\x80\xA9",
                                                       "\r",
                                                       "\r\n",
                                                       "\xEF\xBB\xBF"};
    return sequences;
}

const std::vector<std::string>& bad_sequences() {
    static const std::vector<std::string> sequences = {"\x80",
                                                       "\xBF",
                                                       "\xC0\x80",
                                                       "\xC1\xBF",
                                                       "\xC3",
                                                       "\xC3\xC3",
                                                       "\xC3"
                                                       "a",
                                                       "\xE0\x80\x80",
                                                       "\xE0\x9F\xBF",
                                                       "\xED\xA0\x80",
                                                       "\xED\xBF\xBF",
                                                       "\xE2\x82",
                                                       "\xE2\x82"
                                                       "a",
                                                       "\xE2"
                                                       "a"
                                                       "\xAC",
                                                       "\xF0\x80\x80\x80",
                                                       "\xF0\x8F\xBF\xBF",
                                                       "\xF4\x90\x80\x80",
                                                       "\xF5\x80\x80\x80",
                                                       "\xF8\x88\x80\x80\x80",
                                                       "\xFF",
                                                       "\xFE",
                                                       "\xF0\x9F\x98",
                                                       "\xF0\x9F\x98"
                                                       "a",
                                                       "\xC3\xA9\xA9",
                                                       "\xE2\x82\xAC\x80"};
    return sequences;
}

TEST(LoadScan, Utf8CheckPathsAgreeAtEveryPositionOfABlock) {
    // Backgrounds of ASCII and of two-byte letters, so a sequence meets both kinds of neighbour.
    for (const std::string& background : {std::string("a"), std::string("\xC3\xA9")}) {
        for (std::size_t length : {std::size_t{0}, std::size_t{40}, std::size_t{64}, std::size_t{130}}) {
            std::string base = repeat(background, length);
            for (std::size_t at = 0; at <= 134; ++at) {
                for (const auto* list : {&good_sequences(), &bad_sequences()}) {
                    for (const std::string& sequence : *list) {
                        std::string input = base.substr(0, std::min(at, base.size()));
                        input.resize(at, 'b');
                        input += sequence;
                        if (at < base.size())
                            input += base.substr(at);
                        expect_checks_agree(input, "at " + std::to_string(at) + " in " + std::to_string(length));
                        // Cut short: the sequence may end the input, truncated.
                        for (std::size_t keep = 1; keep < sequence.size(); ++keep) {
                            expect_checks_agree(input.substr(0, at + keep), "cut at " + std::to_string(at));
                        }
                    }
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST(LoadScan, BadSequencesAreFoundAnywhere) {
    std::string background = repeat("x\xE2\x82\xAC\xC3\xA9 ", 200);
    for (const std::string& bad : bad_sequences()) {
        for (std::size_t at : {0, 1, 13, 15, 16, 17, 31, 32, 33, 62, 63, 64, 65, 127, 128, 150, 197}) {
            // Put the bad bytes on a character boundary so only they are wrong.
            std::size_t cut = at;
            while (cut > 0 && (static_cast<unsigned char>(background[cut]) & 0xC0) == 0x80)
                --cut;
            std::string input = background.substr(0, cut) + bad + background.substr(cut);
            EXPECT_FALSE(codec::check_utf8(input).valid) << "bad sequence at " << cut;
            expect_checks_agree(input, "bad at " + std::to_string(cut));
        }
    }
}

// A text checked as two pieces split on a block boundary must give the answer of the whole.
TEST(LoadScan, PiecesSplitOnBlockEdgesAgreeWithTheWhole) {
    std::vector<codec::Utf8Check (*)(const check::Piece&)> paths;
    if (check::has_ssse3())
        paths.push_back(check::piece_ssse3);
    if (check::has_avx2())
        paths.push_back(check::piece_avx2);
    if (check::has_avx512())
        paths.push_back(check::piece_avx512);
    for (const auto* list : {&good_sequences(), &bad_sequences()}) {
        for (const std::string& sequence : *list) {
            // The sequence starts 0 to 4 bytes before the split at 64, after ASCII or after a two-byte letter.
            for (std::size_t early = 0; early <= 4; ++early) {
                for (bool letter_before : {false, true}) {
                    std::string input(64 - early, 'q');
                    if (letter_before)
                        input.replace(input.size() - 2, 2, "\xC3\xA9");
                    input += sequence;
                    input.resize(192, 'z');
                    codec::Utf8Check whole = check::plain(input);
                    for (auto path : paths) {
                        for (std::size_t split = check::kBlockBytes; split < input.size();
                             split += check::kBlockBytes) {
                            auto first = path(check::Piece{bytes_of(input), 0, split, false});
                            auto second = path(check::Piece{bytes_of(input), split, input.size(), true});
                            EXPECT_EQ(first.valid && second.valid, whole.valid)
                                << "split at " << split << ", sequence " << early << " bytes before 64";
                        }
                    }
                }
            }
        }
    }
}

std::string random_text(std::mt19937& rng, std::size_t bytes, bool with_bad_bytes) {
    static const std::vector<std::string> pieces = {"a",
                                                    "Z",
                                                    " ",
                                                    "\n",
                                                    "\r",
                                                    "\r\n",
                                                    "\t",
                                                    "\v",
                                                    "\f",
                                                    "\xC3\xA9",
                                                    "\xE2\x82\xAC",
                                                    "\xF0\x9F\x98\x80",
                                                    "\xC2\x85",
                                                    "\xE2\x80\xA8",
                                                    "\xE2\x80\xA9",
                                                    "\xE2\x80\x80",
                                                    "\xC2\x80",
                                                    "\xEF\xBB\xBF",
                                                    "\xC2"};
    std::string out;
    while (out.size() < bytes) {
        std::size_t pick = rng() % (with_bad_bytes ? pieces.size() + 3 : pieces.size() - 1);
        if (pick < pieces.size()) {
            out += pieces[pick];
        } else {
            out.push_back(static_cast<char>(0x80 + rng() % 0x80));
        }
    }
    return out;
}

TEST(LoadScan, Utf8CheckPathsAgreeOnRandomInputs) {
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        std::string input = random_text(rng, rng() % 300, i % 4 == 0);
        // A few rare bad bytes, so valid and invalid inputs both occur often.
        if (i % 4 == 1 && !input.empty())
            input[rng() % input.size()] = static_cast<char>(rng() % 256);
        expect_checks_agree(input, "random input " + std::to_string(i));
        if (::testing::Test::HasFailure())
            return;
    }
}

// Inputs large enough to be split between threads: bad bytes and characters across every task edge.
TEST(LoadScan, SplitChecksOfLargeInputsAgreeWithThePlainLoop) {
    std::mt19937 rng(5);
    const std::string text = random_text(rng, detail::kSplitFromBytes + 77, false);
    ASSERT_GT(detail::tasks_for(text.size()), 1u);
    EXPECT_TRUE(check::plain(text).valid);
    EXPECT_EQ(codec::check_utf8(text).valid, true);
    EXPECT_EQ(codec::check_utf8(text).carriage_return, check::plain(text).carriage_return);
    std::string no_returns = text;
    for (char& c : no_returns) {
        if (c == '\r')
            c = '\n';
    }
    EXPECT_FALSE(codec::check_utf8(no_returns).carriage_return);

    // The edges the split uses, and a few bytes either side of each.
    std::size_t tasks = detail::tasks_for(text.size());
    std::size_t blocks = text.size() / check::kBlockBytes;
    std::vector<std::size_t> spots{0, text.size() - 1};
    for (std::size_t t = 1; t < tasks; ++t)
        spots.push_back(blocks * t / tasks * check::kBlockBytes);
    for (std::size_t edge : std::vector<std::size_t>(spots)) {
        for (std::size_t d = 1; d <= 3; ++d) {
            if (edge >= d)
                spots.push_back(edge - d);
            if (edge + d < text.size())
                spots.push_back(edge + d);
        }
    }
    // Changing one byte of valid text: the whole is valid exactly when the characters around it are.
    auto is_start = [&](std::size_t i) { return i >= no_returns.size() || (no_returns[i] & 0xC0) != 0x80; };
    for (std::size_t spot : spots) {
        for (unsigned char replacement : {0xFF, 0xE2, 0x80, 0xC3}) {
            std::size_t from = spot >= 4 ? spot - 4 : 0;
            while (!is_start(from))
                --from;
            std::size_t to = std::min(no_returns.size(), spot + 5);
            while (!is_start(to))
                ++to;
            char kept = no_returns[spot];
            no_returns[spot] = static_cast<char>(replacement);
            bool expected = check::plain(std::string_view(no_returns).substr(from, to - from)).valid;
            EXPECT_EQ(codec::check_utf8(no_returns).valid, expected)
                << std::hex << int(replacement) << std::dec << " at " << spot;
            no_returns[spot] = kept;
        }
    }
}

void expect_summaries_agree(const std::string& input, const std::string& label) {
    TextSummary plain = detail::summarize_plain(input);
    EXPECT_EQ(detail::summarize_sse2(input), plain) << "sse2, " << label;
    if (detail::has_avx2_scan()) {
        EXPECT_EQ(detail::summarize_avx2(input), plain) << "avx2, " << label;
    }
    if (detail::has_avx512_scan()) {
        EXPECT_EQ(detail::summarize_avx512(input), plain) << "avx512, " << label;
    }
    EXPECT_EQ(detail::summarize(input), plain) << "dispatch, " << label;
}

TEST(LoadScan, CountingPathsAgreeAcrossBlockEdges) {
    const std::vector<std::string> sequences = {
        "\n",           "\v",           "\f",           "\r",           "\t",
        "\x0E",         "\xC2\x85",     "\xC3\x85",     "\xC2\x84",     "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAA", "\xE2\x81\xA8", "\xE3\x80\xA8", "\xF0\x9F\x98\x80",
        "\xC2\x80"};
    for (const std::string& background : {std::string("a"), std::string("\xC3\xA9"), std::string("\xE2\x80")}) {
        for (std::size_t at = 0; at <= 100; ++at) {
            for (const std::string& sequence : sequences) {
                std::string input = repeat(background, at) + sequence + repeat(background, 70);
                expect_summaries_agree(input, "at " + std::to_string(at));
                // Cut short inside or just after the sequence: pieces may end anywhere in tests of leaves.
                for (std::size_t keep = 0; keep <= sequence.size(); ++keep) {
                    expect_summaries_agree(input.substr(0, at + keep), "cut at " + std::to_string(at));
                }
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(LoadScan, CountingPathsAgreeOnRandomInputs) {
    std::mt19937 rng(23);
    for (int i = 0; i < 400; ++i) {
        // Up to 20 KB, past the point where the byte counters are folded into the totals.
        std::size_t size = i % 10 == 0 ? 9000 + rng() % 12000 : rng() % 700;
        expect_summaries_agree(random_text(rng, size, i % 2 == 0), "random input " + std::to_string(i));
        if (::testing::Test::HasFailure())
            return;
    }
}

// A text large enough to be cut and counted by several threads: every leaf starts on a character, no leaf
// is larger than the leaf size, and the counts and conversions agree with a plain scan.
TEST(LoadScan, LargeTextsAreCutIntoLeavesThatAgreeWithAPlainScan) {
    std::mt19937 rng(3);
    std::string text = random_text(rng, 2 * detail::kSplitFromBytes + 1234, false);
    for (char& c : text) {
        if (c == '\r')
            c = ' ';
    }
    ASSERT_GT(detail::tasks_for(text.size()), 1u);
    Rope rope(text);
    ASSERT_EQ(rope.summary(), detail::summarize_plain(text));

    std::vector<std::size_t> leaf_starts;
    std::string joined;
    rope.for_each_chunk(ByteOffset(0), ByteOffset(rope.len_bytes()), [&](std::string_view piece) {
        leaf_starts.push_back(joined.size());
        EXPECT_LE(piece.size(), detail::kLeafBytes);
        EXPECT_FALSE(piece.empty());
        joined += piece;
    });
    ASSERT_EQ(joined, text);
    ASSERT_GT(leaf_starts.size(), 1000u);

    // Counts before every leaf start and the bytes around it, from one plain scan.
    std::vector<std::size_t> chars_before(text.size() + 1);
    std::vector<std::size_t> breaks_before(text.size() + 1);
    std::vector<std::size_t> feeds_before(text.size() + 1);
    const unsigned char* p = bytes_of(text);
    auto break_ends_at = [&](std::size_t i) {
        if (p[i] >= 0x0A && p[i] <= 0x0D)
            return true;
        if (p[i] == 0x85)
            return i >= 1 && p[i - 1] == 0xC2;
        return (p[i] == 0xA8 || p[i] == 0xA9) && i >= 2 && p[i - 1] == 0x80 && p[i - 2] == 0xE2;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        chars_before[i + 1] = chars_before[i] + ((p[i] & 0xC0) != 0x80);
        breaks_before[i + 1] = breaks_before[i] + break_ends_at(i);
        feeds_before[i + 1] = feeds_before[i] + (p[i] == '\n');
    }
    for (std::size_t start : leaf_starts) {
        ASSERT_NE(p[start] & 0xC0, 0x80) << "leaf starting inside a character at " << start;
        for (std::size_t b = start > 3 ? start - 3 : 0; b <= std::min(text.size(), start + 3); ++b) {
            if (b < text.size() && (p[b] & 0xC0) == 0x80)
                continue;
            CharOffset c = rope.byte_to_char(ByteOffset(b));
            ASSERT_EQ(c.value, chars_before[b]) << "byte " << b;
            ASSERT_EQ(rope.char_to_byte(c).value, b);
            ASSERT_EQ(rope.breaks_before(c), breaks_before[b]) << "byte " << b;
            ASSERT_EQ(rope.line_feeds_before(c), feeds_before[b]) << "byte " << b;
        }
    }
}

TEST(LoadScan, LargeDocumentsDecodeLikeSmallOnes) {
    std::mt19937 rng(9);
    std::string text = random_text(rng, detail::kSplitFromBytes + 4096, false);
    DecodedText owned = codec::decode(std::string(text));
    DecodedText viewed = codec::decode(std::string_view(text));
    EXPECT_EQ(owned.text, viewed.text);
    EXPECT_EQ(owned.format, viewed.format);
    EXPECT_EQ(owned.format.encoding, Encoding::Utf8);
    EXPECT_EQ(owned.text.find('\r'), std::string::npos);
    auto back = codec::encode(owned.text, owned.format);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);

    // One bad byte or one carriage return late in the text changes the whole result, by either route.
    std::string latin = text;
    latin[latin.size() - 100] = static_cast<char>(0xFF);
    DecodedText latin_viewed = codec::decode(std::string_view(latin));
    EXPECT_EQ(latin_viewed.format.encoding, Encoding::Latin1);
    DecodedText latin_owned = codec::decode(std::string(latin));
    EXPECT_EQ(latin_owned.text, latin_viewed.text);
    EXPECT_EQ(codec::encode(latin_owned.text, latin_owned.format).value(), latin);

    std::string with_return = text;
    with_return.insert(with_return.size() - 100, "\r");
    DecodedText return_viewed = codec::decode(std::string_view(with_return));
    DecodedText return_owned = codec::decode(std::string(with_return));
    EXPECT_EQ(return_owned.text, return_viewed.text);
    EXPECT_EQ(return_owned.format, return_viewed.format);
    EXPECT_EQ(return_owned.text.find('\r'), std::string::npos);
    EXPECT_EQ(codec::encode(return_owned.text, return_owned.format).value(), with_return);
}

// Bytes handed over and bytes borrowed decode to the same text and format, which encodes back to the
// bytes; a document from either agrees with a plain scan of its text.
void expect_decodes_agree(const std::string& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    DecodedText owned = codec::decode(std::string(bytes));
    DecodedText viewed = codec::decode(std::string_view(bytes));
    ASSERT_EQ(owned.text, viewed.text);
    ASSERT_EQ(owned.format, viewed.format);
    EXPECT_EQ(owned.format.encoding, check::plain(bytes).valid ? Encoding::Utf8 : Encoding::Latin1);
    EXPECT_EQ(owned.text.find('\r'), std::string::npos);
    EXPECT_EQ(codec::encode(owned.text, owned.format).value(), bytes);
    std::string text = owned.text;
    TextDocument document = TextDocument::from_decoded(std::move(owned));
    EXPECT_EQ(document.buffer().text().summary(), detail::summarize_plain(text));
    EXPECT_TRUE(document.buffer().text().shape().counts_consistent);
}

TEST(LoadScan, OwnedAndBorrowedBytesDecodeAlikeByEveryRoute) {
    std::mt19937 rng(31);
    auto without_returns = [](std::string text) {
        for (char& c : text)
            if (c == '\r')
                c = '\n';
        return text;
    };
    // One leaf, several leaves on one thread, and several threads' worth.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{40}, std::size_t{65}, std::size_t{9000}, detail::kSplitFromBytes + 4321}) {
        std::string valid = without_returns(random_text(rng, size, false));
        std::string label = std::to_string(size) + " bytes";
        expect_decodes_agree(valid, label + ", UTF-8");
        if (size == 0)
            continue;
        std::string crlf = valid;
        crlf.insert(crlf.size() / 2, "\r\n");
        expect_decodes_agree(crlf, label + ", a CR LF");
        std::string lone = valid;
        lone.insert(lone.size() - 1, "\r");
        expect_decodes_agree(lone, label + ", a CR near the end");
        std::string latin = valid;
        latin[latin.size() / 3] = static_cast<char>(0xFF);
        expect_decodes_agree(latin, label + ", Latin-1");
    }

    // Around two edges where the checks of two threads meet: a character across the edge, and a bad byte
    // or a carriage return on either side.
    std::string text = without_returns(random_text(rng, detail::kSplitFromBytes + 999, false));
    std::size_t tasks = detail::tasks_for(text.size());
    ASSERT_GT(tasks, 1u);
    std::size_t blocks = text.size() / check::kBlockBytes;
    for (std::size_t t : {std::size_t{1}, tasks / 2}) {
        std::size_t edge = blocks * t / tasks * check::kBlockBytes;
        for (std::size_t back : {std::size_t{1}, std::size_t{3}}) {
            // Whole characters from `from` to `to` give way to filler and a four-byte character at edge - back.
            std::size_t from = edge - back;
            while ((text[from] & 0xC0) == 0x80)
                --from;
            std::size_t to = edge - back + 4;
            while (to < text.size() && (text[to] & 0xC0) == 0x80)
                ++to;
            std::string across = text;
            across.replace(from, to - from, std::string(edge - back - from, 'a') + "\xF0\x9F\x98\x80");
            expect_decodes_agree(across, "a character across " + std::to_string(edge) + " - " + std::to_string(back));
        }
        for (std::size_t at : {edge - 1, edge}) {
            std::string bad = text;
            bad[at] = static_cast<char>(0xFF);
            expect_decodes_agree(bad, "a bad byte at " + std::to_string(at));
            std::string returned = text;
            returned.insert(at, "\r");
            expect_decodes_agree(returned, "a carriage return at " + std::to_string(at));
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

// Checking and counting in one pass, with the text cut into leaves at `cuts` (each moved back to where a
// character starts, as loading cuts) and the leaves split between two tasks at every leaf: the tasks
// together must find the bytes valid exactly when the plain check does, and each leaf's counts must be a
// plain count of its bytes.
void expect_one_pass_agrees(const std::string& input, const std::vector<std::size_t>& cuts, const std::string& label) {
    std::vector<std::size_t> ends;
    for (std::size_t cut : cuts) {
        std::size_t at = detail::cut_point(input, std::min(cut, input.size()));
        if (at > 0 && (ends.empty() || at > ends.back()))
            ends.push_back(at);
    }
    if (ends.empty() || ends.back() != input.size())
        ends.push_back(input.size());
    const codec::Utf8Check plain = check::plain(input);
    for (std::size_t split = 0; split < ends.size(); ++split) {
        std::vector<TextSummary> sums(ends.size());
        const std::size_t second_begin = split == 0 ? 0 : ends[split - 1];
        detail::LoadScan first = detail::scan_leaves_avx512(bytes_of(input), 0, ends.data(), split, sums.data());
        detail::LoadScan second = detail::scan_leaves_avx512(bytes_of(input), second_begin, ends.data() + split,
                                                             ends.size() - split, sums.data() + split);
        const bool valid = first.valid && second.valid;
        ASSERT_EQ(valid, plain.valid) << label << ", split at leaf " << split;
        if (!valid)
            continue;
        ASSERT_EQ(first.carriage_return || second.carriage_return, plain.carriage_return) << label;
        // The same scan taking the census gives the same counts, and the census of the bytes taken one at a time.
        std::vector<TextSummary> censused_sums(ends.size());
        detail::ControlCensus census;
        const detail::LoadScan censused_first =
            detail::scan_leaves_avx512(bytes_of(input), 0, ends.data(), split, censused_sums.data(), census);
        const detail::LoadScan censused_second =
            detail::scan_leaves_avx512(bytes_of(input), second_begin, ends.data() + split, ends.size() - split,
                                       censused_sums.data() + split, census);
        ASSERT_TRUE(censused_first.valid && censused_second.valid) << label;
        ASSERT_EQ(censused_first.carriage_return || censused_second.carriage_return, plain.carriage_return) << label;
        ASSERT_EQ(censused_sums, sums) << label << ", split at leaf " << split;
        const detail::ControlCensus one_at_a_time = detail::control_census(input);
        ASSERT_EQ(census.controls, one_at_a_time.controls) << label << ", split at leaf " << split;
        ASSERT_EQ(census.nul, one_at_a_time.nul) << label << ", split at leaf " << split;
        std::size_t begin = 0;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            ASSERT_EQ(sums[k], detail::summarize_plain(std::string_view(input).substr(begin, ends[k] - begin)))
                << label << ", leaf " << k << " of " << ends.size() << ", split at leaf " << split;
            begin = ends[k];
        }
    }
}

TEST(LoadScan, OnePassCheckAndCountAgreesAcrossBlockAndLeafEdges) {
    if (!detail::has_avx512_load_scan())
        GTEST_SKIP() << "no AVX-512 on this processor";
    std::vector<std::string> sequences = good_sequences();
    sequences.insert(sequences.end(), bad_sequences().begin(), bad_sequences().end());
    for (const char* extra :
         {"\n", "\v", "\f", "\xC3\x85", "\xE2\x80\xAA", "\xE3\x80\xA8", "\t", "\x7F", "\x01", "\x1F"})
        sequences.emplace_back(extra);
    sequences.emplace_back(1, '\0');
    for (const std::string& background : {std::string("a"), std::string("\xC3\xA9"), std::string("b\n")}) {
        // Around the first three block edges.
        std::vector<std::size_t> spots;
        for (std::size_t edge : {0, 64, 128}) {
            for (std::size_t at = edge < 5 ? 0 : edge - 5; at <= edge + 5; ++at)
                spots.push_back(at);
        }
        for (std::size_t at : spots) {
            for (const std::string& sequence : sequences) {
                const std::string input = repeat(background, at) + sequence + repeat(background, 70);
                const std::string label = "sequence of " + std::to_string(sequence.size()) + " bytes at " +
                                          std::to_string(at) + " in " + background;
                // Leaves ending just before, inside and after the sequence, and on block edges.
                expect_one_pass_agrees(input, {at, at + 1, at + 2, 64, 128}, label);
                expect_one_pass_agrees(input, {input.size() - 1}, label + ", one leaf short of the end");
                // The same bytes ending inside or just after the sequence.
                for (std::size_t keep = 0; keep <= sequence.size(); ++keep)
                    expect_one_pass_agrees(input.substr(0, at + keep), {at, 63}, label + ", cut short");
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// After a block with bytes above 0x7F the next few blocks take the full check even when they are ASCII, and
// then the short way again: sequences good and bad, whole and cut short, where the one way hands over to the
// other.
TEST(LoadScan, OnePassCheckAndCountAgreesWhereAsciiFollowsWiderText) {
    if (!detail::has_avx512_load_scan())
        GTEST_SKIP() << "no AVX-512 on this processor";
    std::vector<std::string> sequences = good_sequences();
    sequences.insert(sequences.end(), bad_sequences().begin(), bad_sequences().end());
    const std::string wide = repeat("\xC3\xA9", 256); // four blocks of two-byte letters
    for (std::size_t ascii_blocks : {6, 7, 8, 9, 10}) {
        for (std::size_t offset : {0, 1, 61, 62, 63}) {
            const std::size_t at = wide.size() + ascii_blocks * 64 + offset;
            for (const std::string& sequence : sequences) {
                const std::string input = wide + repeat("a", at - wide.size()) + sequence + repeat("b\n", 200);
                const std::string label = "sequence of " + std::to_string(sequence.size()) + " bytes after " +
                                          std::to_string(ascii_blocks) + " ASCII blocks and " + std::to_string(offset);
                expect_one_pass_agrees(input, {at - 1, at + 1, input.size() - 1}, label);
                for (std::size_t keep = 0; keep <= sequence.size(); ++keep)
                    expect_one_pass_agrees(input.substr(0, at + keep), {wide.size()}, label + ", cut short");
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A leaf longer than the byte lanes count at once is counted in several runs of blocks: breaks and control
// bytes where one run hands over to the next, and a break whose first bytes end a run.
TEST(LoadScan, OnePassCheckAndCountAgreesWhereALongLeafIsCountedInRuns) {
    if (!detail::has_avx512_load_scan())
        GTEST_SKIP() << "no AVX-512 on this processor";
    constexpr std::size_t run_bytes = 255 * 64;
    for (const std::string& background : {std::string("a"), std::string("\xC3\xA9")}) {
        for (const std::string& sequence :
             {std::string("\xC2\x85"), std::string("\xE2\x80\xA8"), std::string("\xE2\x80\xA9"), std::string("\v"),
              std::string("\r"), std::string("\x01"), std::string(1, '\0')}) {
            for (std::size_t edge : {run_bytes, 2 * run_bytes}) {
                for (std::size_t back = 0; back <= 3; ++back) {
                    std::string input = repeat(background, edge - back);
                    input.resize(detail::cut_point(input, input.size()));
                    input += sequence;
                    input += repeat(background, 3 * run_bytes - input.size());
                    expect_one_pass_agrees(input, {input.size()},
                                           "sequence of " + std::to_string(sequence.size()) + " bytes " +
                                               std::to_string(back) + " before " + std::to_string(edge));
                }
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(LoadScan, OnePassCheckAndCountAgreesOnRandomInputs) {
    if (!detail::has_avx512_load_scan())
        GTEST_SKIP() << "no AVX-512 on this processor";
    std::mt19937 rng(31);
    for (int i = 0; i < 300; ++i) {
        const std::string input = random_text(rng, i % 10 == 0 ? 5000 + rng() % 9000 : rng() % 400, i % 3 == 0);
        std::vector<std::size_t> cuts;
        for (std::size_t at = rng() % 300; at < input.size(); at += 1 + rng() % 700)
            cuts.push_back(at);
        expect_one_pass_agrees(input, cuts, "random input " + std::to_string(i));
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(LoadScan, SplitJobsRunEveryTaskOnceEvenWhenStartedTogether) {
    auto run_job = [](std::size_t count) {
        std::vector<std::atomic<int>> runs(count);
        detail::run_tasks(count, [&](std::size_t task) { runs[task].fetch_add(1); });
        std::size_t wrong = 0;
        for (auto& r : runs)
            wrong += r.load() != 1;
        return wrong;
    };
    for (std::size_t count : {0, 1, 2, 3, 500})
        EXPECT_EQ(run_job(count), 0u) << count << " tasks";
    // Two threads splitting at once: one has the pool, the other runs its tasks itself.
    std::size_t wrong_a = 1;
    std::size_t wrong_b = 1;
    for (int round = 0; round < 20; ++round) {
        std::thread other([&] { wrong_b = run_job(300); });
        wrong_a = run_job(300);
        other.join();
        ASSERT_EQ(wrong_a + wrong_b, 0u) << "round " << round;
    }
}

} // namespace
} // namespace text
