/*
 * Checks the comparison logic behind the editor's view on hand-built values, without running git.
 * A Session starts from a baseline and hands out generation numbers for scans; apply_snapshot
 * answers whether a result was taken, and selection, caption and rows are then read from the
 * session. A Picker is filled with a reference listing and driven by keystrokes, while the refusal
 * and candidate functions are compared with exact texts. The order of calls within a test matters,
 * since a step starts from the selection or typed text the previous one left.
 */
#include <editor/comparison/flow/session.hpp>

#include <gtest/gtest.h>

namespace {

using namespace editor::compare;
using editor::comparison::CommitId;
using editor::comparison::ComparisonMode;
using editor::comparison::ReferenceKind;
namespace side = editor::comparison::scan::side;
namespace body = editor::comparison::scan::body;

// Two commits of one repeated digit each, so the nine digits shown in a caption tell which commit
// was printed.
const CommitId one{"1111111111111111111111111111111111111111"};
const CommitId two{"2222222222222222222222222222222222222222"};

// Direct mode puts the same commit in both commit fields. Common ancestor mode puts the second
// commit in the later one, which a caption names after "since".
Baseline baseline(std::string revision, ComparisonMode mode = ComparisonMode::Direct) {
    return Baseline{WirePath{"/r"},
                    std::move(revision),
                    std::nullopt,
                    one,
                    std::nullopt,
                    mode == ComparisonMode::Direct ? one : two,
                    mode};
}

ChangedFile file(std::string path, ChangeKind kind = ChangeKind::Modified) {
    ChangedFile f;
    f.path = WirePath{path};
    f.absolute = WirePath{"/r/" + path};
    f.kind = kind;
    return f;
}

editor::comparison::response::Scan snapshot(const Baseline& b, std::vector<ChangedFile> files) {
    return {b, std::move(files), {}, {}};
}

TEST(CompareSession, AcceptsOnlyTheLatestScanAndCarriesTheSelection) {
    Session s(baseline("main"));
    std::uint64_t first = s.next_generation();
    std::uint64_t second = s.next_generation();
    // Handing out the second number made the first one stale, so this result is refused although
    // its baseline fits.
    EXPECT_FALSE(s.apply_snapshot(snapshot(baseline("main"), {file("a")}), first));
    EXPECT_TRUE(s.apply_snapshot(snapshot(baseline("main"), {file("a"), file("b"), file("c")}), second));
    EXPECT_EQ(s.selected_path(), WirePath{"a"});
    // The number is still current, but the snapshot belongs to another revision and mode, so it
    // must not replace the list.
    EXPECT_FALSE(s.apply_snapshot(snapshot(baseline("x", ComparisonMode::SinceCommonAncestor), {}), second));

    s.select_path(WirePath{"b"});
    // Applying a number does not use it up. With b gone from row 1, the selection stays at row 1,
    // which is now c.
    EXPECT_TRUE(s.apply_snapshot(snapshot(baseline("main"), {file("a"), file("c")}), second));
    EXPECT_EQ(s.selected_path(), WirePath{"c"});
    // Row 1 no longer exists, so the selection falls back to the last row.
    EXPECT_TRUE(s.apply_snapshot(snapshot(baseline("main"), {file("a")}), second));
    EXPECT_EQ(s.selected_path(), WirePath{"a"});
    EXPECT_TRUE(s.apply_snapshot(snapshot(baseline("main"), {}), second));
    EXPECT_FALSE(s.selected_path());

    EXPECT_TRUE(s.apply_snapshot(snapshot(baseline("main"), {file("a"), file("b")}), second));
    EXPECT_FALSE(s.step(-1));
    // A step past the end stops at the last row. The answer tells whether the selection moved, so
    // one more step from there gives false.
    EXPECT_TRUE(s.step(5));
    EXPECT_EQ(s.selected()->path, WirePath{"b"});
    EXPECT_FALSE(s.step(1));
}

TEST(CompareSession, CaptionAndRows) {
    EXPECT_EQ(Session(baseline("refs/heads/main")).label(), "main (111111111) \u2194 now");
    EXPECT_EQ(Session(baseline("refs/heads/main", ComparisonMode::SinceCommonAncestor)).label(),
              "main (111111111) \u2194 now, since 222222222");
    EXPECT_EQ(Session(baseline("origin/x~3")).label(), "origin/x~3 (111111111) \u2194 now");

    Session s(baseline("main"));
    ChangedFile renamed = file("new.asm", ChangeKind::Renamed);
    renamed.previous = WirePath{"old.asm"};
    ChangedFile broken = file("b", ChangeKind::Unreadable);
    broken.unsaved_only = true;
    // A session that has not handed out a number yet accepts generation 0.
    ASSERT_TRUE(s.apply_snapshot(snapshot(baseline("main"), {renamed, broken}), 0));
    auto rows = s.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].display, "old.asm \u2192 new.asm");
    EXPECT_EQ(rows[0].kind, "renamed");
    EXPECT_TRUE(rows[1].unreadable);
    EXPECT_TRUE(rows[1].unsaved_only);
}

