// The search engine over real folders: its hits beside ripgrep's on a corpus with every kind of entry the
// walk must pass over, the order of the walk, the limits, and the declaration patterns.

#include "project/child_process.hpp"
#include "project/temp_folder.hpp"

#include <studio/services/search.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>

namespace studio::services::search {
namespace {

using project::testing::run_program;
using project::testing::TempFolder;
namespace fs = std::filesystem;

using HitSet = std::set<std::pair<std::string, std::size_t>>;

// Reduces hits to path and line, because that is all rg's output is compared on. Several hits on
// one line collapse into one entry, and the order of the walk is dropped.
HitSet hit_set(const Results& results) {
    HitSet out;
    for (const Hit& hit : results.hits)
        out.insert({results.relative_path(hit), hit.line});
    return out;
}

// "path:line:text" lines of rg, run in the folder, as (path, line) pairs.
HitSet ripgrep(const fs::path& folder, std::vector<std::string> flags, const std::string& query) {
    // The flags bring rg to the engine's rules: links are followed, ignore files have no say, and
    // files over 4 MiB are passed over. Hidden entries are left out by rg's own default. The
    // trailing slash in the globs limits them to folders, so the plain file src/build is still
    // searched.
    std::vector<std::string> argv{"rg",
                                  "-L",
                                  "-n",
                                  "--no-ignore",
                                  "--max-filesize",
                                  "4M",
                                  "--no-messages",
                                  "--no-heading",
                                  "--with-filename",
                                  "--no-config",
                                  "-g",
                                  "!build/",
                                  "-g",
                                  "!node_modules/",
                                  "-g",
                                  "!target/"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    // With -e the query is taken as the pattern even if it starts with a dash.
    argv.push_back("-e");
    argv.push_back(query);
    // Naming the folder keeps rg from reading standard input instead, and makes its paths start
    // with "./", which is stripped below.
    argv.push_back(".");
    setenv("LC_ALL", "C", 1);
    auto finished = run_program(argv, folder.string());
    // 2 says rg met an error on the way (the link loop) and went on.
    EXPECT_TRUE(finished.status >= 0 && finished.status <= 2) << finished.output;
    HitSet out;
    std::istringstream lines(finished.output);
    for (std::string line; std::getline(lines, line);) {
        // For "./src/util.c:3:needle" the colons are at 12 and 14, which gives the number "3" and,
        // once stripped, the path "src/util.c". This relies on the corpus having no colon in a
        // file name.
        auto first = line.find(':');
        auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string number = line.substr(first + 1, second - first - 1);
        if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
            continue; // rg's note about a binary file
        std::string path = line.substr(0, first);
        if (path.starts_with("./"))
            path = path.substr(2);
        out.insert({path, std::stoul(number)});
    }
    return out;
}

// A tree that both the engine and rg search, so that their hits can be compared. Each entry stands
// for one rule of the walk or of matching; a new entry needs no expected value as long as both
// sides treat it alike.
class SearchCorpus : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.write("main.asm", "; needle here\nlda #1 ; NEEDLE upper\nneedles plural\n  needle5 twice needle\n");
        // The underscore is a word character, so needle_count is no whole-word match.
        root_.write("src/util.c", "int needle_count;\n/* a needle */\nneedle\n");
        // The three e's match "ne+dle[0-9]" but not the literal "needle".
        root_.write("src/deep/more.txt", "nothing\nneeedle3 regex\n");
        root_.write(".hidden/secret.txt", "needle hidden\n");
        root_.write(".dotfile", "needle dotfile\n");
        root_.write("build/out.txt", "needle built\n");
        root_.write("node_modules/pkg/index.js", "needle module\n");
        root_.write("target/debug.txt", "needle target\n");
        root_.write("src/build", "needle in a file named build\n");
        // The length is given because the text starts with a NUL: without it the string would end
        // there and the file would be empty. 18 is the NUL, 16 characters and the newline.
        root_.write("nul.bin", std::string("\0needle after nul\n", 18));
        // Neither line is valid UTF-8, yet both must be searched and counted as lines.
        root_.write("latin1.txt", "caf\xe9 needle\n\xff needle again\n");
        root_.write("crlf.txt", "one\r\nneedle two\r\n");
        // The newline and the six letters of "needle" make up the 7 bytes taken off here, so
        // exact.txt ends right at the limit. The second newline takes over.txt past it.
        std::string big(MAX_FILE_BYTES - 7, 'x');
        root_.write("exact.txt", big + "\nneedle");  // exactly 4 MiB
        root_.write("over.txt", big + "\nneedle\n"); // one byte over
        // The target is relative to the link's own folder, so loop leads back to src, and a walk
        // that followed it blindly would never end.
        fs::create_directory_symlink("..", root_ / "src/deep/loop");
        // Opening a pipe for reading blocks until something writes to it, so a walk that opened
        // this entry would hang the test.
        ASSERT_EQ(::mkfifo((root_ / "src/pipe").c_str(), 0600), 0);
    }

