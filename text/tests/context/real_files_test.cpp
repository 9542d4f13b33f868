// Real files in every grammar language: each is prepared whole, and wherever the language's highlight query
// captures a node that nothing else claims, the painted kind there must be the kind of that capture.

#include "text/context/grammar_config.hpp"
#include "text/context/grammar_snapshot.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace text::context {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct RealFile {
    const char* language;
    fs::path path;
};

fs::path data(const char* name) {
    return fs::path(TAMLORE_TEST_DATA_DIR) / "syntax" / name;
}
// These paths exist once the npm packages are installed in the source tree.
fs::path modules(const char* name) {
    return fs::path(TAMLORE_SOURCE_DIR) / "node_modules" / name;
}

// The language names go unchanged to GrammarSnapshot::prepare and grammar_config. The absolute
// paths belong to particular Python, Perl and dpkg installs, and the test stops at the first path
// that does not exist.
std::vector<RealFile> files() {
    return {
        {"c", modules("tree-sitter/vendor/tree-sitter/lib/src/lexer.c")},
        {"c", data("sample.c")},
        {"python", "/usr/lib/python3.11/textwrap.py"},
        {"python", "/usr/lib/python3.11/shlex.py"},
        {"perl", "/usr/share/perl/5.36.0/Exporter.pm"},
        {"bash", "/usr/share/dpkg/sh/dpkg-error.sh"},
        {"fish", "/usr/lib/python3.11/venv/scripts/posix/activate.fish"},
        {"javascript", modules("tree-sitter-javascript/grammar.js")},
        {"json", modules("tree-sitter-c/package.json")},
        {"css", modules("lucide-static/font/lucide.css")},
        {"html", data("sample.html")},
        {"php", data("sample.php")},
        {"yaml", data("sample.yaml")},
        {"zsh", data("sample.zsh")},
        {"rust", data("sample.rs")},
    };
}

// A file that cannot be opened reads as an empty string rather than an error, so the caller has to
// check first that the path exists.
std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A half-open range of characters, not bytes, with start < end, so it compares directly with paint
// and semantic tokens.
struct RawCapture {
    std::size_t start, end;
    TokenKind kind;
};

// The query's captures straight from the runtime, leaving out patterns with text predicates.
std::vector<RawCapture> raw_captures(const GrammarConfig& config, const TSTree* tree, const Rope& text) {
    std::vector<RawCapture> out;
    TSQueryCursor* cursor = ts_query_cursor_new();
    ts_query_cursor_exec(cursor, config.query(), ts_tree_root_node(tree));
    TSQueryMatch match;
    std::uint32_t index = 0;
    while (ts_query_cursor_next_capture(cursor, &match, &index)) {
        // The tree-sitter runtime leaves text predicates to its caller. Such a pattern would also
        // report nodes whose text fails its condition, and these would show up as false
        // mismatches.
        if (!config.predicates(match.pattern_index).empty())
            continue;
        const TSQueryCapture& capture = match.captures[index];
        const auto kind = config.capture_kind(capture.index);
        if (!kind)
            continue;
        // Tree-sitter counts in bytes, the tokens in characters: after a leading two-byte "é",
        // byte offset 2 is character 1.
        const std::size_t s = text.byte_to_char(ByteOffset(ts_node_start_byte(capture.node))).value;
        const std::size_t e = text.byte_to_char(ByteOffset(ts_node_end_byte(capture.node))).value;
        // Zero-width nodes, such as tokens the parser inserts during error recovery, cover no text
        // that could be painted.
        if (s < e)
            out.push_back({s, e, *kind});
    }
    ts_query_cursor_delete(cursor);
    return out;
}

TEST(RealFiles, PaintAgreesWithTheQueryCaptures) {
    for (const RealFile& file : files()) {
        SCOPED_TRACE(file.path.string());
        ASSERT_TRUE(fs::exists(file.path));
        const Rope text = Rope::from(read(file.path));
        auto snapshot = GrammarSnapshot::prepare(file.language, text, {{0, text.len_chars()}}, nullptr,
                                                 std::chrono::steady_clock::now() + 60s);
        ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
        EXPECT_FALSE(snapshot->paint().empty());
        if (std::string_view(file.language) == "fish")
            continue; // no grammar: an own tokenizer
        const auto config = grammar_config(file.language);
        ASSERT_TRUE(config);
        auto captures = raw_captures(**config, snapshot->tree().get(), text);
        // The search for overlapping captures bisects by start and ends at the first start at or
        // past c.end, so it needs this order.
        std::sort(captures.begin(), captures.end(),
                  [](const RawCapture& a, const RawCapture& b) { return a.start < b.start; });
        std::size_t longest = 0;
        for (const RawCapture& c : captures)
            longest = std::max(longest, c.end - c.start);
        const auto& semantic = snapshot->semantic(); // sorted by start
        std::size_t longest_token = 0;
        for (const SemanticToken& t : semantic)
            longest_token = std::max(longest_token, t.end - t.start);
        std::size_t checked = 0;
        for (const RawCapture& c : captures) {
            bool alone = true;
            // A capture that starts before c.start - longest must end before c.start, so the
            // search can begin there. With c.start 100 and longest 40, one starting at 59 ends at
            // 99 at the latest. The comparison keeps the unsigned subtraction from wrapping near
            // the start of the text.
            const std::size_t from = c.start > longest ? c.start - longest : 0;
            auto first = std::lower_bound(captures.begin(), captures.end(), from,
                                          [](const RawCapture& a, std::size_t v) { return a.start < v; });
            // Overlap with a capture of the same kind is harmless, since both expect the same
            // colour. A different kind makes the colour a matter of precedence, which this test
            // does not judge.
            for (auto o = first; o != captures.end() && o->start < c.end; ++o)
                if (&*o != &c && o->kind != c.kind && c.start < o->end)
                    alone = false;
            const std::size_t token_from = c.start > longest_token ? c.start - longest_token : 0;
            auto t = std::lower_bound(semantic.begin(), semantic.end(), token_from,
                                      [](const SemanticToken& a, std::size_t v) { return a.start < v; });
            // A semantic token of another kind, or of the same kind with a depth above 0, also
            // rules the capture out.
            for (; t != semantic.end() && t->start < c.end; ++t)
                if (c.start < t->end && (t->kind != c.kind || t->depth > 0))
                    alone = false;
            if (!alone)
                continue;
            const auto& paint = snapshot->paint(); // ascending, non-overlapping
            // Paint tokens do not overlap, so their ends ascend too and can be bisected. For
            // c.start 7, a token 3..7 is skipped because its end is exclusive, and 9..12 would be
            // the first candidate.
            auto p = std::lower_bound(paint.begin(), paint.end(), c.start,
                                      [](const Token& a, std::size_t v) { return a.end.value <= v; });
            for (; p != paint.end() && p->start.value < c.end; ++p) {
                const Token& t = *p;
                EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(c.kind)) << "at " << c.start;
            }
            // Counts captures that passed the filters, even where no paint token overlapped them.
            ++checked;
        }
        // Without this, a file whose captures were all ruled out would pass with nothing compared;
        // at least six must remain.
        EXPECT_GT(checked, 5u) << "too few unambiguous captures to compare";
    }
}

} // namespace
} // namespace text::context
