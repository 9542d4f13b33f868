// The working-tree scan against repositories made by real git.

#include "comparison/repository/baseline.hpp"
#include "comparison/repository/scan.hpp"
#include "comparison/repository/sides.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace editor::comparison;
using namespace editor::comparison::scan;
using editor::testing::git_ok;
using editor::testing::GitRepo;
using editor::testing::ShortLimits;
using editor::testing::StandInGit;

// A failed resolve is recorded as a test failure and an empty Baseline is returned, so the caller
// carries on instead of reading the value of an error.
Baseline head_baseline(const GitRepo& repo) {
    auto b = baseline::resolve(repo.root(), "HEAD", ComparisonMode::Direct);
    EXPECT_TRUE(b) << (b ? "" : debug(b.error()));
    return b ? *b : Baseline{};
}

// Resolves HEAD again on every call, so a commit made since the last scan is taken up. On failure
// the snapshot is empty; a test that expects no rows still fails, because the EXPECT here has
// already recorded the error.
Snapshot scanned(const GitRepo& repo, const std::vector<LiveBuffer>& buffers = {}) {
    auto s = scan::scan(head_baseline(repo), buffers);
    EXPECT_TRUE(s) << (s ? "" : debug(s.error()));
    return s ? *s : Snapshot{};
}

// Looks rows up by their current path, so a rename is found under its destination and not under
// its source. The pointer leads into the snapshot's own vector and holds only while that snapshot
// lives unchanged; null means the path has no row.
const ChangedFile* find(const Snapshot& s, const std::string& path) {
    for (const ChangedFile& f : s.changed) {
        if (f.path.path == path) {
            return &f;
        }
    }
    return nullptr;
}

// Gives a placeholder for a side without content or without text, so a comparison with the wrong
// kind of side fails with a readable message instead of throwing.
std::string text_of(const Side& side) {
    auto* content = std::get_if<side::Content>(&side);
    if (!content) {
        return "<no content>";
    }
    auto* text = std::get_if<body::Text>(&content->body);
    return text ? text->text : "<binary>";
}

TEST(WorkingTreeScan, CleanTreeGivesNothing) {
    GitRepo repo;
    repo.write("a.asm", "lda #1\n");
    repo.commit_all("one");
    auto s = scanned(repo);
    EXPECT_TRUE(s.changed.empty());
    EXPECT_TRUE(s.documents.empty());
    EXPECT_TRUE(s.notes.empty());
}