    std::vector<SearchRoot> project_root() const { return {{root_.path(), RootKind::Project}}; }

    TempFolder root_;
};

TEST_F(SearchCorpus, HitsEqualRipgrepForEveryKindOfQuery) {
    struct Case {
        std::string query;
        SearchOptions options;
        std::vector<std::string> rg_flags;
    };
    // Each row states the same query twice, as engine options and as rg flags: -s and -i set the
    // case rule, -F makes the query literal and -w asks for whole words. The last row leaves out
    // -F because its query is a regular expression.
    const std::vector<Case> cases{
        {"needle", {.match_case = true}, {"-s", "-F"}},
        {"NEEDLE", {}, {"-i", "-F"}},
        {"needle", {.match_case = true, .whole_word = true}, {"-s", "-F", "-w"}},
        {"ne+dle[0-9]", {.match_case = true, .regex = true}, {"-s"}},
    };
    for (const Case& c : cases) {
        auto results = run(project_root(), c.query, c.options);
        ASSERT_TRUE(results.has_value()) << results.error();
        EXPECT_EQ(hit_set(*results), ripgrep(root_.path(), c.rg_flags, c.query)) << c.query;
        EXPECT_FALSE(results->truncated);
    }
    // The corpus really holds what the walk must pass over.
    auto results = run(project_root(), "needle", {.match_case = true});
    // Equal sets alone would not show a file that both sides miss, so some entries are checked by
    // name as well.
    const HitSet hits = hit_set(*results);
    EXPECT_TRUE(hits.contains({"exact.txt", 2}));
    EXPECT_TRUE(hits.contains({"latin1.txt", 2}));
    EXPECT_TRUE(hits.contains({"src/build", 1}));
    // The prefix "build/" covers the folder at the top only, so the hit in the file src/build does
    // not trip this check.
    for (const auto& [path, line] : hits) {
        EXPECT_FALSE(path.starts_with("build/") || path.starts_with(".") || path == "over.txt" || path == "nul.bin")
            << path;
    }
}

// A folder's own files come before its subfolders, and each subfolder is finished before the next
// begins: b.txt and a.txt, then all of x with x/sub, then y.
TEST(SearchEngine, WalksFilesDescendingThenFoldersAscending) {
    TempFolder root;
    for (const char* name : {"a.txt", "b.txt", "x/one.txt", "y/two.txt", "x/sub/three.txt"})
        root.write(name, "hit\n");
    auto results = run({{root.path(), RootKind::Project}}, "hit", {});
    ASSERT_TRUE(results.has_value());
    std::vector<std::string> order;
    for (const Hit& hit : results->hits)
        order.push_back(results->relative_path(hit));
    EXPECT_EQ(order, (std::vector<std::string>{"b.txt", "a.txt", "x/one.txt", "x/sub/three.txt", "y/two.txt"}));
    EXPECT_EQ(results->files_searched, 5u);
}

// f.txt can be reached three ways: as f.txt from the first root, and as a/f.txt and z/f.txt from
// the second. Only the first counts, so the order of the roots decides which path is shown.
TEST(SearchEngine, AFileReachedTwiceIsReportedOnceUnderTheFirstWay) {
    TempFolder root;
    root.write("a/f.txt", "hit\n");
    fs::create_directory_symlink(root / "a", root / "z");
    root.write("attached/g.txt", "hit\n");
    // The project folder is also reached through an attached folder that holds it.
    auto results = run({{root / "a", RootKind::Project}, {root.path(), RootKind::Attached}}, "hit", {});
    ASSERT_TRUE(results.has_value());
    std::vector<std::pair<std::size_t, std::string>> hits;
    for (const Hit& hit : results->hits)
        hits.emplace_back(hit.root, results->relative_path(hit));
    EXPECT_EQ(hits, (std::vector<std::pair<std::size_t, std::string>>{{0, "f.txt"}, {1, "attached/g.txt"}}));
}

TEST(SearchEngine, ColumnsCountCharactersAndLinesAreTrimmed) {
    TempFolder root;
    root.write("f.txt", "\xc3\xa9 = 1\n\t  spaced = out  \n");
    auto results = run({{root.path(), RootKind::Project}}, "=", {.match_case = true});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->hits.size(), 2u);
    // The accented letter is two bytes but one character, so "=" is in column 3, not 4; columns
    // start at 1.
    EXPECT_EQ(results->hits[0].column, 3u);
    EXPECT_EQ(results->hits[0].line, 1u);
    EXPECT_EQ(results->hits[1].text, "spaced = out");
    // The column refers to the untrimmed line: the tab and two spaces take columns 1 to 3,
    // "spaced" 4 to 9 and a space 10. It is therefore no index into the trimmed text.
    EXPECT_EQ(results->hits[1].column, 11u);
}

