// Baseline blobs read many at a time: the answers, and where a failure stops them, are those of reading
// one blob after another.

#include "comparison/repository/baseline.hpp"
#include "comparison/repository/scan.hpp"
#include "comparison/repository/sides.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace editor::comparison;
using namespace editor::comparison::scan;
using editor::testing::GitRepo;
using editor::testing::StandInGit;

// Flattens an outcome to labelled text so that whole lists compare at once. An error means the
// reading itself broke and ends the list; a refusal speaks of one blob, and the blobs after it are
// still read.
std::string outcome_text(const BlobOutcome& outcome) {
    if (!outcome) {
        return "error: " + display(outcome.error());
    }
    if (auto* refusal = std::get_if<SideRefusal>(&*outcome)) {
        return "refused: " + refusal->display();
    }
    return "bytes: " + std::get<std::string>(*outcome);
}

// Passes pointers into entries, so entries must stay put until blobs_bytes is done. The result can
// be shorter than entries, since it ends with the first error.
std::vector<std::string> read_together(plumbing::Blobs& blobs, const std::vector<BaselineEntry>& entries) {
    std::vector<const BaselineEntry*> pointers;
    for (const BaselineEntry& entry : entries) {
        pointers.push_back(&entry);
    }
    std::vector<std::string> out;
    for (const BlobOutcome& outcome : blobs_bytes(blobs, pointers)) {
        out.push_back(outcome_text(outcome));
    }
    return out;
}

TEST(BaselineBlobs, ManyAtOnceAnswerAsOneByOne) {
    GitRepo repo;
    // More names than one pipe page holds, so requests wait for answers to be read.
    constexpr int files = 300;
    for (int i = 0; i < files; ++i) {
        repo.write("f" + std::to_string(i), "body " + std::to_string(i) + "\n");
    }
    // 0x800001 is 8388609, one byte past the limit of 8388608 named in the refusal expected below.
    repo.write("big", std::string(0x800001, 'x'));
    repo.write("dir/inner", "inner\n");
    repo.commit_all("one");
    // One rev-parse resolves all 300 names and prints the ids one to a line in argument order,
    // which lets the loop below pair the i-th id with the i-th body.
    std::vector<std::string> names{"rev-parse"};
    for (int i = 0; i < files; ++i) {
        names.push_back("HEAD:f" + std::to_string(i));
    }
    std::istringstream ids(repo.git(names));
    std::vector<BaselineEntry> entries;
    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i) {
        std::string id;
        ids >> id;
        entries.push_back({"100644", id});
        expected.push_back("bytes: body " + std::to_string(i) + "\n");
        // The odd entries sit among good ones, so an answer that slipped by one place would show
        // in everything after it. A refusal takes its own place in the list.
        if (i == 100) {
            std::string gone(40, '0');
            entries.push_back({"100644", gone});
            expected.push_back("refused: git: object " + gone + " is not in this repository");
        }
        if (i == 200) {
            std::string tree = repo.git({"rev-parse", "HEAD:dir"});
            entries.push_back({"100644", tree});
            expected.push_back("refused: git: " + tree + " is a tree where the tree records mode 100644");
            entries.push_back({"100644", repo.git({"rev-parse", "HEAD:big"})});
            expected.push_back("refused: 8388609 bytes is past the 8388608-byte comparison limit");
        }
    }
    auto blobs = plumbing::Blobs::open(repo.root());
    ASSERT_TRUE(blobs);
    EXPECT_EQ(read_together(*blobs, entries), expected);
    // The same reader goes on answering afterwards.
    EXPECT_EQ(outcome_text(blob_bytes(*blobs, entries[3])), "bytes: body 3\n");
}

