/*
 * Checks how a command template turns into a program and its arguments, from two sides. A table of
 * lines goes through command::expand with an adapter of fixed words, and a row gives either the
 * words that must come out or the exact sentence of the error. Random lines then go through both
 * command::split_words and a real dash, and the two must agree on which lines are acceptable and
 * on the words they hold. That second part needs dash installed, because a dash that cannot run
 * looks the same as one that refused the line.
 */
#include "support.hpp"

#include <studio/build/command.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>
#include <random>

namespace studio::build {
namespace {

using testing::make_context;
using testing::TempFolder;

// The order shows in the error for an unknown name, which lists {two} {none} {one} and then the
// common {entry} {root} {build}.
constexpr Placeholder test_placeholders[] = {{"two", "two words"}, {"none", "no words"}, {"one", "one word"}};

// An adapter whose placeholders stand for fixed words, so the template rules show alone.
class FixedAdapter final : public ToolchainAdapter {
  public:
    std::string_view id() const override { return "fixed"; }
    std::expected<::run::ProcessPlan, PlanError> plan(const BuildContext& context) const override {
        return standard_plan(*this, context);
    }
    std::vector<Diagnostic> parse_diagnostics(std::string_view) const override { return {}; }
    std::vector<Artifact> artifacts(const BuildContext&) const override { return {}; }
    std::string_view command_template() const override { return "{one}"; }
    std::span<const Placeholder> placeholders() const override { return test_placeholders; }
    std::span<const SettingField> settings_schema() const override { return {}; }
    // Gives one of three answers: words, an error, or nullopt for a name it does not know. Nullopt
    // lets the common placeholders have their turn, which is how {entry} and {build} still work
    // with this adapter.
    Expansion expand(const BuildContext&, std::string_view name) const override {
        // The second word looks like a placeholder on purpose. It must come out as the literal
        // {one}, so expanded words are not expanded again, and "a b" must stay one word.
        if (name == "two")
            return words({"a b", "{one}"});
        // An empty list is not nullopt: the name is known and adds no word, so "tool {none} end"
        // becomes tool, end.
        if (name == "none")
            return words({});
        if (name == "one")
            return words({"x"});
        if (name == "broken")
            return expansion_error("the broken setting is wrong");
        // The name is also a common placeholder; the adapter's answer must win, so {root} gives
        // own-root and not the folder.
        if (name == "root")
            return words({"own-root"});
        return std::nullopt;
    }
};

// One row of the table. An empty error means the words are compared; otherwise expected is
// ignored. PrintTo makes gtest show the template line when it prints a parameter.
struct Case {
    std::string_view line;
    std::vector<std::string> expected; // program first
    std::string_view error;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.line; }
};

class CommandExpansion : public ::testing::TestWithParam<Case> {};

TEST_P(CommandExpansion, GivesTheWordsOrTheSentence) {
    TempFolder folder;
    auto target = testing::acme_target("src/main.asm");
    const auto context = make_context(folder.path(), target);
    const FixedAdapter adapter;
    const auto& param = GetParam();
    auto expected = param.expected;
    // The temporary folder is known only at run time, so a row writes these markers and they are
    // replaced here. A marker counts only when it is the whole word.
    for (auto& word : expected) {
        if (word == "ROOT")
            word = folder.path().string();
        if (word == "ENTRY")
            word = (folder.path() / "src/main.asm").string();
        if (word == "BUILD")
            word = (folder.path() / "build").string();
    }
    const auto expanded = command::expand(adapter, context, param.line);
    if (!param.error.empty()) {
        ASSERT_FALSE(expanded) << param.line;
        EXPECT_EQ(expanded.error().text, param.error);
        return;
    }
    ASSERT_TRUE(expanded) << expanded.error().text;
    std::vector<std::string> got{expanded->program};
    got.insert(got.end(), expanded->args.begin(), expanded->args.end());
    EXPECT_EQ(got, expected) << param.line;
}

// Only a placeholder of exactly one word may touch other text: {one}{one} gives xx, while
// {two}{one} is an error. Touching quoted pieces join, so 'a''b' is ab, and '' keeps an empty
// word. A backslash is an ordinary character: in a\"b\" the quotes still open and close, which
// leaves a\b\. No-break and em spaces separate words just as blanks and tabs do.
INSTANTIATE_TEST_SUITE_P(
    Templates, CommandExpansion,
    ::testing::Values(
        Case{"{two} -o {one}", {"a b", "{one}", "-o", "x"}, ""},
        Case{"tool pre{none}",
             {},
             "{none} expands to 0 words, so it cannot sit inside \"pre{none}\"; give it a word of its own"},
        Case{"tool {none} end", {"tool", "end"}, ""}, Case{"tool \"{two}\" '{none}'", {"tool", "a b", "{one}"}, ""},
        Case{"tool {one}{one}", {"tool", "xx"}, ""},
        Case{"tool {two}{one}",
             {},
             "{two} expands to 2 words, so it cannot sit inside \"{two}{one}\"; give it a word of its own"},
        Case{"tool {}",
             {},
             "the command line uses {}, which this toolchain does not know; it knows {two} {none} {one} {entry} {root} "
             "{build}"},
        Case{"tool {nope}",
             {},
             "the command line uses {nope}, which this toolchain does not know; it knows {two} {none} {one} {entry} "
             "{root} {build}"},
        Case{"tool {broken}", {}, "the broken setting is wrong"},
        Case{"tool 'a''b' \"it's\"", {"tool", "ab", "it's"}, ""}, Case{"a\"b c\"d", {"ab cd"}, ""},
        Case{"tool '' x", {"tool", "", "x"}, ""},
        Case{" \t\u00A0 ", {}, "the command line is empty: it must start with the program to run"},
        Case{"{none}", {}, "the command line is empty: it must start with the program to run"},
        Case{"tool 'open", {}, "the command line has an unterminated ' quote"},
        Case{"tool \"open", {}, "the command line has an unterminated \" quote"},
        Case{"tool\ta\u00A0b\u2003c", {"tool", "a", "b", "c"}, ""}, Case{"tool a\\\"b\\\"", {"tool", "a\\b\\"}, ""},
        Case{"tool pre{one", {}, "\"pre{one\" opens a {placeholder} it never closes"},
        Case{"tool 'a\\\"{x'", {}, "\"a\\\\\\\"{x\" opens a {placeholder} it never closes"},
        Case{"tool a}b {entry} {root} {build}", {"tool", "a}b", "ENTRY", "own-root", "BUILD"}, ""},
        Case{"tool --root={root}", {"tool", "--root=own-root"}, ""}));

// Runs dash on `set -f; set -- LINE` and gives the words it made, or none when dash refused the line.
std::optional<std::vector<std::string>> dash_words(const std::string& line) {
    core::process::Command command;
    command.program = "dash";
    // The line goes in unescaped so that dash does the splitting; set -f stops file name patterns,
    // and a NUL after each word keeps blanks and empty words intact. The text after the line has
    // an even number of each quote, so a quote left open in the line stays unbalanced and dash
    // fails.
    command.args = {"-c", "set -f; set -- " + line + "; for w in \"$@\"; do printf '%s\\0' \"$w\"; done"};
    command.env["LC_ALL"] = "C";
    command.timeout = std::chrono::seconds(10);
    auto ran = core::process::run(command);
    if (!ran || !ran->success())
        return std::nullopt;
    std::vector<std::string> words;
    std::size_t at = 0;
    // Each word ends in NUL, so a word followed by two NULs reads as that word and then an empty
    // one.
    while (at < ran->out.size()) {
        const auto end = ran->out.find('\0', at);
        words.push_back(ran->out.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

TEST(CommandSplitting, AgreesWithDashOnLettersSpacesTabsAndQuotes) {
    // A fixed seed and a plain remainder give the same 300 lines on every run and every standard
    // library.
    std::mt19937 random(7);
    constexpr std::string_view alphabet = "ab  \t\"'";
    for (int round = 0; round < 300; ++round) {
        // The leading w makes sure that the line holds at least one word, so the empty command is
        // left to the table above.
        std::string line = "w";
        const auto length = random() % 14;
        for (std::size_t i = 0; i < length; ++i)
            line += alphabet[random() % alphabet.size()];
        const auto ours = command::split_words(line);
        const auto dash = dash_words(line);
        ASSERT_EQ(ours.has_value(), dash.has_value()) << "template: [" << line << "]";
        if (ours) {
            EXPECT_EQ(*ours, *dash) << "template: [" << line << "]";
        }
    }
}

} // namespace
} // namespace studio::build
