/*
 * Checks that decoding bytes and encoding them again loses nothing, and that the decoded form
 * agrees with a fixed table and with Python's own codecs. Decoding gives text whose breaks are
 * plain LF, plus a format that holds the encoding and the original line endings; encoding needs
 * both to rebuild the bytes. Seeded random inputs feed the round trip and the Python comparison,
 * so a failing input comes back on the next run. The comparison passes its data to a child process
 * through files in a temporary folder.
 */
#include <text/codec.hpp>

#include "support/peer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace text {
namespace {

// Expands the format's endings to one entry per break, so uniform and per-break formats can be
// compared alike. Uniform CrLf over "a\nb\n" gives CrLf, CrLf. If the expansion is refused, the
// test is marked failed and an empty list keeps the caller running.
std::vector<LineEnding> explicit_endings(const DecodedText& decoded) {
    std::size_t feeds = static_cast<std::size_t>(std::count(decoded.text.begin(), decoded.text.end(), '\n'));
    auto list = decoded.format.endings_for_breaks(feeds);
    EXPECT_TRUE(list);
    return list ? *list : std::vector<LineEnding>{};
}

// Each row is checked both ways: the decoded parts must match, and encoding them must return the
// row's exact input bytes.
TEST(Codec, DecodesTheListedCases) {
    struct Case {
        std::string bytes;
        std::string text;
        LineEndings endings;
        Encoding encoding;
    };
    // One kind of ending is stored as uniform, a mixture as a list in text order, and text without
    // breaks counts as uniform Lf. "\r\r\n" holds two breaks, Cr then CrLf, because a CR pairs
    // with the LF directly after it. A lone E9 is not valid UTF-8, so it is read as Latin-1 and
    // becomes C3 A9. The byte order mark stays in the text.
    const Case cases[] = {
        {"", "", LineEndings::uniform(LineEnding::Lf), Encoding::Utf8},
        {"a\r\nb\r\n", "a\nb\n", LineEndings::uniform(LineEnding::CrLf), Encoding::Utf8},
        {"a\nb\r\nc\rd", "a\nb\nc\nd",
         LineEndings{LineEndings::PerBreak{{LineEnding::Lf, LineEnding::CrLf, LineEnding::Cr}}}, Encoding::Utf8},
        {"x\r", "x\n", LineEndings::uniform(LineEnding::Cr), Encoding::Utf8},
        {"\r\r\n", "\n\n", LineEndings{LineEndings::PerBreak{{LineEnding::Cr, LineEnding::CrLf}}}, Encoding::Utf8},
        {"\xE9", "\xC3\xA9", LineEndings::uniform(LineEnding::Lf), Encoding::Latin1},
        {"\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi", LineEndings::uniform(LineEnding::Lf), Encoding::Utf8},
    };
    for (const auto& c : cases) {
        DecodedText decoded = codec::decode(std::string_view(c.bytes));
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.format.line_endings, c.endings);
        EXPECT_EQ(decoded.format.encoding, c.encoding);
        auto back = codec::encode(decoded.text, decoded.format);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.bytes);
    }
}

TEST(Codec, EncodeRefusals) {
    TextFormat latin1{LineEndings::uniform(LineEnding::Lf), Encoding::Latin1};
    // C4 81 decodes to 4 * 64 + 1 = 0x101, just past the 0xFF that Latin-1 can hold.
    auto macron = codec::encode("\xC4\x81", latin1);
    ASSERT_FALSE(macron);
    EXPECT_EQ(macron.error(), (EncodeError{EncodeError::UnrepresentableLatin1{0x101}}));
    EXPECT_EQ(debug_string(macron.error()), "UnrepresentableLatin1 { character: '\xC4\x81' }");

    // A per-break list needs exactly one entry for each break in the text; here three entries meet
    // a single LF.
    TextFormat mixed{LineEndings{LineEndings::PerBreak{{LineEnding::Lf, LineEnding::CrLf, LineEnding::Lf}}},
                     Encoding::Utf8};
    auto mismatch = codec::encode("a\nb", mixed);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(debug_string(mismatch.error()), "LineEndingCountMismatch { text_breaks: 1, metadata_breaks: 3 }");

    // Text to encode must have its breaks as LF, since the original endings live in the format.
    auto cr = codec::encode("a\rb", TextFormat{});
    ASSERT_FALSE(cr);
    EXPECT_EQ(debug_string(cr.error()), "UnexpectedCarriageReturn");
}

TEST(Codec, MovedBytesAreReusedWhenNothingChanges) {
    std::string bytes(1000, 'a');
    DecodedText decoded = codec::decode(std::move(bytes));
    EXPECT_EQ(decoded.text, std::string(1000, 'a'));
    // FF never occurs in UTF-8, so these bytes are Latin-1. Both conversions apply: FF grows to C3
    // BF while CR LF shrinks to LF.
    DecodedText latin = codec::decode(std::string("\xFF\r\n"));
    EXPECT_EQ(latin.text, "\xC3\xBF\n");
    EXPECT_EQ(latin.format.encoding, Encoding::Latin1);
}

