/*
 * Checks the words the dock shows: the status phrase of a build, the row text of a diagnostic and
 * the shortened output of a tool. Each helper is called directly with plain values and its result
 * compared, so no window is needed. The status cases compare the colour along with the text.
 */
#include <studio/app/workbench/dock_text.hpp>

#include <gtest/gtest.h>

namespace studio::view::dock {
namespace {

using build::BuildStatus;
using build::Diagnostic;
using build::Severity;

// The column is left empty; a test that needs one sets it afterwards.
Diagnostic at(std::string file, std::uint64_t line, Severity severity = Severity::Error) {
    return Diagnostic{line, std::nullopt, "bad", std::filesystem::path(file), "acme", severity};
}

TEST(DockStatus, BuildPhraseByStateWithRunSuffix) {
    const std::vector<Diagnostic> diagnostics = {at("/p/main.asm", 3), at("/p/a.asm", 4),
                                                 at("/p/b.asm", 5, Severity::Warning)};
    const std::vector<build::Artifact> artifacts = {{"/p/build/main.prg", "c64-prg"}};
    // The first flag is deploying and the second running. With both set, as in the {true, true}
    // case below, only deploying is shown.
    const RunActivity none{};
    EXPECT_EQ(build_status(std::nullopt, false, BuildStatus::Idle, 0, {}, {}, none),
              (Status{"no project", StatusColor::Muted}));
    EXPECT_EQ(build_status(std::nullopt, true, BuildStatus::Idle, 0, {}, {}, {false, true}),
              (Status{"no build yet · ▶ running", StatusColor::Muted}));
    EXPECT_EQ(build_status(std::nullopt, true, BuildStatus::Running, 2, {}, {}, none),
              (Status{"● building gen 2…", StatusColor::Muted}));
    // Three diagnostics go in but the phrase counts two: the warning is left out.
    EXPECT_EQ(build_status(std::nullopt, true, BuildStatus::Failed, 2, diagnostics, {}, none),
              (Status{"× gen 2 · 2 error(s)", StatusColor::Danger}));
    EXPECT_EQ(build_status(std::nullopt, true, BuildStatus::Succeeded, 2, {}, artifacts, {true, true}),
              (Status{"√ gen 2 · main.prg · ↑ deploying", StatusColor::Ok}));
    EXPECT_EQ(build_status(std::nullopt, true, BuildStatus::Succeeded, 3, {}, {}, none),
              (Status{"√ gen 3 · ", StatusColor::Ok}));
    // A notice takes the place of the whole build phrase and brings its own colour, even over a
    // failed build.
    EXPECT_EQ(build_status(build::Notice{"saved", build::Tone::Attention}, true, BuildStatus::Failed, 2, diagnostics,
                           {}, none),
              (Status{"saved", StatusColor::Attention}));
}

TEST(DockStatus, DiagnosticRowsNameFileLineAndColumnOrTheirSource) {
    Diagnostic with_column = at("/p/src/main.asm", 12);
    with_column.column = 7;
    EXPECT_EQ(diagnostic_text(with_column), "main.asm:12:7 error: bad");
    // A diagnostic with a line but no column is shown at column 1.
    EXPECT_EQ(diagnostic_text(at("/p/main.asm", 12, Severity::Warning)), "main.asm:12:1 warning: bad");
    // Without a line the file is not named, though its path is still set; the source in brackets
    // takes its place.
    Diagnostic no_line = at("/p/main.asm", 1);
    no_line.line.reset();
    EXPECT_EQ(diagnostic_text(no_line), "[acme] error: bad");
    EXPECT_EQ(diagnostic_text(build::plain_error("no entry")), "[studio] error: no entry");
    // A line break in a file name becomes a space, which keeps the row on one line.
    EXPECT_EQ(diagnostic_text(at("/p/two\nlines.asm", 2)), "two lines.asm:2:1 error: bad");
}

TEST(DockOutput, OnlyTheLastLinesOfARunawayToolAreShown) {
    EXPECT_EQ(output_tail(" \n\t").text, "");
    EXPECT_EQ(output_tail("a\nb\n\n").text, "a\nb");
    EXPECT_FALSE(output_tail("a\nb\n").cut);

    std::string many;
    for (int i = 0; i < 5000; ++i) {
        many += "line " + std::to_string(i) + "\n";
    }
    OutputTail tail = output_tail(many);
    EXPECT_TRUE(tail.text.starts_with("line 3000\n"));
    EXPECT_TRUE(tail.text.ends_with("line 4999"));
    ASSERT_TRUE(tail.cut);
    EXPECT_EQ(*tail.cut, "… 3000 earlier line(s) not shown; showing the last 2000");

    // Ten mebibytes without a line break: the line limit cannot shorten this, so the byte limit
    // must.
    const std::string one_line(10 * 1024 * 1024, 'x');
    tail = output_tail(one_line);
    EXPECT_EQ(tail.text.size(), shown_output_bytes);
    ASSERT_TRUE(tail.cut);
}

} // namespace
} // namespace studio::view::dock
