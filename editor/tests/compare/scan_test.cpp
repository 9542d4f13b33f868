// The working-tree scan against repositories made by real git.

#include "comparison/baseline.hpp"
#include "comparison/scan.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace editor::comparison;
using namespace editor::comparison::scan;
using editor::testing::git_ok;
using editor::testing::GitRepo;

Baseline head_baseline(const GitRepo& repo) {
    auto b = baseline::resolve(repo.root(), "HEAD", ComparisonMode::Direct);
    EXPECT_TRUE(b) << (b ? "" : debug(b.error()));
    return b ? *b : Baseline{};
}

Snapshot scanned(const GitRepo& repo, const std::vector<LiveBuffer>& buffers = {}) {
    auto s = scan::scan(head_baseline(repo), buffers);
    EXPECT_TRUE(s) << (s ? "" : debug(s.error()));
    return s ? *s : Snapshot{};
}

const ChangedFile* find(const Snapshot& s, const std::string& path) {
    for (const ChangedFile& f : s.changed) {
        if (f.path.path == path) {
            return &f;
        }
    }
    return nullptr;
}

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
    repo.write("binary.bin", std::string("\x00\x01\x02", 3));
    repo.write("became_link", "target\n");
    repo.write("became_dir", "file\n");
    repo.write("became_fifo", "file\n");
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
    repo.write("crlf.txt", "line\r\nline two\r\n");
    ::chmod(repo.path("mode.sh").c_str(), 0755);
    repo.write("binary.bin", std::string("\x00\x01\x03", 3));
    std::filesystem::remove(repo.path("became_link"));
    ::symlink("elsewhere", repo.path("became_link").c_str());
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
    repo.git({"mv", "moved_by_git.txt", "renamed_by_git.txt"});
    index_before = editor::testing::index_fingerprint(repo.root());
    std::filesystem::rename(repo.path("old_place.txt"), repo.path("new_place.txt"));

    auto s = scanned(repo);
    EXPECT_EQ(editor::testing::index_fingerprint(repo.root()), index_before);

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
    std::vector<std::pair<std::string, ChangeKind>> ours;
    for (const ChangedFile& f : s.changed) {
        ours.emplace_back(f.path.path, f.kind);
    }
    EXPECT_EQ(ours, std::vector(std::begin(expected), std::end(expected)));

    // Every path git names is here, and nothing else but the paired rename's missing source.
    std::set<std::string> git_paths;
    std::string names = git_ok(repo.root(), {"diff", "--name-only", "-z", "-M", "HEAD"});
    for (std::string_view p : plumbing::nul_fields(names)) {
        if (!p.empty()) {
            git_paths.insert(std::string(p));
        }
    }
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

TEST(WorkingTreeScan, UnsavedBuffersStandInForTheirFiles) {
    GitRepo repo;
    repo.write("edited.txt", "saved\n");
    repo.write("untouched.txt", "same\n");
    repo.write("deleted_but_open.txt", "kept in the editor\n");
    repo.commit_all("one");
    std::filesystem::remove(repo.path("deleted_but_open.txt"));
    editor::testing::TempFolder elsewhere;

    std::vector<LiveBuffer> buffers{
        {WirePath{repo.path("edited.txt")}, 1, 5, "unsaved\n"},
        {WirePath{repo.path("untouched.txt")}, 2, 1, "same\n"},
        {WirePath{repo.path("never_saved.txt")}, 3, 2, "new text\n"},
        {WirePath{repo.path("deleted_but_open.txt")}, 4, 1, "kept in the editor\n"},
        {WirePath{elsewhere / "outside.txt"}, 5, 1, "x\n"},
        {WirePath{repo.root()}, 6, 1, "root\n"},
    };
    auto s = scanned(repo, buffers);
    ASSERT_EQ(s.changed.size(), 2u);
    const ChangedFile* edited = find(s, "edited.txt");
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->kind, ChangeKind::Modified);
    EXPECT_EQ(edited->current_source, CurrentSource::Buffer);
    EXPECT_TRUE(edited->unsaved_only);
    EXPECT_EQ(edited->live, (LiveDocument{WirePath{repo.path("edited.txt")}, 1, 5}));
    const ChangedFile* fresh = find(s, "never_saved.txt");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->kind, ChangeKind::Added);
    EXPECT_TRUE(fresh->unsaved_only);
    // Matched buffers are listed even without a row; buffers outside the root are not.
    ASSERT_EQ(s.documents.size(), 4u);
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
    std::string hundred(99, 'x');
    repo.write("control100.txt", hundred + "\x0b");
    repo.write("control101.txt", hundred + "x\x1b");
    auto s = scanned(repo);
    EXPECT_EQ(find(s, "exact.bin")->kind, ChangeKind::Modified);
    EXPECT_EQ(find(s, "over.bin")->kind, ChangeKind::Modified);
    EXPECT_EQ(find(s, "over.bin")->old_side, (Side{side::Refused{SideRefusal::too_large(limit + 1)}}));
    EXPECT_EQ(find(s, "over.bin")->new_side, (Side{side::Refused{SideRefusal::too_large(limit + 1)}}));
    EXPECT_EQ(find(s, "control100.txt")->new_side, (Side{side::Content{false, body::Binary{100}}}));
    EXPECT_EQ(text_of(find(s, "control101.txt")->new_side), hundred + "x\x1b");

    EXPECT_FALSE(classify("", false).text == std::nullopt);
    EXPECT_FALSE(classify(std::string("\0", 1), false).text);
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
    EXPECT_EQ(ours, std::set<std::string>(std::begin(names), std::end(names)));
}