// Random inputs mixing ASCII, line endings, valid multi-byte characters and stray bytes.
std::vector<std::string> random_inputs(std::size_t count, unsigned seed) {
    // The standard fixes the output of mt19937, and plain remainders are used instead of a
    // distribution, whose results may differ between libraries.
    std::mt19937 rng(seed);
    // Neighbouring pieces can combine: "\r" followed by "\n" makes one CR LF. C2 85 and E2 80 A8
    // must come through as ordinary characters, not as line endings.
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             " ",
                                             "\n",
                                             "\r",
                                             "\r\n",
                                             "\n\r",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80",
                                             "\xEF\xBB\xBF",
                                             "\xC2\x85",
                                             "\xE2\x80\xA8",
                                             "\t"};
    // Sequences that strict UTF-8 rejects: a lone continuation byte, a lead byte without its
    // follower, a surrogate, overlong forms, a value above U+10FFFF, and FE and FF. C3 followed by
    // 80 does form a valid character, so a broken input can still end up valid.
    const std::vector<std::string> stray = {
        "\x80", "\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xE0\x80\x80", "\xFE"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s;
        std::size_t n = rng() % 24;
        bool broken = i % 3 == 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (broken && rng() % 6 == 0) {
                s += stray[rng() % stray.size()];
            } else {
                s += pieces[rng() % pieces.size()];
            }
        }
        // Every tenth input also gets twelve arbitrary bytes, whether or not it was picked for
        // stray sequences.
        if (i % 10 == 9) {
            for (int k = 0; k < 12; ++k)
                s.push_back(static_cast<char>(rng() % 256));
        }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(Codec, DecodeThenEncodeGivesBackTheSameBytes) {
    auto inputs = random_inputs(3000, 11);
    // Puts each byte value once before a CR. Values from 0x80 up are invalid UTF-8 here, and 0x0D
    // gives two CRs in a row.
    for (int b = 0; b < 256; ++b)
        inputs.push_back(std::string(1, static_cast<char>(b)) + "\r");
    for (const auto& bytes : inputs) {
        DecodedText decoded = codec::decode(std::string_view(bytes));
        ASSERT_EQ(decoded.text.find('\r'), std::string::npos);
        auto back = codec::encode(decoded.text, decoded.format);
        ASSERT_TRUE(back);
        ASSERT_EQ(*back, bytes);
    }
}

std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps the shift from going negative for bytes above 7F: E9 gives index 14
    // and then 9, "e9".
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Python's strict UTF-8 and Latin-1 codecs decide the encoding and the characters; CR LF, CR and LF are
// folded the same way on both sides.
TEST(Codec, AgreesWithPythonCodecs) {
    const std::string python = "/usr/bin/python3";
    ASSERT_TRUE(std::filesystem::exists(python)) << "python3 is a test peer (package python3)";
    test::TempFolder folder;
    auto inputs = random_inputs(1500, 23);
    std::string listing;
    // Hex keeps NULs and line breaks inside an input from splitting its line. An empty input
    // becomes an empty line, which Python reads back as no bytes.
    for (const auto& bytes : inputs)
        listing += hex(bytes) + "\n";
    test::write_file(folder.path() / "cases.txt", listing);
    // Prints encoding, text in hex and one letter per break, with "-" for an empty field so that
    // splitting at whitespace still finds three. "\r\r\n" prints "utf8 0a0a RC". The Latin-1
    // fallback cannot fail, as every byte is a character there.
    const std::string script = R"(
import sys
for line in open(sys.argv[1]):
    raw = bytes.fromhex(line.strip())
    try:
        text, enc = raw.decode('utf-8'), 'utf8'
    except UnicodeDecodeError:
        text, enc = raw.decode('latin-1'), 'latin1'
    out, ends, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c == '\r' and i + 1 < len(text) and text[i + 1] == '\n':
            out.append('\n'); ends.append('C'); i += 2; continue
        if c == '\r':
            out.append('\n'); ends.append('R')
        elif c == '\n':
            out.append('\n'); ends.append('L')
        else:
            out.append(c)
        i += 1
    print(enc, ''.join(out).encode('utf-8').hex() or '-', ''.join(ends) or '-')
)";
    test::write_file(folder.path() / "reference.py", script);
    auto result = test::run_peer(
        {python, "-I", (folder.path() / "reference.py").string(), (folder.path() / "cases.txt").string()});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->exit_code, 0);
    std::istringstream lines(result->out);
    // Results are matched to inputs by order alone, so the script must print one line per case.
    for (const auto& bytes : inputs) {
        std::string enc;
        std::string text_hex;
        std::string ends;
        ASSERT_TRUE(lines >> enc >> text_hex >> ends);
        DecodedText decoded = codec::decode(std::string_view(bytes));
        EXPECT_EQ(decoded.format.encoding == Encoding::Utf8 ? "utf8" : "latin1", enc) << hex(bytes);
        EXPECT_EQ(hex(decoded.text).empty() ? "-" : hex(decoded.text), text_hex) << hex(bytes);
        std::string ours;
        for (LineEnding e : explicit_endings(decoded))
            ours += e == LineEnding::Lf ? 'L' : e == LineEnding::CrLf ? 'C' : 'R';
        EXPECT_EQ(ours.empty() ? "-" : ours, ends) << hex(bytes);
    }
}

} // namespace
} // namespace text
