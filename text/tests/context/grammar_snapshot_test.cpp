/*
 * Checks syntax snapshots: a source is parsed over requested character ranges, and the result
 * tells how each stretch is painted and which syntax context holds at a position. The language
 * tests build a snapshot from a short source and look up pieces of that source in it. Further
 * tests cover refused requests, the choice between overlapping tokens and the flattening into
 * paint. An edit moves the tokens of an existing snapshot, which can then serve as the base of the
 * next parse; the result must equal that of a fresh one.
 */
#include "lang/token_text.hpp"
#include "text/context/grammar_snapshot.hpp"

#include <gtest/gtest.h>

namespace text::context {
namespace {

using namespace std::chrono_literals;

// Builds a snapshot with no earlier one to start from; no ranges means the whole document. ASSERT
// macros need a function returning void, so a failure is recorded with ADD_FAILURE and an empty
// snapshot is returned.
GrammarSnapshot prepared(std::string_view language, std::string_view source, ScalarRanges ranges = {}) {
    const Rope text = Rope::from(source);
    if (ranges.empty())
        ranges = {{0, text.len_chars()}};
    auto snapshot = GrammarSnapshot::prepare(language, text, ranges, nullptr, std::chrono::steady_clock::now() + 10s);
    if (!snapshot)
        ADD_FAILURE() << snapshot.error();
    return snapshot ? std::move(*snapshot) : GrammarSnapshot{};
}

// The painted kind over the first occurrence of `needle` (which must be painted as one kind), or "none".
std::string paint_of(const GrammarSnapshot& snapshot, std::string_view source, std::string_view needle,
                     std::size_t occurrence = 0) {
    std::size_t at = source.find(needle);
    // Occurrences count from 0, and each search resumes one byte after the last hit.
    while (occurrence-- > 0 && at != std::string_view::npos)
        at = source.find(needle, at + 1);
    if (at == std::string_view::npos)
        return "missing";
    const Rope text = Rope::from(source);
    // The search works in bytes but tokens are placed in characters, so both ends are converted;
    // otherwise a multi-byte character before the needle would shift the comparison.
    const std::size_t start = text.byte_to_char(ByteOffset(at)).value;
    const std::size_t end = text.byte_to_char(ByteOffset(at + needle.size())).value;
    std::string kinds;
    for (const Token& t : snapshot.paint()) {
        // Ends are exclusive: for a needle at 4..6, a token at 2..4 or 6..8 does not touch it.
        if (t.end.value <= start || t.start.value >= end)
            continue;
        // A single token must cover the whole needle. One that covers just a part of it gives
        // "partial", even if the rest is unpainted.
        if (t.start.value > start || t.end.value < end)
            return "partial";
        kinds = testing_support::kind_name(t.kind);
    }
    return kinds.empty() ? "none" : kinds;
}

TEST(CSnapshot, ConstantsTypesAndMacros) {
    const std::string source =
        "#define MY_FLAG 1\nenum e { RED };\nULONG f(void) { if (MY_FLAG) return NULL; return RED; }\n"
        "char c = 'x'; void __chip_fn(void) __attribute__((__chip));\n";
    const auto s = prepared("c", source);
    // Occurrence 0 is the definition, so this looks at the use inside the if.
    EXPECT_EQ(paint_of(s, source, "MY_FLAG", 1), "Variable");
    EXPECT_EQ(paint_of(s, source, "NULL"), "Constant");
    EXPECT_EQ(paint_of(s, source, "RED"), "Constant");
    EXPECT_EQ(paint_of(s, source, "ULONG"), "Type");
    EXPECT_EQ(paint_of(s, source, "f("), "partial"); // the name is a function, the parenthesis nothing
    EXPECT_EQ(paint_of(s, source, "'x'"), "String");
    EXPECT_EQ(paint_of(s, source, "#define"), "Keyword");
    // The added 1 steps past the opening quote. The source is ASCII, so a byte offset also serves
    // as the character offset.
    EXPECT_EQ(s.context_at(source.find("'x'") + 1).kind, ContextKind::String);
    EXPECT_EQ(s.context_at(source.find("return")).kind, ContextKind::Code);
}

TEST(PythonSnapshot, RawStringsAndEscapes) {
    // The doubled backslashes leave a backslash and a letter in the Python source, so "\\n" is an
    // escape there and not a real line break.
    const std::string source = "a = r\"\\d+\"\nb = \"x\\ny\"\n";
    const auto s = prepared("python", source);
    EXPECT_EQ(s.context_at(source.find("\\d")).kind, ContextKind::RawString);
    const std::size_t escape = source.find("\\n");
    // Context and paint differ on purpose here: the position is inside a string, while the escape
    // has its own colour and splits the string's paint in two.
    EXPECT_EQ(s.context_at(escape).kind, ContextKind::String);
    EXPECT_EQ(paint_of(s, source, "\\n"), "Escape");
    EXPECT_EQ(paint_of(s, source, "\"x"), "String");
    EXPECT_EQ(paint_of(s, source, "y\""), "String");
}

TEST(RustSnapshot, RawStringsConstantsAndLabels) {
    const std::string source =
        "const LIMIT: u32 = 3;\nfn main() { let s = r\"a\\b\"; 'outer: loop { break 'outer; } }\n";
    const auto s = prepared("rust", source);
    EXPECT_EQ(s.context_at(source.find("a\\b")).kind, ContextKind::RawString);
    // Occurrence 1 is the label named by the break, not the one that opens the loop.
    EXPECT_EQ(paint_of(s, source, "LIMIT"), "Constant");
    EXPECT_EQ(paint_of(s, source, "'outer", 1), "Label");
}

TEST(YamlSnapshot, KeyCapturedAsStringAndPropertyPaintsProperty) {
    const std::string source = "name: value\ncount: 3\n";
    const auto s = prepared("yaml", source);
    EXPECT_EQ(paint_of(s, source, "name"), "Property");
    EXPECT_EQ(paint_of(s, source, "3"), "Number");
}

TEST(HtmlSnapshot, ScriptsStylesAndEventHandlers) {
    // The scripts differ in their type: none and "module" are painted as JavaScript, the template
    // type is left unpainted, and the last is treated as JSON despite its capitals and charset
    // parameter.
    const std::string source = "<html><script>let a = 1;</script><script type=\"module\">let b = 2;</script>"
                               "<script type=\"text/x-template\">let c = 3;</script>"
                               "<script type=\"Application/LD+JSON; charset=utf-8\">{\"k\": 4}</script>"
                               "<button onclick=\"go(1)\" style=\"color: red\">x</button></html>\n";
    const auto s = prepared("html", source);
    EXPECT_EQ(paint_of(s, source, "let", 0), "Keyword");
    EXPECT_EQ(paint_of(s, source, "let", 1), "Keyword");
    EXPECT_EQ(paint_of(s, source, "let", 2), "none");
    EXPECT_EQ(paint_of(s, source, "\"k\""), "Property");
    EXPECT_EQ(paint_of(s, source, "go"), "Function");
    EXPECT_EQ(paint_of(s, source, "color"), "Property");
    const SyntaxContext inside = s.context_at(source.find("go(1)"));
    EXPECT_EQ(inside.language, "javascript");
    // The handler is embedded directly in the HTML, one level below the document's own language.
    EXPECT_EQ(inside.depth, 1u);
    // "onclick=" is eight characters long, so adding 8 lands on the opening quote.
    EXPECT_EQ(s.context_at(source.find("onclick=\"") + 8).language, "html"); // the quote is not embedded
    EXPECT_EQ(s.context_at(source.find(">x<") + 1).kind, ContextKind::Text);
}

TEST(HtmlSnapshot, AttributeScanFindsHandlersInBrokenTags) {
    // The first tag is never finished and the second has no closing bracket, yet the single-quoted
    // handler must still be found as JavaScript.
    const std::string source = "<div <p onload='run()'\n";
    const auto s = prepared("html", source);
    EXPECT_EQ(s.context_at(source.find("run")).language, "javascript");
}

TEST(PhpSnapshot, HtmlAroundPhpWithScriptAndHeredoc) {
    const std::string source = "<?xml version=\"1.0\"?>\n<p>Hi</p><script>var q = 1;</script>\n<?php\n$x = "
                               "<<<EOT\nbody $y\nEOT;\necho $x; ?>\n";
    const auto s = prepared("php", source);
    // The XML declaration also starts with "<?" but must not be taken for PHP code.
    EXPECT_EQ(s.context_at(source.find("version")).language, "html");
    const SyntaxContext script = s.context_at(source.find("var"));
    EXPECT_EQ(script.language, "javascript");
    // Nesting adds up: HTML sits inside the PHP document and the script inside that HTML, giving
    // depth 2.
    EXPECT_EQ(script.depth, 2u);
    // The variable inside the heredoc is painted as part of the string, so one token covers the
    // whole needle.
    EXPECT_EQ(paint_of(s, source, "body $y"), "String");
    EXPECT_EQ(paint_of(s, source, "echo"), "Keyword");
    EXPECT_EQ(s.context_at(source.find("Hi")).kind, ContextKind::Text);
}

TEST(FishSnapshot, HandWrittenTokenKinds) {
    const std::string source = "# setup\nfunction greet\n    set -l name \"x\\n$USER\"\n    echo 42 $name\nend\n";
    const auto s = prepared("fish", source);
    EXPECT_EQ(paint_of(s, source, "# setup"), "Comment");
    EXPECT_EQ(paint_of(s, source, "function"), "Keyword");
    // Occurrence 0 of "set" lies inside "# setup", so the command is occurrence 1.
    EXPECT_EQ(paint_of(s, source, "set", 1), "Function");
    EXPECT_EQ(paint_of(s, source, "\\n"), "Escape");
    EXPECT_EQ(paint_of(s, source, "$USER"), "Constant");
    EXPECT_EQ(paint_of(s, source, "42"), "Number");
    EXPECT_EQ(paint_of(s, source, "end"), "Keyword");
}

TEST(GrammarSnapshot, AdmissionLimitsAndRanges) {
    const Rope small = Rope::from("x = 1\n");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The document has six characters, and a reversed range gets the same message as one that runs
    // past the end.
    auto reversed = GrammarSnapshot::prepare("python", small, {{3, 2}}, nullptr, deadline);
    ASSERT_FALSE(reversed);
    EXPECT_EQ(reversed.error(), "requested scalar range 3..2 is outside document length 6");
    auto past = GrammarSnapshot::prepare("python", small, {{0, 7}}, nullptr, deadline);
    EXPECT_EQ(past.error(), "requested scalar range 0..7 is outside document length 6");
    // The number of ranges is limited even when each of them is empty.
    EXPECT_EQ(GrammarSnapshot::prepare("python", small, ScalarRanges(17, {0, 0}), nullptr, deadline).error(),
              "17 requested ranges exceed the bounded maximum of 16");
    // A deadline of now has been reached by the time it is checked, so the request is refused
    // before any parsing.
    EXPECT_EQ(GrammarSnapshot::prepare("python", small, {{0, 1}}, nullptr, std::chrono::steady_clock::now()).error(),
              "tree-sitter preparation deadline expired before parsing");
    EXPECT_EQ(GrammarSnapshot::prepare("cobol", small, {{0, 1}}, nullptr, deadline).error(),
              "unknown grammar language \"cobol\"");

    // An empty range exactly at the end is valid and simply paints nothing.
    auto at_end = GrammarSnapshot::prepare("python", small, {{6, 6}}, nullptr, deadline);
    ASSERT_TRUE(at_end);
    EXPECT_TRUE(at_end->paint().empty());

    // 8388608 is 8 * 1024 * 1024. Exactly that many bytes are accepted and one more is refused,
    // although just ten characters are requested: this limit is on the whole input.
    std::string big(8388608, 'a');
    big[8388607] = '\n';
    const Rope exact = Rope(std::string(big));
    EXPECT_TRUE(GrammarSnapshot::prepare("json", exact, {{0, 10}}, nullptr, deadline).has_value());
    const Rope over = Rope(big + "a");
    EXPECT_EQ(GrammarSnapshot::prepare("json", over, {{0, 10}}, nullptr, deadline).error(),
              "tree-sitter input is 8388609 bytes; the 8 MiB admission ceiling is 8388608 bytes");
    // This text is well below the byte ceiling, so it meets the separate limit on requested
    // characters, 2 * 1024 * 1024.
    const Rope wide = Rope(std::string(2097153, 'a'));
    EXPECT_EQ(GrammarSnapshot::prepare("json", wide, {{0, 2097153}}, nullptr, deadline).error(),
              "requested viewport work is 2097153 scalar values; bounded maximum is 2097152");
}

TEST(Paint, WinningSpanRules) {
    // Tokens differ in span, kind and embedding depth; the remaining fields are the same for all,
    // so they cannot decide a winner.
    auto token = [](std::size_t s, std::size_t e, TokenKind k, std::uint32_t depth = 0) {
        return SemanticToken{s, e, k, "x", 0, depth, ContextKind::Code};
    };
    const SemanticToken function = token(0, 4, TokenKind::Function), variable = token(0, 4, TokenKind::Variable);
    EXPECT_EQ(winning_span({&variable, &function})->kind, TokenKind::Function);
    const SemanticToken constant = token(0, 4, TokenKind::Constant), property = token(0, 4, TokenKind::Property);
    EXPECT_EQ(winning_span({&property, &constant})->kind, TokenKind::Constant);
    const SemanticToken keyword = token(0, 4, TokenKind::Keyword), type = token(0, 4, TokenKind::Type);
    EXPECT_EQ(winning_span({&keyword, &type})->kind, TokenKind::Type); // equal: the later
    const SemanticToken comment = token(0, 10, TokenKind::Comment), inner = token(2, 5, TokenKind::Keyword);
    // The keyword is both shorter and later than the comment, yet the comment wins at equal depth.
    EXPECT_EQ(winning_span({&comment, &inner})->kind, TokenKind::Comment);
    const SemanticToken deep = token(2, 3, TokenKind::Variable, 1);
    // Depth outranks that rule: a Variable one level deeper beats the comment around it.
    EXPECT_EQ(winning_span({&comment, &deep})->kind, TokenKind::Variable);
    const SemanticToken string = token(0, 6, TokenKind::String), escape = token(2, 4, TokenKind::Escape);
    // Unlike a comment, a string gives way to an escape inside it.
    EXPECT_EQ(winning_span({&string, &escape})->kind, TokenKind::Escape);
    EXPECT_FALSE(winning_span({}).has_value());
}

TEST(Paint, FlattenMergesEqualNeighbours) {
    const std::vector<SemanticToken> tokens{{0, 6, TokenKind::String, "x", 0, 0, ContextKind::String},
                                            {2, 4, TokenKind::Escape, "x", 0, 0, ContextKind::String},
                                            {6, 8, TokenKind::String, "x", 0, 0, ContextKind::String}};
    // The escape cuts the first string into 0..2 and 4..6, and the second part joins the string at
    // 6..8 to make 4..8. Nothing covers 8..10, so no token is produced there.
    auto paint = flatten_paint(tokens, {{0, 10}}, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(paint);
    EXPECT_EQ(*paint, (std::vector<Token>{{CharOffset(0), CharOffset(2), TokenKind::String},
                                          {CharOffset(2), CharOffset(4), TokenKind::Escape},
                                          {CharOffset(4), CharOffset(8), TokenKind::String}}));
    EXPECT_EQ(flatten_paint(tokens, {{0, 10}}, std::chrono::steady_clock::now() - 1s).error(),
              "paint flattening exceeded its bounded deadline");
}

TEST(GrammarEdit, TokensMoveWithTheText) {
    std::string source = "x = 1 # note\ny = 2\n";
    auto s = prepared("python", source);
    // The parser edit is worked out from the text before the change, so this copy is taken before
    // the source is altered.
    const Rope before = Rope::from(source);
    // Type inside the comment: the comment grows at once.
    const std::size_t at = source.find("note");
    // The character edit gives the start, the old end and the new end: four characters inserted at
    // 8 are 8, 8, 12. No new parse follows, so the checks below see the moved tokens themselves;
    // the "2" goes from 17 to 21.
    s.edit(parser_edit_for(before, at, at, "big "), CharEdit{at, at, at + 4});
    source.insert(at, "big ");
    EXPECT_EQ(paint_of(s, source, "# big note"), "Comment");
    EXPECT_EQ(paint_of(s, source, "2"), "Number"); // moved along
    EXPECT_EQ(s.ranges().front().end, source.size());
    EXPECT_FALSE(s.token_at(source.size() + 5).has_value());
}

TEST(GrammarEdit, ParserEditCountsLineFeedsOnly) {
    // A form feed and U+2028 are line breaks for positions but not rows for the parser.
    const Rope before = Rope::from("a\fb\u2028c\nd");
    // Character 6 is "d", just after the one LF, hence row 1, column 0. The inserted text adds
    // another LF and then one byte, so the new end is row 2, column 1.
    const ParserEdit edit = parser_edit_for(before, 6, 6, "x\ny");
    EXPECT_EQ(edit.start_row, 1u);
    EXPECT_EQ(edit.start_column, 0u);
    EXPECT_EQ(edit.new_end_row, 2u);
    EXPECT_EQ(edit.new_end_column, 1u);
    // Columns are bytes since the last LF: "a", the form feed and "b" take three and U+2028 three
    // more, so character 4 is at column 6.
    const ParserEdit mid = parser_edit_for(before, 4, 4, "z");
    EXPECT_EQ(mid.start_row, 0u);
    EXPECT_EQ(mid.start_column, 4u + 2u); // U+2028 takes three bytes
}

TEST(GrammarEdit, IncrementalReparseAfterFormFeedMatchesAFreshParse) {
    std::string source = "def f():\n    return 1\f\n\u2028x = [1,\n 2]\n";
    auto s = prepared("python", source);
    const Rope before = Rope::from(source);
    // Both offsets are needed: the edit works in characters and the string replacement in bytes,
    // and the three-byte U+2028 before this point sets them two apart.
    const std::size_t char_at = before.byte_to_char(ByteOffset(source.find("2]"))).value;
    const std::size_t byte_at = source.find("2]");
    // The old snapshot must be edited before it is passed to prepare, so that its positions fit
    // the new text. One character becomes two, hence the new end at char_at + 2.
    s.edit(parser_edit_for(before, char_at, char_at + 1, "30"), CharEdit{char_at, char_at + 1, char_at + 2});
    source.replace(byte_at, 1, "30");
    const Rope after = Rope::from(source);
    auto incremental =
        GrammarSnapshot::prepare("python", after, {{0, after.len_chars()}}, &s, std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(incremental);
    const auto fresh = prepared("python", source);
    // Comparing the whole paint would reveal rows miscounted at the form feed or U+2028, which lie
    // before the edit.
    EXPECT_EQ(incremental->paint(), fresh.paint());
    EXPECT_EQ(paint_of(*incremental, source, "30"), "Number");
}

} // namespace
} // namespace text::context