TEST(WorkingTreeScan, SubmoduleAtAnotherCommitIsATypeChange) {
    GitRepo inner;
    inner.write("x", "1\n");
    inner.commit_all("one");
    GitRepo repo;
    repo.write("top", "t\n");
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.root(), "sub"});
    repo.commit_all("with submodule");
    std::string recorded = repo.git({"rev-parse", "HEAD:sub"});
    git_ok(repo.path("sub"), {"commit", "-q", "--allow-empty", "-m", "moved on"});
    auto s = scanned(repo);
    const ChangedFile* sub = find(s, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->kind, ChangeKind::TypeChanged);
    EXPECT_EQ(sub->old_side, (Side{side::Submodule{CommitId{recorded}}}));
    EXPECT_EQ(sub->new_side, (Side{side::Directory{}}));
}

TEST(WorkingTreeScan, AGoneBaselineEndsTheScan) {
    GitRepo repo;
    repo.write("a", "a\n");
    repo.commit_all("one");
    Baseline b = head_baseline(repo);
    b.compared = CommitId{std::string(40, 'e')};
    auto s = scan::scan(b, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(display(s.error()), "the compared commit eeeeeeeee is no longer in this repository");
}

TEST(UntrackedRenames, LimitsBecomeNotes) {
    std::vector<Row> rows;
    auto add = [&rows](std::string key, ChangeKind kind, std::string content) {
        Row row;
        row.key = key;
        row.file.path = WirePath{key};
        row.file.kind = kind;
        row.rename_content = std::move(content);
        rows.push_back(std::move(row));
    };
    for (int i = 0; i < 401; ++i) {
        add("d" + std::to_string(i), ChangeKind::Deleted, "x");
    }
    add("new", ChangeKind::Added, "x");
    std::vector<SnapshotNote> notes;
    ASSERT_TRUE(pair_untracked_renames(rows, notes));
    EXPECT_EQ(notes, (std::vector{SnapshotNote::general("401 deletions and 1 additions is past the 400-path limit")}));

    rows.clear();
    notes.clear();
    add("old", ChangeKind::Deleted, std::string(0x1000000, 'a'));
    add("new", ChangeKind::Added, std::string(0x1000001, 'a'));
    ASSERT_TRUE(pair_untracked_renames(rows, notes));
    EXPECT_EQ(notes,
              (std::vector{SnapshotNote::general("33554433 bytes of candidates is past the 33554432-byte limit")}));

    rows.clear();
    notes.clear();
    add("only_deleted", ChangeKind::Deleted, "x");
    ASSERT_TRUE(pair_untracked_renames(rows, notes));
    EXPECT_TRUE(notes.empty());
}

TEST(ScanOrder, ComponentByComponent) {
    ComponentLess less;
    EXPECT_TRUE(less("a/b", "a.txt"));
    EXPECT_TRUE(less("A", "a"));
    EXPECT_FALSE(less("a", "a"));
    EXPECT_TRUE(plain_relative("a/b"));
    EXPECT_FALSE(plain_relative("../a"));
    EXPECT_FALSE(plain_relative("a/./b"));
    EXPECT_FALSE(plain_relative("/a"));
}

} // namespace