TEST(SearchEngine, EmptyQueryEmptyMatchesAndBadPatterns) {
    TempFolder root;
    root.write("f.txt", "line\n\nmore\n");
    const std::vector<SearchRoot> roots{{root.path(), RootKind::Project}};
    // An empty query is a success with no file read, and the roots are still handed back.
    auto empty = run(roots, "", {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->files_searched, 0u);
    EXPECT_EQ(empty->roots, roots);
    // "^" matches every line with zero width. Such matches give no hits, though the file counts as
    // searched.
    auto anchors = run(roots, "^", {.regex = true});
    ASSERT_TRUE(anchors.has_value());
    EXPECT_TRUE(anchors->hits.empty());
    EXPECT_EQ(anchors->files_searched, 1u);
    // A pattern that does not compile comes back as an error, not as an empty result.
    auto broken = run(roots, "(unclosed", {.regex = true});
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), "missing closing parenthesis");
}

// Exactly HIT_LIMIT hits are a complete result; only one more marks it truncated. Files are walked
// in descending order, so b.txt uses up the limit first, and a.txt is reached only if the search
// was not cut short.
TEST(SearchEngine, TheHitAfterTheLimitTruncates) {
    for (std::size_t count : {HIT_LIMIT, HIT_LIMIT + 1}) {
        TempFolder root;
        std::string lines;
        for (std::size_t i = 0; i < count; ++i)
            lines += "hit\n";
        root.write("b.txt", lines);
        root.write("a.txt", "never read when truncated\n");
        auto results = run({{root.path(), RootKind::Project}}, "hit", {});
        ASSERT_TRUE(results.has_value());
        EXPECT_EQ(results->hits.size(), HIT_LIMIT);
        EXPECT_EQ(results->truncated, count > HIT_LIMIT);
        EXPECT_EQ(results->files_searched, count > HIT_LIMIT ? 1u : 2u);
    }
}

// The nested repeats can split the run of a's in a vast number of ways, and the "!" makes each of
// them fail at "$". The search has to give up on that line without failing as a whole. As b.txt is
// walked first, the hit in a.txt shows that the walk went on.
TEST(SearchEngine, ARunawayPatternOnALongLineEndsAndTheRestIsSearched) {
    TempFolder root;
    root.write("b.txt", std::string(50000, 'a') + "!\n");
    root.write("a.txt", "aaa\n");
    auto results = run({{root.path(), RootKind::Project}}, "(a+)+$", {.regex = true});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->hits.size(), 1u);
    EXPECT_EQ(results->relative_path(results->hits[0]), "a.txt");
}

TEST(SearchEngine, TheTimeLimitAndAnAbandonedSearchStopTheWalk) {
    TempFolder root;
    root.write("f.txt", "hit\n");
    // With no time at all the search stops before the first file and still returns a result,
    // marked as timed out.
    auto late = run({{root.path(), RootKind::Project}}, "hit", {}, Limits{.time = std::chrono::seconds(0)});
    ASSERT_TRUE(late.has_value());
    EXPECT_TRUE(late->timed_out);
    EXPECT_EQ(late->files_searched, 0u);
    // The search gets only a pointer to the flag, so the flag has to outlive the call. An
    // abandoned search is not reported as timed out, which keeps the two endings apart.
    std::atomic<bool> abandoned{true};
    auto dropped = run({{root.path(), RootKind::Project}}, "hit", {}, Limits{.abandoned = &abandoned});
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->files_searched, 0u);
    EXPECT_FALSE(dropped->timed_out);
}