TEST(WorkingTreeScan, KindsOfChangeAgreeWithGit) {
    GitRepo repo;
    repo.write("modified.txt", "one\ntwo\n");
    repo.write("deleted.txt", "gone soon\n");
    repo.write("crlf.txt", "line\nline two\n");
    repo.write("mode.sh", "echo hi\n");
    // The length is passed because the literal starts with a NUL; without it the string would end
    // there and the file would be empty.
    repo.write("binary.bin", std::string("\x00\x01\x02", 3));
    repo.write("became_link", "target\n");
    repo.write("became_dir", "file\n");
    repo.write("became_fifo", "file\n");
    // This pair tests the row order. In plain byte order "a.txt" comes before "a/b", since '.' is
    // 0x2e and '/' is 0x2f, but by components "a" comes before "a.txt".
    repo.write("a/b", "nested\n");
    repo.write("a.txt", "flat\n");
    repo.write("moved_by_git.txt", "a long enough body for rename detection\nsecond line\n");
    std::string moved_text = "moved without telling git\nwith a few lines\nof text\n";
    repo.write("old_place.txt", moved_text);
    ::symlink("one", repo.path("link").c_str());
    repo.commit_all("one");
    std::string index_before = editor::testing::index_fingerprint(repo.root());

    repo.write("modified.txt", "one\nTWO\n");
    std::filesystem::remove(repo.path("deleted.txt"));
    // Only the line endings differ from the commit, so the text is the same and the row must be
    // EncodingOnly, although git itself reports a modification.
    repo.write("crlf.txt", "line\r\nline two\r\n");
    ::chmod(repo.path("mode.sh").c_str(), 0755);
    repo.write("binary.bin", std::string("\x00\x01\x03", 3));
    std::filesystem::remove(repo.path("became_link"));
    ::symlink("elsewhere", repo.path("became_link").c_str());
    // One path that turns from file to directory gives two rows: the type change of became_dir
    // itself and an addition for the file inside it.
    std::filesystem::remove(repo.path("became_dir"));
    std::filesystem::create_directory(repo.path("became_dir"));
    repo.write("became_dir/inside", "x\n");
    std::filesystem::remove(repo.path("became_fifo"));
    ::mkfifo(repo.path("became_fifo").c_str(), 0644);
    std::filesystem::remove(repo.path("link"));
    ::symlink("two", repo.path("link").c_str());
    repo.write("untracked.txt", "brand new\n");
    repo.write("a/b", "nested changed\n");
    repo.write("a.txt", "flat changed\n");
    // git mv also updates the index, so a diff against HEAD with -M sees this rename by itself.
    // The plain rename further down leaves its destination untracked, and that pair has to be
    // found by the scan.
    repo.git({"mv", "moved_by_git.txt", "renamed_by_git.txt"});
    // Read after git mv, which writes the index, and before the scan, which must leave the index
    // as it found it.
    index_before = editor::testing::index_fingerprint(repo.root());
    std::filesystem::rename(repo.path("old_place.txt"), repo.path("new_place.txt"));

    auto s = scanned(repo);
    EXPECT_EQ(editor::testing::index_fingerprint(repo.root()), index_before);

    // Listed in the order the scan must return, since the vectors are compared element by element.
    // A link that points elsewhere is Modified, while a file that became a link is TypeChanged.
    const std::pair<std::string, ChangeKind> expected[] = {
        {"a/b", ChangeKind::Modified},
        {"a.txt", ChangeKind::Modified},
        {"became_dir", ChangeKind::TypeChanged},
        {"became_dir/inside", ChangeKind::Added},
        {"became_fifo", ChangeKind::TypeChanged},
        {"became_link", ChangeKind::TypeChanged},
        {"binary.bin", ChangeKind::Modified},
        {"crlf.txt", ChangeKind::EncodingOnly},
        {"deleted.txt", ChangeKind::Deleted},
        {"link", ChangeKind::Modified},
        {"mode.sh", ChangeKind::ModeChanged},
        {"modified.txt", ChangeKind::Modified},
        {"new_place.txt", ChangeKind::Renamed},
        {"renamed_by_git.txt", ChangeKind::Renamed},
        {"untracked.txt", ChangeKind::Added},
    };
    // A vector keeps the scan's order and would also show a path reported twice, which the sets
    // further down would hide.
    std::vector<std::pair<std::string, ChangeKind>> ours;
    for (const ChangedFile& f : s.changed) {
        ours.emplace_back(f.path.path, f.kind);
    }
    EXPECT_EQ(ours, std::vector(std::begin(expected), std::end(expected)));

    // Every path git names is here, and nothing else but the paired rename's missing source.
    std::set<std::string> git_paths;
    // With -z git writes the names as raw bytes ended by NUL, without quoting. Empty fields are
    // skipped below, so one left after the last NUL does not count as a path.
    std::string names = git_ok(repo.root(), {"diff", "--name-only", "-z", "-M", "HEAD"});
    for (std::string_view p : plumbing::nul_fields(names)) {
        if (!p.empty()) {
            git_paths.insert(std::string(p));
        }
    }
    // A diff against HEAD leaves untracked files out, so they are asked for separately and joined
    // to the same set.
    std::string others = git_ok(repo.root(), {"ls-files", "-z", "-o", "--exclude-standard"});
    for (std::string_view p : plumbing::nul_fields(others)) {
        if (!p.empty()) {
            git_paths.insert(std::string(p));
        }
    }
    git_paths.erase("old_place.txt"); // paired with new_place.txt by the second rename pass
    std::set<std::string> our_paths;
    for (const auto& [path, kind] : ours) {
        our_paths.insert(path);
    }
    EXPECT_EQ(our_paths, git_paths);

    const ChangedFile* moved = find(s, "new_place.txt");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->previous, WirePath{"old_place.txt"});
    EXPECT_EQ(text_of(moved->old_side), moved_text);
    // The file was moved without an edit, so the similarity is the full 100.
    EXPECT_EQ(moved->score, 100);
    const ChangedFile* by_git = find(s, "renamed_by_git.txt");
    ASSERT_NE(by_git, nullptr);
    EXPECT_EQ(by_git->previous, WirePath{"moved_by_git.txt"});
    const ChangedFile* modified = find(s, "modified.txt");
    EXPECT_EQ(text_of(modified->old_side), "one\ntwo\n");
    EXPECT_EQ(text_of(modified->new_side), "one\nTWO\n");
    EXPECT_EQ(modified->current_source, CurrentSource::Disk);
    EXPECT_EQ(find(s, "became_fifo")->new_side, (Side{side::Special{SpecialKind::Fifo}}));
    EXPECT_EQ(find(s, "deleted.txt")->current_source, CurrentSource::Absent);
    EXPECT_EQ(find(s, "link")->new_side, (Side{side::Symlink{WirePath{"two"}}}));
}

// git's letter for each path of "diff --name-status -z -M <commit>" (the destination of a rename), with
// "?" for what "ls-files -o --exclude-standard" adds.
std::map<std::string, char> git_letters(const GitRepo& repo) {
    std::map<std::string, char> out;
    std::string status = git_ok(repo.root(), {"diff", "--name-status", "-z", "-M", "HEAD"});
    auto fields = plumbing::nul_fields(status);
    // Fields alternate between status and path, but a rename or copy has two paths. For "R100",
    // "old", "new" the extra step moves i from 0 to 1, so fields[i + 1] is "new", and the loop
    // then goes on at 3. An empty field ends the loop.
    for (std::size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        char letter = fields[i][0];
        if (letter == 'R' || letter == 'C') {
            ++i;
        }
        out[std::string(fields[i + 1])] = letter;
    }
    std::string others = git_ok(repo.root(), {"ls-files", "-z", "-o", "--exclude-standard"});
    for (std::string_view p : plumbing::nul_fields(others)) {
        if (!p.empty()) {
            // Assigns over a letter the diff may have given, so a path in both lists ends up as
            // untracked.
            out[std::string(p)] = '?';
        }
    }
    return out;
}

