/*
 * Pins down what the toolchain adapters promise: lookup by id, factory command lines, the number
 * of settings and placeholders, and the diagnostics read from a tool's output. The shared helpers
 * for stems, numbers and lines are tested on their own first, since parsing leans on the same
 * rules for numbers and line ends. The parser tests are a table: each Parse row gives an adapter,
 * a piece of output and the diagnostics expected, and one test body runs every row. They work on
 * literal text, so no tool is started for them.
 */
#include "support.hpp"

#include <studio/build/toolchain.hpp>
#include <studio/build/toolchains.hpp>

#include <gtest/gtest.h>

namespace studio::build {
namespace {

using testing::make_context;
using testing::settings_from;
using testing::TempFolder;

TEST(Toolchains, AreFoundByTheirExactId) {
    std::vector<std::string_view> ids;
    for (const auto* adapter : toolchains())
        ids.push_back(adapter->id());
    // The order is part of the check, so a new toolchain must be entered at its place in the list.
    EXPECT_EQ(ids, (std::vector<std::string_view>{"kickassembler", "petcat", "acme", "vasm", "vbcc"}));
    ASSERT_NE(toolchain("vbcc"), nullptr);
    EXPECT_EQ(toolchain("vbcc")->id(), "vbcc");
    for (const auto* missing : {"VBCC", " vbcc", "vbcc ", "", "cc65"})
        EXPECT_EQ(toolchain(missing), nullptr) << missing;
}

TEST(Toolchains, KnowTheirTemplatesAndSettings) {
    EXPECT_EQ(toolchain("kickassembler")->command_template(), "{java} -jar {jar} {entry} -o {output} {defines}");
    EXPECT_EQ(toolchain("acme")->command_template(), "{program} -f cbm -o {output} {includes} {defines} {entry}");
    EXPECT_EQ(toolchain("vasm")->command_template(),
              "{program} -quiet -Fhunkexe -o {output} {includes} {defines} {entry}");
    EXPECT_EQ(toolchain("vbcc")->command_template(),
              "{program} +{config} -o {output} {includes} {ndk} {defines} {entry} {libs}");
    EXPECT_EQ(toolchain("petcat")->command_template(), "{program} {version} -o {output} -- {entry}");
    // These are not the counts of names in the templates above: acme's line uses five different
    // names, yet its adapter lists four placeholders.
    const std::pair<std::string_view, std::size_t> counts[] = {
        {"kickassembler", 4}, {"acme", 4}, {"vasm", 4}, {"vbcc", 8}, {"petcat", 3}};
    for (const auto& [id, placeholders] : counts)
        EXPECT_EQ(toolchain(id)->placeholders().size(), placeholders) << id;
    const std::pair<std::string_view, std::size_t> settings[] = {
        {"kickassembler", 3}, {"acme", 2}, {"vasm", 2}, {"vbcc", 5}, {"petcat", 1}};
    for (const auto& [id, count] : settings)
        EXPECT_EQ(toolchain(id)->settings_schema().size(), count) << id;
}

TEST(Toolchains, OutputStemsComeFromTheEntry) {
    // Only the last extension goes, so "demo.tar.gz" keeps "demo.tar", and a leading dot does not
    // start an extension. A trailing slash is ignored. An entry that names no file, such as "" or
    // "a/..", falls back to "out".
    const std::pair<std::string_view, std::string_view> cases[] = {{"src/game/main.asm", "main"},
                                                                   {"demo.tar.gz", "demo.tar"},
                                                                   {"", "out"},
                                                                   {"a/..", "out"},
                                                                   {"plain", "plain"},
                                                                   {".hidden", ".hidden"},
                                                                   {"dir/", "dir"},
                                                                   {"x.", "x"}};
    for (const auto& [entry, stem] : cases)
        EXPECT_EQ(output_stem(std::string(entry)), stem) << entry;
}

TEST(Toolchains, NumbersReadLikeTheToolsPrintThem) {
    // Outer blanks and a single plus sign are accepted.
    EXPECT_EQ(read_number(" +42 "), 42u);
    // This is 2^64 - 1, the largest value that fits. The list below holds the number one higher,
    // which must give nullopt and not wrap round to 0.
    EXPECT_EQ(read_number("18446744073709551615"), 18446744073709551615u);
    for (const auto* bad : {"-1", "1e3", "", "+", "++1", "18446744073709551616", "4x", "0x10"})
        EXPECT_EQ(read_number(bad), std::nullopt) << bad;
}

TEST(Toolchains, OutputLinesIgnoreCarriageReturnsAndTheFinalBreak) {
    // Each line loses its trailing blanks, the no-break space after "c" included. The blank line
    // in the middle stays as an empty entry, while the final break adds none.
    EXPECT_EQ(output_lines("a\r\nb \t\r\n\r\nc\u00A0\n"), (std::vector<std::string_view>{"a", "b", "", "c"}));
    EXPECT_EQ(output_lines("only"), (std::vector<std::string_view>{"only"}));
    EXPECT_TRUE(output_lines("").empty());
    const std::string lf = "Error - File a.asm, line 3 (Zone x): boom\nWarning - File b.asm, line 4 (Zone y): w\n";
    std::string crlf;
    for (const char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(toolchain("acme")->parse_diagnostics(crlf), toolchain("acme")->parse_diagnostics(lf));
    // Two empty lists would also be equal, so the count proves that both lines were really parsed.
    EXPECT_EQ(toolchain("acme")->parse_diagnostics(crlf).size(), 2u);
}

TEST(Toolchains, TheTargetCommandLineReplacesTheFactoryLineWhenNotBlank) {
    TempFolder folder;
    auto target = testing::acme_target();
    // A command of nothing but blanks and tabs counts as not set, so the factory line is used.
    target.command = " \t ";
    EXPECT_EQ(command_line(*toolchain("acme"), make_context(folder.path(), target)),
              "{program} -f cbm -o {output} {includes} {defines} {entry}");
    // Outer blanks are cut, then the plan splits the line: the first word becomes the program, and
    // {entry} becomes the entry's path under the project root.
    target.command = "  my-acme {entry}  ";
    EXPECT_EQ(command_line(*toolchain("acme"), make_context(folder.path(), target)), "my-acme {entry}");
    const auto plan = toolchain("acme")->plan(make_context(folder.path(), target));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->program, "my-acme");
    EXPECT_EQ(plan->args, std::vector<std::string>{(folder / "main.asm").string()});
    EXPECT_EQ(plan->cwd, folder.path().string());
    EXPECT_TRUE(plan->env.empty());
    EXPECT_TRUE(toolchain("acme")->check(make_context(folder.path(), target)).empty());
    EXPECT_TRUE(toolchain("acme")->include_dirs(make_context(folder.path(), target)).empty());
}

// One row of the table. GoogleTest finds PrintTo through the type's namespace and uses it to show
// a failing row as adapter and output.
struct Parse {
    std::string_view adapter;
    std::string output;
    std::vector<Diagnostic> expected;
    friend void PrintTo(const Parse& p, std::ostream* os) { *os << p.adapter << ": " << p.output; }
};

class ParseDiagnostics : public ::testing::TestWithParam<Parse> {};

// Whole lists are compared, so a surplus, missing or reordered diagnostic fails as surely as a
// wrong field.
TEST_P(ParseDiagnostics, ReadsTheToolsLineShapes) {
    const auto& param = GetParam();
    EXPECT_EQ(toolchain(param.adapter)->parse_diagnostics(param.output), param.expected) << param.output;
}

// Takes the fields in the order the rows read best, with the position last and optional.
// Diagnostic itself starts with line and column, so the order is changed here.
Diagnostic at(std::string_view source, Severity severity, std::string message, std::optional<std::string> file = {},
              std::optional<std::uint64_t> line = {}, std::optional<std::uint64_t> column = {}) {
    return Diagnostic{
        line,   column,  std::move(message), file ? std::optional<std::filesystem::path>(*file) : std::nullopt,
        source, severity};
}

constexpr auto E = Severity::Error;
constexpr auto W = Severity::Warning;

// The position follows the message on a line of its own, and the first one wins: 3, 9 is kept and
// 4, 1 ignored. A position before any message is dropped, and an unreadable column discards file
// and line as well. Messages without text give no diagnostic. In the last row "+2" reads as 2, and
// the file name loses its outer blanks but keeps the inner one.
INSTANTIATE_TEST_SUITE_P(
    KickAssembler, ParseDiagnostics,
    ::testing::Values(
        Parse{"kickassembler",
              "Error: Unknown symbol 'x'\nat line 3, column 9 in /p/main.asm\nat line 4, column 1 in /p/other.asm\n",
              {at("kickassembler", E, "Unknown symbol 'x'", "/p/main.asm", 3, 9)}},
        Parse{"kickassembler", "at line 3, column 9 in a.asm\nWarning: careful\n", {at("kickassembler", W, "careful")}},
        Parse{"kickassembler", "Error: bad\nat line 3, column x in a.asm\n", {at("kickassembler", E, "bad")}},
        Parse{"kickassembler", "Error: \nError:\nWarning: \nparsing\n", {}},
        Parse{"kickassembler",
              "Error: a\nat line +2, column 1 in  spaced name.asm \n",
              {at("kickassembler", E, "a", "spaced name.asm", 2, 1)}}));

INSTANTIATE_TEST_SUITE_P(
    Acme, ParseDiagnostics,
    ::testing::Values(
        Parse{
            "acme", "Warning - File a, line 7.asm, line 12 (Zone z): hm\n", {at("acme", W, "hm", "a, line 7.asm", 12)}},
        Parse{"acme", "Serious error - Out of memory.\n", {at("acme", E, "Out of memory.")}},
        Parse{"acme", "Error - File a.asm, line x (Zone z): hm\n", {at("acme", E, "File a.asm, line x (Zone z): hm")}},
        Parse{"acme",
              "Error: Cannot open toplevel file \"m.asm\".\nError in CLI arguments: Could not parse 'F'.\n",
              {at("acme", E, "Cannot open toplevel file \"m.asm\"."), at("acme", E, "Could not parse 'F'.")}},
        Parse{"acme",
              "Error - File a.asm, line 99999999999999999999 (Zone z): big\nWarning\n",
              {at("acme", E, "File a.asm, line 99999999999999999999 (Zone z): big")}}));

// File and line stand or fall together: an unquoted name, a missing closing quote or "line two"
// leaves the message without a position. "error 7" has no message and is skipped, as is the quoted
// source line. A fatal warning is still a warning.
INSTANTIATE_TEST_SUITE_P(
    Vasm, ParseDiagnostics,
    ::testing::Values(Parse{"vasm",
                            "fatal error 2 in line 3 of \"src/main.s\": cannot open\n>   include x\n",
                            {at("vasm", E, "cannot open", "src/main.s", 3)}},
                      Parse{"vasm", "fatal warning 5 in line 1 of \"a.s\": w\n", {at("vasm", W, "w", "a.s", 1)}},
                      Parse{"vasm",
                            "error 7\nerror 8 in line 2 of a.s: unquoted\nwarning 9 in line two of \"a.s\": nan\n",
                            {at("vasm", E, "unquoted"), at("vasm", W, "nan")}},
                      Parse{"vasm", "error 8 in line 2 of \"a.s: open\n", {at("vasm", E, "open")}}));

// Unlike with vasm, an unreadable line number keeps the file, as "line five" shows. The colon
// after the error number is optional, but the number is not, so "error x: skipped" is dropped.
// Shell complaints about a program that cannot be found count as errors too, without the "sh: "
// prefix or the trailing comma.
INSTANTIATE_TEST_SUITE_P(
    Vbcc, ParseDiagnostics,
    ::testing::Values(
        Parse{"vbcc",
              "warning 153 in line 5 of \"test.c\": statement has no effect\n",
              {at("vbcc", W, "statement has no effect", "test.c", 5)}},
        Parse{"vbcc", "error 1 in line five of \"test.c\": odd\n", {at("vbcc", E, "odd", "test.c")}},
        Parse{"vbcc",
              "error 37: no such file\nsh: vlink: not found\nerror x: skipped\nWarning 3 x\n",
              {at("vbcc", E, "no such file"), at("vbcc", E, "vlink: not found"), at("vbcc", W, "x")}},
        Parse{"vbcc", "fatal error 2: gone\nFatal error 4 big\n", {at("vbcc", E, "gone"), at("vbcc", E, "big")}},
        Parse{"vbcc",
              "'vbccm68k' is not recognized as an internal or external command,\n",
              {at("vbcc", E, "'vbccm68k' is not recognized as an internal or external command")}}));

// The "petcat: " prefix is what marks an error, so "other" is ignored. The doubled blank before
// the path shrinks to one, and the trailing blank goes.
INSTANTIATE_TEST_SUITE_P(Petcat, ParseDiagnostics,
                         ::testing::Values(Parse{"petcat",
                                                 "petcat: Can't open file  /p/gone.bas \nother\n",
                                                 {at("petcat", E, "Can't open file /p/gone.bas")}}));

} // namespace
} // namespace studio::build