// The error reported is that of the earliest object in the list, whether the check or the read
// meets it. In the script the --batch-check arm stands first because *--batch* would match that
// option too.
TEST(BaselineBlobs, TheFirstFailureInReadingOrderEndsTheList) {
    // A stand-in cat-file: "badcheck" gets a header without a size, "badbody" a body longer than its
    // check said, "gone" is missing; every other name is a three-byte blob.
    StandInGit git(
        "case \"$*\" in\n"
        "*--batch-check*) while read o; do case $o in badcheck) echo \"$o blob\";; gone) echo \"$o missing\";;\n"
        "  *) echo \"$o blob 3\";; esac; done; exit 0;;\n"
        "*--batch*) while read o; do case $o in badbody) echo \"$o blob 4\"; printf 'abcd\\n';;\n"
        "  *) echo \"$o blob 3\"; printf 'xyz\\n';; esac; done; exit 0;;\n"
        "esac\nexit 1\n");
    // The check falls to the default arm and says 3 bytes, while the read announces 4; the
    // mismatch is an error, not a longer body.
    const std::string changed =
        "error: git cat-file --batch produced unreadable output: badbody changed size between check (3) and read (4)";
    const std::string header = "error: git cat-file --batch-check produced unreadable output: unexpected header "
                               "\"badcheck blob\"";
    const std::string gone = "refused: git: object gone is not in this repository";
    struct Case {
        std::vector<std::string> objects;
        std::vector<std::string> expected;
    };
    // With 150 good objects ahead of a bad one, the list must hold 151 answers: 150 bodies, then
    // the error, and nothing for the object after it.
    std::vector<std::string> many(150, "ok");
    std::vector<std::string> many_bytes(150, "bytes: xyz");
    auto with = [](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {{"ok", "gone", "ok"}, {"bytes: xyz", gone, "bytes: xyz"}},
        // A body read fails before a later header would.
        {{"ok", "badbody", "ok", "badcheck", "ok"}, {"bytes: xyz", changed}},
        // A header fails before a later body would, whose read is never asked for.
        {{"ok", "badcheck", "badbody"}, {"bytes: xyz", header}},
        {{"gone", "badcheck"}, {gone, header}},
        {with(many, {"badbody", "ok"}), with(many_bytes, {changed})},
        {with(many, {"badcheck", "ok"}), with(many_bytes, {header})},
    };
    for (const Case& c : cases) {
        std::vector<BaselineEntry> entries;
        for (const std::string& object : c.objects) {
            entries.push_back({"100644", object});
        }
        auto blobs = plumbing::Blobs::open("/");
        ASSERT_TRUE(blobs);
        EXPECT_EQ(read_together(*blobs, entries), c.expected) << c.objects.size() << " objects";
    }
}

// The repository reads of a scan run side by side; the failure reported is that of the first step.
TEST(ScanBadInput, FailuresAreReportedInTheOrderOfTheSteps) {
    GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("one");
    repo.write("a.txt", "b\n");
    auto baseline = baseline::resolve(repo.root(), "HEAD", ComparisonMode::Direct);
    ASSERT_TRUE(baseline);
    const std::string verify_fails = "*\"rev-parse\"*) echo verify broke >&2; exit 7;;\n";
    const std::string diff_fails = "*\"diff --raw\"*) echo diff broke >&2; exit 5;;\n";
    const std::string untracked_fails = "*\"ls-files\"*) echo listing broke >&2; exit 3;;\n";
    // Each case takes away the earliest failure of the one before, so the next step's error must
    // come to the front. The exit codes 7, 5 and 3 tell the steps apart.
    const std::pair<std::string, std::string> cases[] = {
        {verify_fails + diff_fails + untracked_fails, "git rev-parse failed (exit 7): verify broke"},
        {diff_fails + untracked_fails, "git diff failed (exit 5): diff broke"},
        {untracked_fails, "git ls-files failed (exit 3): listing broke"},
    };
    for (const auto& [failing, error] : cases) {
        // Commands that match no arm must still work: the diff error of the second case is
        // reported only when rev-parse succeeds.
        StandInGit git(StandInGit::wrapping("case \"$*\" in\n" + failing + "esac\n"));
        auto result = scan::scan(*baseline, {});
        ASSERT_FALSE(result) << failing;
        EXPECT_EQ(display(result.error()), error);
    }
}

} // namespace