TEST(WorkingTreeScan, PathsLettersAndOldSidesAgreeWithGit) {
    GitRepo repo;
    // The limit is 8388608 bytes. The files of limit - 1, limit and limit + 1 bytes below show on
    // which side of it each size falls.
    constexpr std::size_t limit = 0x800000;
    // Each name breaks a different shortcut: a newline breaks reading by lines, a star can act as
    // a pattern, a leading dash looks like an option, and the lone byte 0xe9 is not valid UTF-8.
    const std::string awkward[] = {"with\nnewline", "star*", "back\\slash", "-leading", "latin\xe9"};
    for (const auto& name : awkward) {
        // The name is part of the content, so an old side taken from the wrong path would not
        // match its blob in the check at the end.
        repo.write(name, "before " + name + "\n");
    }
    repo.write("modified.txt", "one\ntwo\n");
    repo.write("mode.sh", "echo hi\n");
    repo.write("crlf.txt", "line\nline two\n");
    // Committed as UTF-8, where each accented letter takes two bytes, and later rewritten with one
    // byte for each. The decoded text stays the same, so the row must be EncodingOnly.
    repo.write("latin1.txt", "caf\xc3\xa9 cr\xc3\xa8me\n");
    repo.write("fifo", "a file that becomes a FIFO\n");
    repo.write("device", "a file that becomes a device\n");
    repo.write("deleted.txt", "gone soon\n");
    repo.write("by_git.txt", "a body long enough for git to call it a rename\nsecond line\n");
    repo.write("limit_minus.bin", std::string(limit - 1, 'a'));
    repo.write("limit.bin", std::string(limit, 'a'));
    repo.write("limit_plus.bin", std::string(limit + 1, 'a'));
    ::symlink("one", repo.path("link").c_str());
    repo.write("became_link", "target\n");
    repo.commit_all("one");

    for (const auto& name : awkward) {
        repo.write(name, "after\n");
    }
    repo.write("modified.txt", "one\nTWO\n");
    ::chmod(repo.path("mode.sh").c_str(), 0755);
    repo.write("crlf.txt", "line\r\nline two\r\n");
    repo.write("latin1.txt", "caf\xe9 cr\xe8me\n");
    std::filesystem::remove(repo.path("fifo"));
    ASSERT_EQ(::mkfifo(repo.path("fifo").c_str(), 0644), 0);
    std::filesystem::remove(repo.path("device"));
    // Making a device node needs rights the test may lack. The result decides whether the device
    // checks run; on failure the committed content is written back, so the path shows no change
    // instead of a deletion.
    bool device = ::mknod(repo.path("device").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    if (!device) {
        repo.write("device", "a file that becomes a device\n"); // no right to make devices here
    }
    std::filesystem::remove(repo.path("deleted.txt"));
    repo.git({"mv", "by_git.txt", "renamed_by_git.txt"});
    // The new content has the same length as the old in all three files, so a comparison of sizes
    // alone would miss the change.
    repo.write("limit_minus.bin", std::string(limit - 1, 'b'));
    repo.write("limit.bin", std::string(limit, 'b'));
    repo.write("limit_plus.bin", std::string(limit + 1, 'b'));
    std::filesystem::remove(repo.path("link"));
    ::symlink("two", repo.path("link").c_str());
    std::filesystem::remove(repo.path("became_link"));
    ::symlink("elsewhere", repo.path("became_link").c_str());
    repo.write("untracked.txt", "brand new\n");
    std::string index_before = editor::testing::index_fingerprint(repo.root());

    auto s = scanned(repo);
    EXPECT_EQ(editor::testing::index_fingerprint(repo.root()), index_before);

    // git's M also covers what we tell apart: modes, line endings, encodings and files swapped for special ones.
    const std::map<char, std::set<ChangeKind>> allowed{
        {'M', {ChangeKind::Modified, ChangeKind::ModeChanged, ChangeKind::EncodingOnly, ChangeKind::TypeChanged}},
        {'T', {ChangeKind::TypeChanged}},
        {'D', {ChangeKind::Deleted}},
        {'A', {ChangeKind::Added}},
        {'R', {ChangeKind::Renamed}},
        {'?', {ChangeKind::Added}},
    };
    // Asked for only after the index fingerprint has been compared, since git diff may itself
    // refresh the index on disk.
    std::map<std::string, char> letters = git_letters(repo);
    std::map<std::string, ChangeKind> ours;
    for (const ChangedFile& f : s.changed) {
        ours[f.path.path] = f.kind;
    }
    std::set<std::string> git_paths;
    std::set<std::string> our_paths;
    for (const auto& [path, letter] : letters) {
        git_paths.insert(path);
    }
    for (const auto& [path, kind] : ours) {
        our_paths.insert(path);
    }
    EXPECT_EQ(our_paths, git_paths);
    for (const auto& [path, kind] : ours) {
        auto letter = letters.find(path);
        // A path git does not name has already failed the comparison of the two sets, so there is
        // no letter to check it against.
        if (letter == letters.end()) {
            continue;
        }
        // Stops on a letter missing from the table, because the lookup with at() on the next line
        // would throw.
        ASSERT_TRUE(allowed.contains(letter->second)) << path << " " << letter->second;
        EXPECT_TRUE(allowed.at(letter->second).contains(kind))
            << path << ": git says " << letter->second << ", we say " << static_cast<int>(kind);
    }
    EXPECT_EQ(ours["mode.sh"], ChangeKind::ModeChanged);
    EXPECT_EQ(ours["crlf.txt"], ChangeKind::EncodingOnly);
    EXPECT_EQ(ours["latin1.txt"], ChangeKind::EncodingOnly);
    EXPECT_EQ(ours["fifo"], ChangeKind::TypeChanged);
    if (device) {
        EXPECT_EQ(ours["device"], ChangeKind::TypeChanged);
        EXPECT_EQ(find(s, "device")->new_side, (Side{side::Special{SpecialKind::Device}}));
    }
    EXPECT_EQ(ours["became_link"], ChangeKind::TypeChanged);
    EXPECT_EQ(text_of(find(s, "limit_minus.bin")->new_side), std::string(limit - 1, 'b'));
    EXPECT_EQ(text_of(find(s, "limit.bin")->new_side), std::string(limit, 'b'));
    // One byte past the limit is refused, and the refusal carries the full size, 8388609. The file
    // of exactly 8388608 bytes above still has its text.
    EXPECT_EQ(find(s, "limit_plus.bin")->new_side, (Side{side::Refused{SideRefusal::too_large(limit + 1)}}));

    // Every old side with content is what "cat-file blob" gives for the path in the compared commit.
    std::size_t compared = 0;
    for (const ChangedFile& f : s.changed) {
        const auto* content = std::get_if<side::Content>(&f.old_side);
        if (!content) {
            continue;
        }
        // In the compared commit a renamed file exists only under its previous path, so that is
        // the path to ask git for.
        std::string at = f.previous ? f.previous->path : f.path.path;
        auto blob_run = editor::testing::git_in(repo.root(), {"cat-file", "blob", "HEAD:" + at});
        ASSERT_EQ(blob_run.status, 0) << at << ": " << blob_run.err;
        // git's raw bytes are classified here to get the expected value: the decoded text if there
        // is one, otherwise a binary body that is compared by size alone.
        Loaded blob = classify(blob_run.out, false);
        if (blob.text) {
            EXPECT_EQ(text_of(f.old_side), *blob.text) << at;
        } else {
            EXPECT_EQ(content->body, (Body{body::Binary{blob.size}})) << at;
        }
        ++compared;
    }
    // Old sides that are absent, refused or symlinks are skipped above. The lower bound keeps the
    // loop from passing when it compared little or nothing.
    EXPECT_GE(compared, 12u);
}

TEST(WorkingTreeScan, UnsavedBuffersStandInForTheirFiles) {
    GitRepo repo;
    repo.write("edited.txt", "saved\n");
    repo.write("untouched.txt", "same\n");
    repo.write("deleted_but_open.txt", "kept in the editor\n");
    repo.commit_all("one");
    std::filesystem::remove(repo.path("deleted_but_open.txt"));
    editor::testing::TempFolder elsewhere;

    // Six cases: text that differs from the saved file, text equal to it, a path with no file on
    // disk, a file gone from disk whose buffer still holds the committed text, a path outside the
    // root, and the root itself. Buffers name their files by full path.
    std::vector<LiveBuffer> buffers{
        {WirePath{repo.path("edited.txt")}, 1, 5, "unsaved\n"},
        {WirePath{repo.path("untouched.txt")}, 2, 1, "same\n"},
        {WirePath{repo.path("never_saved.txt")}, 3, 2, "new text\n"},
        {WirePath{repo.path("deleted_but_open.txt")}, 4, 1, "kept in the editor\n"},
        {WirePath{elsewhere / "outside.txt"}, 5, 1, "x\n"},
        {WirePath{repo.root()}, 6, 1, "root\n"},
    };
    auto s = scanned(repo, buffers);
    // Only edited.txt and never_saved.txt differ from the commit. deleted_but_open.txt is missing
    // on disk, but its buffer equals the committed text and takes the file's place, so no deletion
    // is reported.
    ASSERT_EQ(s.changed.size(), 2u);
    const ChangedFile* edited = find(s, "edited.txt");
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->kind, ChangeKind::Modified);
    EXPECT_EQ(edited->current_source, CurrentSource::Buffer);
    // The file on disk still equals the commit, so the difference exists only in the buffer.
    EXPECT_TRUE(edited->unsaved_only);
    EXPECT_EQ(edited->live, (LiveDocument{WirePath{repo.path("edited.txt")}, 1, 5}));
    const ChangedFile* fresh = find(s, "never_saved.txt");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->kind, ChangeKind::Added);
    EXPECT_TRUE(fresh->unsaved_only);
    // Matched buffers are listed even without a row; buffers outside the root are not.
    ASSERT_EQ(s.documents.size(), 4u);
    // The second entry is untouched.txt, which has no row among the changes; the list follows the
    // order in which the buffers were given.
    EXPECT_EQ(s.documents[1].document, 2u);
}