// The rule about hidden names applies to what is found below a root, not to the root itself, which
// was named explicitly.
TEST(SearchEngine, AHiddenRootIsWalkedButNotItsHiddenEntries) {
    TempFolder home;
    home.write(".project/f.txt", "hit\n");
    home.write(".project/.inner/g.txt", "hit\n");
    auto results = run({{home / ".project", RootKind::Attached}}, "hit", {});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->hits.size(), 1u);
    EXPECT_EQ(results->relative_path(results->hits[0]), "f.txt");
    EXPECT_EQ(results->roots[0].name(), ".project");
}

TEST(DefinitionQuery, PatternsByLanguage) {
    auto bad_name = definition_query("c", "x-y");
    ASSERT_FALSE(bad_name.has_value());
    EXPECT_EQ(bad_name.error(), "go to definition needs a name, and \"x-y\" is not one");
    EXPECT_EQ(definition_query("c", "").error(), "go to definition needs a name, and \"\" is not one");
    auto python = definition_query("python", "main");
    ASSERT_FALSE(python.has_value());
    EXPECT_EQ(python.error(), "go to definition does not know how python declares a name");

    auto line = definition_query("basic", "100");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->pattern, "^[ \\t]*100\\b");
    EXPECT_FALSE(line->options.match_case);
    EXPECT_TRUE(line->options.regex);

    // Labels are matched with their case, while the (?i:) group lets the keywords be written
    // either way. The optional [.@!] lets a name without its prefix find the prefixed label.
    auto label = definition_query("6502-acme-assembly", "loop");
    ASSERT_TRUE(label.has_value());
    EXPECT_TRUE(label->options.match_case);
    EXPECT_TRUE(label->pattern.starts_with("^[.@!]?loop\\b|^[ \\t]*[.@!]?loop:|"));
    EXPECT_TRUE(label->pattern.ends_with("|^[ \\t]*(?i:structure|macro)[ \\t]+loop\\b"));

    // A brace or the end of the line must follow the name, so a use such as "struct point *p" is
    // not taken for the declaration.
    auto c = definition_query("c", "point");
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(
        c->pattern.starts_with("^[ \\t]*(?:typedef[ \\t]+)?(?:struct|union|enum)[ \\t]+point[ \\t]*(?:\\{|$)|"));
}

TEST(DefinitionQuery, FindsDeclarationsInRealFiles) {
    TempFolder root;
    root.write("main.c", "struct point {\n  int x;\n};\nint point_count;\nstatic int area(struct point *p)\n{\n}\n"
                         "#define LIMIT 4\ntypedef int (*handler)(void);\n");
    root.write("main.asm", "loop:\n  jmp loop\n.loop2 lda #0\n  !macro wait n {\nvalue = 3\n");
    // The names are lower case here, while the cases ask for "I" and "SQ" to show that case does
    // not matter.
    root.write("prog.bas", "10 for i = 1 to 3\n20 a$=\"x\"\n30 def fn sq(x)=x*x\n");
    struct Case {
        std::string language, name;
        std::vector<std::size_t> lines;
        std::string file;
    };
    const std::vector<Case> cases{
        {"c", "point", {1}, "main.c"},
        {"c", "area", {5}, "main.c"},
        {"c", "LIMIT", {8}, "main.c"},
        {"c", "handler", {9}, "main.c"},
        {"6502-acme-assembly", "loop", {1}, "main.asm"},
        {"6502-acme-assembly", "wait", {4}, "main.asm"},
        {"6502-acme-assembly", "value", {5}, "main.asm"},
        {"basic", "I", {1}, "prog.bas"},
        {"basic", "a", {2}, "prog.bas"},
        {"basic", "SQ", {3}, "prog.bas"},
        {"basic", "20", {2}, "prog.bas"},
    };
    for (const Case& c : cases) {
        auto query = definition_query(c.language, c.name);
        ASSERT_TRUE(query.has_value()) << query.error();
        auto results = run({{root.path(), RootKind::Project}}, query->pattern, query->options);
        ASSERT_TRUE(results.has_value()) << results.error();
        std::vector<std::size_t> lines;
        // The search covers all three files whatever the language, so hits in the other files are
        // left out. Neighbouring hits on one line count once.
        for (const Hit& hit : results->hits)
            if (results->relative_path(hit) == c.file && (lines.empty() || lines.back() != hit.line))
                lines.push_back(hit.line);
        EXPECT_EQ(lines, c.lines) << c.language << " " << c.name;
    }
}

} // namespace
} // namespace studio::services::search