TEST(CompareSession, SideRefusals) {
    EXPECT_EQ(refusal(side::Content{false, body::Binary{12}}), "a binary file of 12 bytes");
    EXPECT_EQ(refusal(side::Content{false, body::Text{"x"}}), std::nullopt);
    EXPECT_EQ(refusal(side::Absent{}), std::nullopt);
    EXPECT_EQ(refusal(side::Symlink{WirePath{"t"}}), "a symbolic link to t");
    EXPECT_EQ(refusal(side::Submodule{one}), "a submodule at 111111111");
    EXPECT_EQ(refusal(side::Directory{}), "a directory");
    EXPECT_EQ(refusal(side::Special{editor::comparison::scan::SpecialKind::Fifo}), "fifo");
    EXPECT_EQ(refusal(side::Refused{editor::comparison::scan::SideRefusal::git("m")}), "git: m");
}

ReferenceListing listing() {
    ReferenceListing l;
    // The remote entry comes first here, so finding main ahead of origin/main shows the picker's
    // own ordering.
    l.references = {
        {"origin/main", "refs/remotes/origin/main", ReferenceKind::Remote, one, false, std::nullopt},
        {"feature", "refs/heads/feature", ReferenceKind::Local, one, false, std::nullopt},
        {"main", "refs/heads/main", ReferenceKind::Local, one, true, std::nullopt},
    };
    l.suggested = "main";
    return l;
}

TEST(RevisionPicker, MatchesLocalFirstAndChoosesWhatWasTyped) {
    Picker p;
    EXPECT_TRUE(p.matches().empty());
    p.install(listing());
    EXPECT_EQ(p.chosen(), "refs/heads/main");
    // Upper case letters still match, and they match inside a name: main and origin/main contain
    // them, feature does not.
    for (char32_t c : std::u32string(U"MAI")) {
        p.typed(c);
    }
    auto found = p.matches();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->name, "main");
    EXPECT_EQ(found[1]->name, "origin/main");
    p.step(5);
    EXPECT_EQ(p.chosen(), "refs/remotes/origin/main");
    p.backspace();
    p.backspace();
    p.backspace();
    p.typed(U'v');
    p.typed(U'1');
    EXPECT_TRUE(p.matches().empty());
    // With no match the typed text itself is the choice, so a revision outside the listing can be
    // entered.
    EXPECT_EQ(p.chosen(), "v1");
    p.backspace();
    p.backspace();
    // A lone blank filters nothing out, so all three references are back.
    p.typed(U' ');
    EXPECT_EQ(p.matches().size(), 3u);
    p.select("refs/heads/feature");
    EXPECT_EQ(p.highlighted(), 0u);
    p.step(-1);
    EXPECT_EQ(p.highlighted(), 0u);
}

TEST(CompareCandidates, EachFolderOnceFirstOccurrenceWins) {
    // A trailing slash does not make another folder: /w/proj/ repeats the first entry, which keeps
    // its missing label. The labelled /w/lib beats its later bare path, and /w/other is labelled
    // by its last component.
    auto list =
        compare_candidates(std::string("/w/proj"), {{WirePath{"/w/proj/"}, "Project"}, {WirePath{"/w/lib"}, "Lib"}},
                           {"/w/lib", "/w/other"});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].label);
    EXPECT_EQ(list[1].label, "Lib");
    EXPECT_EQ(list[2].label, "other");
    EXPECT_EQ(survey_refusal({}), "No git repository here \u2014 open a file in one, or attach its folder");
    EXPECT_EQ(survey_refusal({{WirePath{"/x"}, std::nullopt, editor::comparison::CandidateRefusal::bare()}}),
              "/x: a bare repository has no working tree to compare");
}

} // namespace