TEST(WorkingTreeScan, SizeLimitsAndBinaryThreshold) {
    GitRepo repo;
    constexpr std::size_t limit = 0x800000;
    repo.write("exact.bin", std::string(limit, 'a'));
    repo.write("over.bin", std::string(limit + 1, 'a'));
    repo.commit_all("one");
    repo.write("exact.bin", std::string(limit, 'b'));
    repo.write("over.bin", std::string(limit + 1, 'b'));
    // Holds 99 characters. control100.txt adds one control byte and is 100 bytes long;
    // control101.txt adds a letter and a control byte and is 101 long. One control byte in 100
    // makes a file binary, one in 101 leaves it text.
    std::string hundred(99, 'x');
    repo.write("control100.txt", hundred + "\x0b");
    repo.write("control101.txt", hundred + "x\x1b");
    auto s = scanned(repo);
    EXPECT_EQ(find(s, "exact.bin")->kind, ChangeKind::Modified);
    // Neither side's content is loaded, yet the row must still say that the file changed.
    EXPECT_EQ(find(s, "over.bin")->kind, ChangeKind::Modified);
    EXPECT_EQ(find(s, "over.bin")->old_side, (Side{side::Refused{SideRefusal::too_large(limit + 1)}}));
    EXPECT_EQ(find(s, "over.bin")->new_side, (Side{side::Refused{SideRefusal::too_large(limit + 1)}}));
    EXPECT_EQ(find(s, "control100.txt")->new_side, (Side{side::Content{false, body::Binary{100}}}));
    EXPECT_EQ(text_of(find(s, "control101.txt")->new_side), hundred + "x\x1b");

    // Empty input counts as text, so the optional holds an empty string and is not unset.
    EXPECT_FALSE(classify("", false).text == std::nullopt);
    // The explicit length makes this a single NUL byte; without it the string would be empty and
    // count as text.
    EXPECT_FALSE(classify(std::string("\0", 1), false).text);
    // Tab, carriage return and line feed do not count towards the binary threshold, even when they
    // are the whole content.
    EXPECT_TRUE(classify("\t\r\n", false).text);
}

