/*
 * Pins the exact wording of comparison errors and refusals, so changing a message means changing
 * the string expected here. Error values are built by hand and rendered without running git. The
 * display form is a sentence for a person, with commit ids cut short and undecodable bytes
 * replaced, while the debug form gives the struct name and its fields with ids whole and bytes
 * escaped. The closing test covers how commit ids are parsed and shortened.
 */
#include <editor/comparison/compare_error.hpp>
#include <editor/comparison/records.hpp>
#include <editor/comparison/scan_records.hpp>

#include <gtest/gtest.h>

namespace {

using namespace editor::comparison;
namespace e = editor::comparison::compare_error;
using editor::fs_agent::WirePath;

// The digit sits in tenth place, right after nine equal letters, so a short form cut one character
// too long would show it: "aaaaaaaaa1" instead of "aaaaaaaaa".
const CommitId a{"aaaaaaaaa1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
const CommitId b{"bbbbbbbbb2bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
const CommitId c{"ccccccccc3cccccccccccccccccccccccccccccc"};

TEST(CompareErrorText, DisplayForms) {
    // Optional fields change the sentence instead of printing a placeholder: status 128 gives
    // "failed (exit 128)", no status gives "was terminated", and an Io error without a path drops
    // the path. The lone byte \xff comes out as EF BF BD, the UTF-8 replacement character.
    const std::pair<CompareError, const char*> cases[] = {
        {e::GitUnavailable{"No such file or directory (os error 2)"},
         "`git` could not be run: No such file or directory (os error 2)"},
        {e::GitFailed{"merge-base", 128, "m"}, "git merge-base failed (exit 128): m"},
        {e::GitFailed{"merge-base", std::nullopt, "m"}, "git merge-base was terminated: m"},
        {e::GitOutputUnreadable{"diff --raw", "record without a path"},
         "git diff --raw produced unreadable output: record without a path"},
        {e::PathNotRepresentable{"ls-files", "abc"},
         "git ls-files named a path this platform cannot represent (3 bytes)"},
        {e::NotARepository{WirePath{"/x\xff"}}, "/x\xEF\xBF\xBD is not inside a git repository"},
        {e::BareRepository{WirePath{"/b"}}, "/b is a bare repository and has no working tree to compare"},
        {e::ReferenceRejected{"-x", "why"}, "cannot use `-x` as a revision: why"},
        {e::ReferenceUnknown{"nope"}, "no revision named `nope` in this repository"},
        {e::ReferenceAmbiguous{"m", {"a", "b", "c"}}, "`m` is ambiguous: it names a and b and c"},
        {e::ReferenceNotACommit{"t", "tree"}, "`t` is a tree, not a commit"},
        {e::HeadUnborn{WirePath{"/r"}}, "/r has no commits yet, so there is no common ancestor to compare from"},
        {e::NoMergeBase{a, CommitId{"abc"}}, "aaaaaaaaa and HEAD (abc) share no common ancestor"},
        {e::MultipleMergeBases{a, b, {a, b, c}},
         "several equally close common ancestors: aaaaaaaaa, bbbbbbbbb, ccccccccc"},
        {e::BaselineCommitGone{c}, "the compared commit ccccccccc is no longer in this repository"},
        {e::Io{"git diff", std::nullopt, "broken pipe"}, "git diff: broken pipe"},
        {e::Io{"canonicalize", WirePath{"/p"}, "gone"}, "canonicalize /p: gone"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(display(error), text);
    }
}

TEST(CompareErrorText, DebugForms) {
    EXPECT_EQ(debug(e::ReferenceUnknown{"feat\"x"}), "ReferenceUnknown { reference: \"feat\\\"x\" }");
    EXPECT_EQ(debug(e::GitFailed{"rev-parse", std::nullopt, "m"}),
              "GitFailed { operation: \"rev-parse\", status: None, message: \"m\" }");
    EXPECT_EQ(debug(e::GitFailed{"rev-parse", 1, "a\nb"}),
              "GitFailed { operation: \"rev-parse\", status: Some(1), message: \"a\\nb\" }");
    // The debug form keeps the odd byte recoverable as the text \xFF, where display loses it.
    EXPECT_EQ(debug(e::NotARepository{WirePath{"/x\xff"}}), "NotARepository { path: \"/x\\xFF\" }");
    EXPECT_EQ(debug(e::NoMergeBase{CommitId{"ab"}, CommitId{"cd"}}),
              "NoMergeBase { selected: CommitId(\"ab\"), head: CommitId(\"cd\") }");
    EXPECT_EQ(debug(e::ReferenceAmbiguous{"m", {"x", "y"}}),
              "ReferenceAmbiguous { reference: \"m\", matches: [\"x\", \"y\"] }");
    EXPECT_EQ(debug(e::Io{"op", std::nullopt, "m"}), "Io { operation: \"op\", path: None, message: \"m\" }");
}

TEST(CompareErrorText, RefusalTexts) {
    // 8388608 is 8 * 1024 * 1024, so this is the first size past the limit.
    EXPECT_EQ(scan::SideRefusal::too_large(8388609).display(),
              "8388609 bytes is past the 8388608-byte comparison limit");
    EXPECT_EQ(scan::SideRefusal::git("m").display(), "git: m");
    // Unlike git refusals, io and other pass their message through with no prefix.
    EXPECT_EQ(scan::SideRefusal::io("m").display(), "m");
    EXPECT_EQ(scan::SideRefusal::other("m").display(), "m");
    EXPECT_EQ(CandidateRefusal::not_a_repository().display(), "not inside a git repository");
    EXPECT_EQ(CandidateRefusal::bare().display(), "a bare repository has no working tree to compare");
    EXPECT_EQ(CandidateRefusal::git_refused("x").display(), "git refused: x");
    EXPECT_EQ(CandidateRefusal::failed("x").display(), "x");
}

TEST(CommitIdParse, AcceptsFullNamesOnly) {
    EXPECT_TRUE(CommitId::parse(std::string(40, 'a')));
    // Surrounding whitespace is dropped before the length counts, so an id can be parsed straight
    // from a line of git output. Both 40 and 64 hex digits pass, the SHA-1 and SHA-256 lengths.
    EXPECT_TRUE(CommitId::parse(" " + std::string(64, 'F') + "\n"));
    EXPECT_FALSE(CommitId::parse(std::string(39, 'a')));
    EXPECT_FALSE(CommitId::parse(std::string(40, 'g')));
    // Parsing keeps the case as given, so the text is not normalised to lowercase.
    EXPECT_EQ(CommitId::parse(std::string(40, 'A'))->text, std::string(40, 'A'));
    EXPECT_EQ(CommitId{"abc"}.short_form(), "abc");
}

} // namespace
