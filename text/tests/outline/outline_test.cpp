/*
 * Runs the outline extractors for Markdown, BASIC, 6502 and 68000 assembly and C over short
 * sources, and compares the C one with universal-ctags on real files. The items are flattened to
 * strings by titles(), so one list comparison covers title, line, depth and order. Each sample
 * mixes lines that must be listed with similar ones that must not. The ctags comparison needs that
 * program installed and the C sources in place.
 */
#include "text/lang/asm65xx/syntax.hpp"
#include "text/outline/outline.hpp"
#include "text/text_buffer.hpp"

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace text::outline {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> titles(const std::vector<OutlineItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.title + "@" + std::to_string(i.line) + "/" + std::to_string(i.depth));
    return out;
}

using Titles = std::vector<std::string>;

TEST(MarkdownOutline, HeadingsOutsideFences) {
    const TextBuffer buffer(
        "# Top\n\ntext\n\n## Sub section\n##NoSpace\n####### seven\n```\n# not\n~~~\n#   \n    ### Deep #\n");
    EXPECT_EQ(titles(markdown::headings(buffer)), (Titles{"Top@1/0", "Sub section@5/1", "Deep #@12/2"}));
}

TEST(BasicOutline, RemLines) {
    // Only a REM that opens its line counts, and a bare one is left out. No space is needed after
    // the keyword, so REMARKS is read as REM followed by ARKS.
    const TextBuffer buffer("10 REM setup\n20 rem\n30 PRINT:REM hidden\nREMARKS here\n  40   rEm  mixed case \n");
    EXPECT_EQ(titles(basic::rem_lines(buffer)), (Titles{"10 setup@1/0", "ARKS here@4/0", "40 mixed case@5/0"}));
}

TEST(Asm65xxOutline, LabelsLocalsMacrosAndConstants) {
    // A local label is nested only once a global one has come before it: .early stays at depth 0,
    // while .loop after main gets 1. The constant and the anonymous + and -- labels are not
    // listed.
    const TextBuffer acme(
        ".early rts\nmain:\n  lda #1\n.loop dex\n  bne .loop\nvalue = 3\n+ nop\n-- rts\n!MACRO Print text {\n}\n");
    EXPECT_EQ(titles(asm65xx::labels(acme, &lang::acme6502::syntax::tokenize_line_with_state)),
              (Titles{".early@1/0", "main@2/0", ".loop@4/1", "!MACRO Print@9/0"}));
    // The block comment spans two lines, so the tokenizer state has to carry over: hidden: is
    // still comment text, and visible: after the closing mark counts.
    const TextBuffer kick("/* start\nhidden: */ visible: lda #0\n.macro Clear(addr) {\n}\n");
    EXPECT_EQ(titles(asm65xx::labels(kick, &lang::asm6502::syntax::tokenize_line_with_state)),
              (Titles{"visible@2/0", ".macro Clear@3/0"}));
}

TEST(M68000Outline, LabelsLocalsMacrosAndRemBlocks) {
    // A name in the first column is a label even without a colon, while the indented start on the
    // last line is not. Macros are found with the name before or after the keyword. Text between
    // rem and erem is skipped, and so are 1$ and the equ and rs constants.
    const TextBuffer buffer(
        "* header\nstart:\n        move.l d0,d1\nloop    dbra d0,loop\n        rts\n.inner  nop\n1$      nop\nCOUNT   "
        "equ 4\n"
        "SIZE    rs.w 1\nPrint   macro\n        macro Other\n        rem\nhidden:\n        erem\nafter:  ; comment\n"
        "        start\n");
    EXPECT_EQ(titles(asm68000::labels(buffer)),
              (Titles{"start@2/0", "loop@4/0", ".inner@6/1", "macro Print@10/0", "macro Other@11/0", "after@15/0"}));
    // An equals sign is a field of its own even without spaces around it, and an empty string
    // marks the end of the line.
    asm68000::Fields fields("  x=1  y");
    EXPECT_EQ(fields.next_field(), "x");
    EXPECT_EQ(fields.next_field(), "=");
    EXPECT_EQ(fields.next_field(), "1");
    EXPECT_EQ(fields.next_field(), "y");
    EXPECT_EQ(fields.next_field(), "");
}

TEST(COutline, DefinitionsNotPrototypes) {
    const TextBuffer buffer(
        "int proto(void);\nstatic char *\nname(int x) { return 0; }\n#ifdef X\nvoid inner(void)\n{\n}\n#endif\n");
    EXPECT_EQ(titles(c::functions(buffer)), (Titles{"name@3/0", "inner@5/0"}));
}

TEST(LanguageOutline, ModernLanguagesGiveTheirNameAsTheReason) {
    const TextBuffer buffer("echo hi\n");
    const auto answer = of_language(lang::modern::BASH, buffer);
    // The answer is a variant, so the alternative is asserted before std::get, which throws when
    // another one is held.
    ASSERT_TRUE(std::holds_alternative<std::string>(answer));
    EXPECT_EQ(std::get<std::string>(answer), "Bash");
    EXPECT_EQ(std::get<Outline>(of_language(lang::basic::LANGUAGE, buffer)).kind, OutlineKind::RemLines);
}

// The C outline against universal-ctags on real C files: the tree-sitter runtime's own sources (installed
// with the npm packages) and a sample. Old K&R-style definitions are left out: the C grammar does not
// read them as function definitions, while ctags does.
TEST(COutline, AgreesWithUniversalCtags) {
    std::vector<std::filesystem::path> files;
    const auto runtime =
        std::filesystem::path(TAMLORE_SOURCE_DIR) / "node_modules/tree-sitter/vendor/tree-sitter/lib/src";
    for (const char* name : {"query.c", "parser.c", "node.c", "tree_cursor.c", "subtree.c", "stack.c", "lexer.c",
                             "language.c", "get_changed_ranges.c"})
        files.push_back(runtime / name);
    files.push_back(std::filesystem::path(TAMLORE_TEST_DATA_DIR) / "syntax" / "sample.c");
    std::size_t compared = 0;
    for (const auto& file : files) {
        // The format makes ctags print name@line, the same text that is built from the outline
        // items below.
        auto out =
            core::process::run({.program = "ctags",
                                .args = {"-x", "--c-kinds=f", "--language-force=C", "--_xformat=%N@%n", file.string()},
                                .timeout = 30s});
        ASSERT_TRUE(out.has_value()) << "universal-ctags is listed in text/packages.txt";
        ASSERT_TRUE(out->success()) << out->err;
        // Multisets ignore the order of the two listings but still count duplicates, such as a
        // name printed twice for one line.
        std::multiset<std::string> expected;
        std::istringstream lines(out->out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                expected.insert(line);
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        std::multiset<std::string> actual;
        for (const auto& item : c::functions(TextBuffer(content.str())))
            actual.insert(item.title + "@" + std::to_string(item.line));
        EXPECT_EQ(actual, expected) << file;
        ++compared;
    }
    EXPECT_EQ(compared, files.size());
}

} // namespace
} // namespace text::outline