TEST(WorkingTreeScan, AwkwardNamesTravelAsBytes) {
    GitRepo repo;
    const std::string names[] = {"with\nnewline", "star*", "back\\slash", "-leading", "latin\xe9", "sp ace"};
    for (const auto& name : names) {
        repo.write(name, "before\n");
    }
    repo.commit_all("one");
    for (const auto& name : names) {
        repo.write(name, "after\n");
    }
    auto s = scanned(repo);
    std::set<std::string> ours;
    for (const auto& f : s.changed) {
        ours.insert(f.path.path);
        EXPECT_EQ(f.kind, ChangeKind::Modified) << f.path.path;
        EXPECT_EQ(text_of(f.old_side), "before\n");
    }
    // Compared byte for byte, so a name that came through quoted, split at its newline or
    // converted to another encoding would show up here.
    EXPECT_EQ(ours, std::set<std::string>(std::begin(names), std::end(names)));
}

TEST(WorkingTreeScan, SubmoduleAtAnotherCommitIsATypeChange) {
    GitRepo inner;
    inner.write("x", "1\n");
    inner.commit_all("one");
    GitRepo repo;
    repo.write("top", "t\n");
    // git refuses by default to clone a submodule from a local path; the setting allows it for
    // this one command.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.root(), "sub"});
    repo.commit_all("with submodule");
    // For a submodule, HEAD:sub names the commit recorded in the outer repository. It is read
    // before the submodule moves on and is what the old side must show.
    std::string recorded = repo.git({"rev-parse", "HEAD:sub"});
    // The empty commit moves the submodule's own HEAD and touches neither its files nor the outer
    // repository's index.
    git_ok(repo.path("sub"), {"commit", "-q", "--allow-empty", "-m", "moved on"});
    auto s = scanned(repo);
    const ChangedFile* sub = find(s, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->kind, ChangeKind::TypeChanged);
    EXPECT_EQ(sub->old_side, (Side{side::Submodule{CommitId{recorded}}}));
    // The new side is described as the directory found on disk and does not carry the submodule's
    // new commit.
    EXPECT_EQ(sub->new_side, (Side{side::Directory{}}));
    // git calls it modified; its M covers the submodule that moved on.
    EXPECT_EQ(git_letters(repo), (std::map<std::string, char>{{"sub", 'M'}}));
}

TEST(WorkingTreeScan, AGoneBaselineEndsTheScan) {
    GitRepo repo;
    repo.write("a", "a\n");
    repo.commit_all("one");
    Baseline b = head_baseline(repo);
    // A well-formed id that names no object here, so resolving has succeeded and the failure must
    // come from the scan itself. The message shows the id shortened.
    b.compared = CommitId{std::string(40, 'e')};
    auto s = scan::scan(b, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(display(s.error()), "the compared commit eeeeeeeee is no longer in this repository");
}

TEST(UntrackedRenames, LimitsBecomeNotes) {
    std::vector<Row> rows;
    // Builds a row directly, with the path as its key and the content to compare already loaded,
    // so the pairing can be tested without a repository.
    auto add = [&rows](std::string key, ChangeKind kind, std::string content) {
        Row row;
        row.key = key;
        row.file.path = WirePath{key};
        row.file.kind = kind;
        row.rename_content = std::move(content);
        rows.push_back(std::move(row));
    };
    // All the contents are equal, so the addition would match a deletion if the pairing ran. With
    // 401 deletions the 400-path limit is passed.
    for (int i = 0; i < 401; ++i) {
        add("d" + std::to_string(i), ChangeKind::Deleted, "x");
    }
    add("new", ChangeKind::Added, "x");
    std::vector<SnapshotNote> notes;
    // Passing a limit is not an error: the call succeeds and the reason is left in the notes.
    ASSERT_TRUE(pair_untracked_renames(rows, notes));
    EXPECT_EQ(notes, (std::vector{SnapshotNote::general("401 deletions and 1 additions is past the 400-path limit")}));

    rows.clear();
    notes.clear();
    // 16777216 and 16777217 bytes add up to 33554433, one more than the limit of 33554432, so it
    // is the sum over both sides that counts.
    add("old", ChangeKind::Deleted, std::string(0x1000000, 'a'));
    add("new", ChangeKind::Added, std::string(0x1000001, 'a'));
    ASSERT_TRUE(pair_untracked_renames(rows, notes));
    EXPECT_EQ(notes,
              (std::vector{SnapshotNote::general("33554433 bytes of candidates is past the 33554432-byte limit")}));

    rows.clear();
    notes.clear();
    // Without an addition there is nothing to pair, so no note is due either.
    add("only_deleted", ChangeKind::Deleted, "x");
    ASSERT_TRUE(pair_untracked_renames(rows, notes));
    EXPECT_TRUE(notes.empty());
}

// Renames git finds once everything is staged, in a copy: (old path, new path) → score.
std::map<std::pair<std::string, std::string>, int> staged_renames(const GitRepo& repo) {
    // Staging would change the index of the repository under test, so it is done in a copy beside
    // it. Symlinks are copied as links, because following them would change what git sees.
    std::string copy = repo.path("../staged-copy");
    std::filesystem::copy(repo.root(), copy,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    // Puts deletions and untracked files into the index, so git's own rename detection can see
    // both ends of a move.
    git_ok(copy, {"add", "-A"});
    std::string status = git_ok(copy, {"diff", "--cached", "-M", "--name-status", "-z", "HEAD"});
    std::map<std::pair<std::string, std::string>, int> out;
    auto fields = plumbing::nul_fields(status);
    // Each branch moves i by the size of its record: three fields for a rename, two for anything
    // else. -M asks for renames and not copies, so R is the only letter that comes with two paths.
    for (std::size_t i = 0; i + 1 < fields.size() && !fields[i].empty();) {
        std::string_view letter = fields[i];
        if (letter[0] == 'R') {
            // The score follows the letter directly, so "R100" gives 100.
            out[{std::string(fields[i + 1]), std::string(fields[i + 2])}] = std::stoi(std::string(letter.substr(1)));
            i += 3;
        } else {
            i += 2;
        }
    }
    return out;
}

TEST(UntrackedRenames, PairAsGitDoesOnceEverythingIsStaged) {
    GitRepo repo;
    // Twelve lines that each carry the tag, so files with different tags share no line and cannot
    // pair by accident.
    auto body = [](const std::string& tag) {
        std::string text;
        for (int i = 0; i < 12; ++i) {
            text += "        lda #" + tag + std::to_string(i) + "\n";
        }
        return text;
    };
    repo.write("same.asm", body("s"));
    repo.write("edited.asm", body("e"));
    repo.write("dir/deep.asm", body("d"));
    repo.write("dropped.asm", body("x"));
    repo.write("kept.asm", body("k"));
    repo.commit_all("one");
    std::filesystem::create_directories(repo.path("moved"));
    std::filesystem::rename(repo.path("same.asm"), repo.path("moved/same.asm"));
    std::string edited = body("e");
    // Changes one line of the twelve, which leaves the file similar enough for a rename but with a
    // score below 100.
    edited.replace(edited.find("e3"), 2, "E3");
    std::filesystem::remove(repo.path("edited.asm"));
    repo.write("edited_moved.asm", edited);
    std::filesystem::create_directories(repo.path("elsewhere"));
    std::filesystem::rename(repo.path("dir/deep.asm"), repo.path("elsewhere/deep.asm"));
    std::filesystem::remove(repo.path("dropped.asm"));
    repo.write("unrelated.txt", "nothing like any deleted file\n");

    auto s = scanned(repo);
    std::map<std::pair<std::string, std::string>, int> ours;
    for (const ChangedFile& f : s.changed) {
        if (f.kind == ChangeKind::Renamed) {
            // A renamed row must carry both its previous path and its score; the assertion also
            // guards the two dereferences below.
            ASSERT_TRUE(f.previous && f.score);
            ours[{f.previous->path, f.path.path}] = *f.score;
        }
    }
    // The scores are compared as well as the pairs, so the scan has to measure similarity as git
    // does.
    EXPECT_EQ(ours, staged_renames(repo));
    // The three are same.asm, edited.asm and deep.asm. Without this check two empty maps would
    // also count as agreement.
    EXPECT_EQ(ours.size(), 3u);
    EXPECT_EQ(find(s, "dropped.asm")->kind, ChangeKind::Deleted);
    EXPECT_EQ(find(s, "unrelated.txt")->kind, ChangeKind::Added);
}

TEST(UntrackedRenames, CopiesGoToAPrivateFolderThatIsRemoved) {
    GitRepo repo;
    repo.write("old.asm", "        lda #1\n        sta $d020\n        rts\n");
    repo.commit_all("one");
    std::filesystem::rename(repo.path("old.asm"), repo.path("new.asm"));
    // Lies outside the repository, so the marks written during the scan are not themselves picked
    // up as untracked files.
    editor::testing::TempFolder marks;
    // The no-index diff runs in the copies' folder, the "-C" argument: note its mode and where it was.
    StandInGit git(StandInGit::wrapping("case \"$*\" in *\"diff --no-index\"*) stat -c %a \"$2\" > '" +
                                        (marks / "mode") + "'; echo \"$2\" > '" + (marks / "where") + "';; esac\n"));
    auto s = scanned(repo);
    ASSERT_EQ(s.changed.size(), 1u);
    EXPECT_EQ(s.changed[0].kind, ChangeKind::Renamed);
    // Mode 700 gives access to the owner alone. It is read while the diff runs, since the folder
    // no longer exists once the scan has returned.
    EXPECT_EQ(test_support::read_file(marks / "mode"), "700\n");
    std::string where = test_support::read_file(marks / "where");
    // pop_back, which drops the newline echo wrote, is undefined on an empty string. An empty mark
    // would also mean that the diff never ran.
    ASSERT_FALSE(where.empty());
    where.pop_back();
    EXPECT_FALSE(std::filesystem::exists(where)) << where;
}

TEST(WorkingTreeScan, AnUnsavedBufferPastTheLimitIsRefused) {
    GitRepo repo;
    constexpr std::size_t limit = 0x800000;
    repo.write("exact.txt", "small\n");
    repo.write("over.txt", "small\n");
    repo.commit_all("one");
    // The files on disk are small, so the sizes that count here are those of the buffers' text.
    auto s = scanned(repo, {{WirePath{repo.path("exact.txt")}, 1, 2, std::string(limit, 'x')},
                            {WirePath{repo.path("over.txt")}, 2, 2, std::string(limit + 1, 'x')}});
    ASSERT_EQ(s.changed.size(), 2u);
    EXPECT_EQ(text_of(find(s, "exact.txt")->new_side), std::string(limit, 'x'));
    const ChangedFile* over = find(s, "over.txt");
    // The refusal replaces only the content: the row still says that the current side is a buffer
    // and which document it belongs to.
    EXPECT_EQ(over->new_side, (Side{side::Refused{SideRefusal::too_large(limit + 1)}}));
    EXPECT_EQ(over->current_source, CurrentSource::Buffer);
    EXPECT_EQ(over->live, (LiveDocument{WirePath{repo.path("over.txt")}, 2, 2}));
}

// What a misbehaving git or a changing repository does to a scan: the Part's error or a note, never a
// row made from a path outside the root, never a hang.
TEST(ScanBadInput, GarbageFromGitIsRefused) {
    GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("one");
    repo.write("a.txt", "b\n");
    std::string object = repo.git({"rev-parse", "HEAD:a.txt"});
    struct Case {
        // Shell text that runs ahead of the real git. A matching command gets the made-up answer
        // and exits there; any other falls through to git, so resolving the baseline still works.
        std::string prelude;
        std::string error; // empty: the scan succeeds
    };
    const std::string zero(40, '0');
    // In turn: a path where a record should be, a record without object ids, a record without a
    // path, a size of 2 to the power 65, which does not fit in 64 bits, and a header without a
    // size. The doubled backslash leaves printf its own escape for a NUL.
    const Case cases[] = {
        {"case \"$*\" in *\"diff --raw\"*) printf 'garbage\\0'; exit 0;; esac\n",
         "git diff --raw produced unreadable output: a path arrived where a change record was expected"},
        {"case \"$*\" in *\"diff --raw\"*) printf ':100644 100644 M\\0a.txt\\0'; exit 0;; esac\n",
         "git diff --raw produced unreadable output: unexpected record \"100644 100644 M\""},
        {"case \"$*\" in *\"diff --raw\"*) printf ':100644 100644 " + object + " " + zero + " M\\0'; exit 0;; esac\n",
         "git diff --raw produced unreadable output: record without a path"},
        {"case \"$*\" in *\"--batch-check\"*) while read o; do echo \"$o blob 36893488147419103232\"; done; exit 0;; "
         "esac\n",
         "git cat-file --batch-check produced unreadable output: bad size in \"" + object +
             " blob 36893488147419103232\""},
        {"case \"$*\" in *\"--batch-check\"*) while read o; do echo \"$o blob\"; done; exit 0;; esac\n",
         "git cat-file --batch-check produced unreadable output: unexpected header \"" + object + " blob\""},
    };
    for (const Case& c : cases) {
        StandInGit git(StandInGit::wrapping(c.prelude));
        auto result = scan::scan(head_baseline(repo), {});
        ASSERT_FALSE(result) << c.prelude;
        EXPECT_EQ(display(result.error()), c.error);
    }
}

TEST(ScanBadInput, PathsOutsideTheRootBecomeNotes) {
    GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("one");
    editor::testing::TempFolder outside;
    std::string object = repo.git({"rev-parse", "HEAD:a.txt"});
    // The diff names a path that climbs out of the root and a rename whose destination is
    // absolute; the listing adds one that climbs out halfway and one with a "." component. The
    // last would stay inside the root but is refused too, as it is not a plain relative path.
    StandInGit git(StandInGit::wrapping(
        "case \"$*\" in *\"diff --raw\"*) printf ':100644 100644 " + object + " " + object +
        " M\\0../escape\\0:100644 100644 " + object + " " + object +
        " R090\\0a.txt\\0/abs\\0'; exit 0;; *\"ls-files\"*) printf 'x/../../up\\0./dot\\0'; exit 0;; esac\n"));
    auto result = scan::scan(head_baseline(repo), {});
    // A bad path costs only its own row: the scan succeeds and leaves a note for each, those from
    // the diff before those from the listing.
    ASSERT_TRUE(result) << debug(result.error());
    EXPECT_TRUE(result->changed.empty());
    const std::string text = "git named a path outside the repository root";
    EXPECT_EQ(result->notes, (std::vector{SnapshotNote::for_path(WirePath{"../escape"}, text),
                                          SnapshotNote::for_path(WirePath{"/abs"}, text),
                                          SnapshotNote::for_path(WirePath{"x/../../up"}, text),
                                          SnapshotNote::for_path(WirePath{"./dot"}, text)}));
}

TEST(ScanBadInput, AGitThatNeverAnswersEndsTheScan) {
    GitRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("one");
    repo.write("a.txt", "b\n");
    ShortLimits limits;
    for (const std::string& step : {std::string("diff --raw"), std::string("--batch-check")}) {
        // exec puts sleep in the place of the shell, so ending the process ends the sleep itself
        // and leaves no child holding the output open.
        StandInGit git(StandInGit::wrapping("case \"$*\" in *\"" + step + "\"*) exec sleep 30;; esac\n"));
        auto result = scan::scan(head_baseline(repo), {});
        ASSERT_FALSE(result) << step;
        auto* failed = std::get_if<compare_error::GitFailed>(&result.error());
        ASSERT_NE(failed, nullptr) << debug(result.error());
        // There is no exit status, because git was given up on and did not finish by itself.
        EXPECT_FALSE(failed->status);
        EXPECT_EQ(failed->message, "no answer within 1 seconds");
    }
}

TEST(ScanBadInput, ADeletedObjectRefusesItsSide) {
    GitRepo repo;
    repo.write("a.txt", "will lose its blob\n");
    repo.commit_all("one");
    repo.write("a.txt", "new text\n");
    std::string object = repo.git({"rev-parse", "HEAD:a.txt"});
    // A freshly committed blob is stored as a loose object, in a folder named after the first two
    // digits of its id and a file named after the rest. Removing that file leaves the commit and
    // its tree intact.
    std::filesystem::remove(repo.path(".git/objects/" + object.substr(0, 2) + "/" + object.substr(2)));
    auto s = scanned(repo);
    ASSERT_EQ(s.changed.size(), 1u);
    // The row survives the loss: only the old side is refused, and the new side still has its
    // text.
    EXPECT_EQ(s.changed[0].kind, ChangeKind::Modified);
    EXPECT_EQ(s.changed[0].old_side,
              (Side{side::Refused{SideRefusal::git("object " + object + " is not in this repository")}}));
    EXPECT_EQ(text_of(s.changed[0].new_side), "new text\n");
}

TEST(ScanBadInput, AFileGrowingWhileReadStopsAtTheLimit) {
    editor::testing::TempFolder folder;
    constexpr std::size_t limit = 0x800000;
    // Starts 4096 bytes below the limit, so the first chunk of 65536 carries it past and the reads
    // can meet the file on either side.
    std::string path = folder.write("growing", std::string(limit - 4096, 'a'));
    // Written by this thread and read by the writer, so it has to be atomic.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        const std::string chunk(65536, 'b');
        while (!stop) {
            out << chunk;
            // Sends each chunk to the file at once; otherwise the stream could hold it back and
            // the file would grow less steadily while it is read.
            out.flush();
        }
    });
    // Each read ends: within the limit it is the content read, past it a refusal that read at most one
    // byte more than the limit, or the size the file had when looked at.
    for (int i = 0; i < 20; ++i) {
        Side side = to_side(disk_side(path, false));
        if (auto* refused = std::get_if<side::Refused>(&side)) {
            EXPECT_EQ(refused->refusal.kind, SideRefusal::Kind::TooLarge);
            EXPECT_GT(refused->refusal.size, limit);
        } else {
            auto* content = std::get_if<side::Content>(&side);
            ASSERT_NE(content, nullptr);
            auto* text = std::get_if<body::Text>(&content->body);
            // The file holds only the letters a and b, so content within the limit must always
            // count as text.
            ASSERT_NE(text, nullptr);
            EXPECT_LE(text->text.size(), limit);
        }
    }
    stop = true;
    // The file must have stopped growing before the last check, which compares the size in the
    // refusal with the size on disk in a separate look.
    writer.join();
    EXPECT_EQ(to_side(disk_side(path, false)),
              (Side{side::Refused{SideRefusal::too_large(std::filesystem::file_size(path))}}));
}

TEST(ScanOrder, ComponentByComponent) {
    ComponentLess less;
    // The first components decide: "a" is a prefix of "a.txt" and sorts first. A plain byte
    // comparison would give the opposite, as '/' comes after '.'.
    EXPECT_TRUE(less("a/b", "a.txt"));
    // Letters compare by byte value, 0x41 before 0x61, and not by the rules of a language.
    EXPECT_TRUE(less("A", "a"));
    // A path is not less than itself, which sorting and ordered containers require of a
    // comparison.
    EXPECT_FALSE(less("a", "a"));
    EXPECT_TRUE(plain_relative("a/b"));
    // A "." or ".." component is rejected wherever it stands, as is a leading slash, without first
    // working out whether the path would end up inside the root.
    EXPECT_FALSE(plain_relative("../a"));
    EXPECT_FALSE(plain_relative("a/./b"));
    EXPECT_FALSE(plain_relative("/a"));
}

} // namespace
