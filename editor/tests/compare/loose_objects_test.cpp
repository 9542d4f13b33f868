// Baseline blobs read straight from the object folders: the bytes are git's own, and anything that is not
// a sound loose blob goes back to git.

#include "comparison/repository/baseline.hpp"
#include "comparison/repository/loose_objects.hpp"
#include "comparison/repository/scan.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace {

using namespace editor::comparison;
using namespace editor::comparison::scan;
using editor::testing::git_in;
using editor::testing::git_ok;
using editor::testing::GitRepo;
using plumbing::LooseObjects;
namespace fs = std::filesystem;

// compressBound gives an upper limit for the packed length, and compress2 then writes the real
// length back into size. The final resize matters: without it the unused zero bytes would stay
// behind the stream, and a sound case would turn into one with trailing bytes, which the reader
// must refuse.
std::string deflated(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                        static_cast<uLong>(raw.size()), Z_BEST_SPEED),
              Z_OK);
    out.resize(size);
    return out;
}

// Reads in binary so that compressed bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Follows git's loose layout: the first two hex digits name the folder and the rest the file, so a
// 40-digit id gives a 38-character file name. An id shorter than two characters makes substr
// throw.
std::string object_path(const std::string& objects, const std::string& id) {
    return objects + "/" + id.substr(0, 2) + "/" + id.substr(2);
}

// Replaces a loose object's file (git writes them read-only).
void overwrite(const std::string& path, const std::string& bytes) {
    // Removing needs write permission on the folder, not on the file. Opening the read-only file
    // for truncation would fail for an ordinary user and leave the old bytes in place.
    fs::remove(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Uses EXPECT because ASSERT cannot return from a function that has a result. On failure the
// caller gets an empty snapshot, so the caller's check on the number of changes, or on equality
// with a filled snapshot, fails as well.
Snapshot scan_of(const std::string& root) {
    auto baseline = baseline::resolve(root, "HEAD", ComparisonMode::Direct);
    EXPECT_TRUE(baseline) << (baseline ? "" : debug(baseline.error()));
    if (!baseline) {
        return {};
    }
    auto s = scan::scan(*baseline, {});
    EXPECT_TRUE(s) << (s ? "" : debug(s.error()));
    return s ? *s : Snapshot{};
}

// 35 bytes: 17 in the first line and 18 in the second, newlines included. The headers built from
// its size therefore read "blob 35".
const std::string body_text = "        lda #$01\n        sta $d020\n";

TEST(LooseObjectInflate, OnlyASoundBlobOfTheCheckedSizeIsAccepted) {
    // The NUL is built as a one-character string, since appending the literal "\0" would append
    // nothing.
    const std::string header = "blob " + std::to_string(body_text.size()) + std::string(1, '\0');
    const std::string sound = deflated(header + body_text);
    // size stands for the length git reported beforehand, which need not match the header. An
    // expected nullopt means refusal, which is a different answer from an engaged empty string:
    // the empty blob must be read, not refused.
    struct Case {
        const char* what;
        std::string compressed;
        std::uint64_t size;
        std::optional<std::string> expected;
    };
    // Most cases spoil one thing and keep the rest sound. Dropping two bytes from the stream cuts
    // into zlib's four-byte check value, so the whole body could still be unpacked, yet it must be
    // refused. In the last case header, body and checked size agree on 8388609, one more than 8
    // MiB, which leaves the limit as the reason for refusal.
    const Case cases[] = {
        {"sound", sound, body_text.size(), body_text},
        {"empty blob", deflated(std::string("blob 0") + '\0'), 0, std::string()},
        {"binary body", deflated(std::string("blob 4") + '\0' + std::string("\0\1\2\3", 4)), 4,
         std::string("\0\1\2\3", 4)},
        {"another size was checked", sound, body_text.size() - 1, std::nullopt},
        {"body longer than its header", deflated(header + body_text + "x"), body_text.size(), std::nullopt},
        {"body shorter than its header", deflated(header + body_text.substr(1)), body_text.size(), std::nullopt},
        {"header and no body", deflated(std::string("blob 1") + '\0'), 1, std::nullopt},
        {"header and no body, a larger size", deflated(header), body_text.size(), std::nullopt},
        {"a tree", deflated("tree " + std::to_string(body_text.size()) + '\0' + body_text), body_text.size(),
         std::nullopt},
        {"header without its end", deflated("blob " + std::to_string(body_text.size())), body_text.size(),
         std::nullopt},
        {"truncated stream", sound.substr(0, sound.size() / 2), body_text.size(), std::nullopt},
        {"stream without its check value", sound.substr(0, sound.size() - 2), body_text.size(), std::nullopt},
        {"bytes after the stream", sound + "tail", body_text.size(), std::nullopt},
        {"not zlib at all", "blob 35\0garbage that is not compressed", body_text.size(), std::nullopt},
        {"nothing", "", body_text.size(), std::nullopt},
        {"past the comparison limit", deflated("blob 8388609" + std::string(1, '\0') + std::string(8388609, 'x')),
         8388609, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plumbing::inflate_blob(c.compressed, c.size), c.expected) << c.what;
    }
}

// Ids become path parts, so both length and alphabet count. The id with capitals, the one made of
// "../" steps and the one ending in a slash are 40 characters long, so a length check alone would
// let them through. 64 characters is the length of a SHA-256 id, which is refused too.
TEST(LooseObjectInflate, OnlyFullLowercaseSha1IdsNameFiles) {
    const std::pair<std::string, bool> cases[] = {
        {std::string(40, 'a'), true},
        {"0123456789abcdef0123456789abcdef01234567", true},
        {std::string(39, 'a'), false},
        {std::string(41, 'a'), false},
        {std::string(64, 'a'), false},
        {"0123456789ABCDEF0123456789abcdef01234567", false},
        {"../../../../../../../../../../etc/passwd", false},
        {"0123456789abcdef0123456789abcdef0123456/", false},
        {"", false},
    };
    for (const auto& [id, sound] : cases) {
        EXPECT_EQ(plumbing::is_sha1_hex(id), sound) << id;
    }
}

// Writes blobs of different kinds with real git, then compares the direct reader with `git
// cat-file` for the same id and size.
TEST(LooseBlobs, BytesAreThoseGitGives) {
    GitRepo repo;
    repo.write("text.asm", body_text);
    repo.write("crlf.txt", "one\r\ntwo\r\n");
    repo.write("empty", "");
    repo.write("binary.prg", std::string("\x01\x08\x00\x00\xff", 5));
    std::string large;
    // Multiplying by a prime and taking the remainder scatters the numbers, so the text does not
    // shrink to a short repeated pattern: i = 1 gives 7919, and i = 127 wraps from 1005713 to
    // 5710. The loop stops just past 3,000,000 bytes, below the 8 MiB limit tested above.
    for (long long i = 0; large.size() < 3'000'000; ++i) {
        large += std::to_string(i * 7919 % 1000003) + (i % 13 == 0 ? "\n" : " ");
    }
    repo.write("large.txt", large);
    // Git stores a symbolic link as a blob holding its target, so this one has the eight bytes
    // "text.asm" and not the content of that file.
    fs::create_symlink("text.asm", repo.path("link"));
    repo.commit_all("one");
    auto loose = LooseObjects::locate(repo.root());
    ASSERT_TRUE(loose);
    ASSERT_FALSE(loose->folders().empty());
    // Both sides are made canonical because the same folder can be spelled in several ways, for
    // example through a symbolic link in the temporary path.
    EXPECT_EQ(fs::canonical(loose->folders().front()), fs::canonical(repo.path(".git/objects")));
    for (const std::string path : {"text.asm", "crlf.txt", "empty", "binary.prg", "large.txt", "link"}) {
        const std::string id = repo.git({"rev-parse", "HEAD:" + path});
        const auto size = std::stoull(repo.git({"cat-file", "-s", id}));
        EXPECT_TRUE(loose->holds(id)) << path;
        auto bytes = loose->blob(id, size);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(*bytes, git_in(repo.root(), {"cat-file", "blob", id}).out) << path;
        // A size that disagrees with the object is refused outright; the reader does not cut or
        // pad the body to fit.
        EXPECT_FALSE(loose->blob(id, size + 1)) << path;
    }
    // A loose object that is not a blob is left to git.
    const std::string commit = repo.git({"rev-parse", "HEAD"});
    // holds answers whether a loose file exists, whatever its kind; it is blob that looks inside
    // and turns the commit down.
    EXPECT_TRUE(loose->holds(commit));
    EXPECT_FALSE(loose->blob(commit, std::stoull(repo.git({"cat-file", "-s", commit}))));
    // Forty zeros pass as a well-formed id, so this reaches the lookup and finds no file. Asking
    // for size 0 must not turn the missing object into an empty blob.
    EXPECT_FALSE(loose->holds(std::string(40, '0')));
    EXPECT_FALSE(loose->blob(std::string(40, '0'), 0));
}

// Where git keeps the objects, as it says, whatever layout the repository has.
TEST(LooseBlobs, FoundInEveryRepositoryLayout) {
    editor::testing::TempFolder folder;
    const std::string main_root = folder / "main";
    fs::create_directories(main_root);
    git_ok(main_root, {"init", "-q"});
    std::ofstream(main_root + "/a.asm") << body_text;
    git_ok(main_root, {"add", "-A"});
    git_ok(main_root, {"commit", "-q", "-m", "one"});
    // A blob's id depends on its content alone, so this id also names the file committed
    // separately in the second repository below.
    const std::string id = git_ok(main_root, {"rev-parse", "HEAD:a.asm"});
    // A linked worktree has a .git file instead of a folder, and its objects stay in the main
    // repository.
    git_ok(main_root, {"worktree", "add", "-q", "-b", "side", folder / "linked"});
    const std::string separate = folder / "separate";
    fs::create_directories(separate);
    git_ok(separate, {"init", "-q", "--separate-git-dir", folder / "separate.git"});
    std::ofstream(separate + "/a.asm") << body_text;
    git_ok(separate, {"add", "-A"});
    git_ok(separate, {"commit", "-q", "-m", "one"});
    // A shared clone copies no objects; it records the source's object folder as an alternate. The
    // blob is thus found only if alternates are followed.
    git_ok(folder.path(), {"clone", "-q", "--shared", main_root, folder / "borrower"});
    struct Case {
        std::string root;
        std::string objects; // where the blob lies
    };
    const Case cases[] = {
        {folder / "linked", main_root + "/.git/objects"},
        {separate, folder / "separate.git/objects"},
        {folder / "borrower", main_root + "/.git/objects"},
    };
    for (const Case& c : cases) {
        auto loose = LooseObjects::locate(c.root);
        ASSERT_TRUE(loose) << c.root;
        EXPECT_TRUE(loose->holds(id)) << c.root;
        EXPECT_EQ(loose->blob(id, body_text.size()), body_text) << c.root;
        bool listed = false;
        // Looks through the whole list because a borrowing repository has its own folder besides
        // the alternate. equivalent compares the folders themselves, not their spelling, and with
        // an error code a missing folder counts as no match instead of throwing.
        for (const std::string& objects : loose->folders()) {
            std::error_code ignored;
            listed = listed || fs::equivalent(objects, c.objects, ignored);
        }
        EXPECT_TRUE(listed) << c.root;
        // The scan from that working tree reads the edited file's old side.
        std::ofstream(c.root + "/a.asm", std::ios::app) << "        rts\n";
        // The line was appended to the working file only, so the old side must still be the
        // committed text without the added rts.
        Snapshot s = scan_of(c.root);
        ASSERT_EQ(s.changed.size(), 1u) << c.root;
        EXPECT_EQ(s.changed[0].kind, ChangeKind::Modified);
        EXPECT_EQ(s.changed[0].old_side, (Side{side::Content{false, body::Text{body_text}}})) << c.root;
    }
}

TEST(LooseBlobs, OtherObjectNamesAreLeftToGit) {
    GitRepo repo({"--object-format=sha256"});
    repo.write("a.asm", body_text);
    repo.commit_all("one");
    // locate declines the whole repository here, and the scan below must still deliver the old
    // text by way of git.
    EXPECT_FALSE(LooseObjects::locate(repo.root()));
    repo.write("a.asm", "changed\n");
    Snapshot s = scan_of(repo.root());
    ASSERT_EQ(s.changed.size(), 1u);
    EXPECT_EQ(s.changed[0].old_side, (Side{side::Content{false, body::Text{body_text}}}));
}

// A repository whose objects git has packed gives the same scan as before, read through git.
TEST(LooseBlobs, PackedObjectsGiveTheSameScan) {
    GitRepo repo;
    for (int i = 0; i < 40; ++i) {
        repo.write("src/file" + std::to_string(i) + ".asm", "; file " + std::to_string(i) + "\n" + body_text);
    }
    repo.write("gone.asm", body_text + "; gone\n");
    repo.write("moving.asm", body_text + "; moving\n");
    // The explicit length keeps the bytes after the leading NUL, where a plain literal would end
    // at once.
    repo.write("tool.bin", std::string("\x00\x01binary", 8));
    repo.commit_all("one");
    for (int i = 0; i < 40; i += 3) {
        repo.write("src/file" + std::to_string(i) + ".asm", "; edited " + std::to_string(i) + "\n");
    }
    fs::remove(repo.path("gone.asm"));
    fs::rename(repo.path("moving.asm"), repo.path("moved.asm"));
    repo.write("tool.bin", std::string("\x00\x02binary", 8));
    repo.write("new.asm", "; new\n");
    const std::string edited = repo.git({"rev-parse", "HEAD:src/file0.asm"});
    Snapshot loose = scan_of(repo.root());
    // The loop edits files 0, 3, up to 39, which makes 14. The other four are the deleted
    // gone.asm, the changed tool.bin, the new new.asm and the move, which counts as one entry and
    // not two.
    ASSERT_EQ(loose.changed.size(), 14u + 4u);

    // gc moves reachable objects into a pack and drops their loose copies. The first scan has to
    // be taken before this, as it is the expected value for the second.
    repo.git({"gc", "-q", "--prune=now"});
    auto objects = LooseObjects::locate(repo.root());
    ASSERT_TRUE(objects);
    // The object still exists for git, as the size query below shows, but it has no loose file any
    // more, so the direct reader has to give it up.
    EXPECT_FALSE(objects->holds(edited));
    EXPECT_FALSE(objects->blob(edited, std::stoull(repo.git({"cat-file", "-s", edited}))));
    EXPECT_EQ(scan_of(repo.root()), loose);
}

// A damaged loose object never gives made-up content: git answers for it, or the scan fails with git's
// complaint.
TEST(LooseBlobs, DamagedObjectsNeverGiveContent) {
    const std::string header = "blob " + std::to_string(body_text.size()) + std::string(1, '\0');
    struct Case {
        const char* what;
        std::string bytes; // empty: the object's own bytes cut in half
    };
    const Case cases[] = {
        {"truncated", ""},
        {"garbage", "this is not a zlib stream at all, just bytes"},
        {"longer body than its header", deflated(header + body_text + "extra")},
        {"another kind", deflated("tree " + std::to_string(body_text.size()) + '\0' + body_text)},
        {"bytes after the stream", "tail"},
        {"empty file", std::string()},
        // git answers such an object with its header and no body; were it asked through its batch stream, the
        // reader would wait for a body that never comes (the limits below let no wait end by its clock).
        {"body missing after its header", deflated(header)},
    };
    plumbing::Limits endless;
    endless.run_time = endless.exchange_time = std::chrono::hours(24);
    // set_limits hands back the limits it replaces, and the destructor puts them back. A
    // destructor is needed because a failing ASSERT returns from the middle of the test, and the
    // day-long limits would otherwise stay on for later tests.
    struct Restore {
        plumbing::Limits saved;
        ~Restore() { plumbing::set_limits(saved); }
    } restore{plumbing::set_limits(endless)};
    for (const Case& c : cases) {
        // A fresh repository per case keeps one case's damage out of the next.
        GitRepo repo;
        repo.write("a.asm", body_text);
        repo.write("b.asm", "; b\n");
        repo.commit_all("one");
        repo.write("a.asm", "changed\n");
        repo.write("b.asm", "; b changed\n");
        const std::string id = repo.git({"rev-parse", "HEAD:a.asm"});
        const std::string file = object_path(repo.path(".git/objects"), id);
        const std::string own = file_bytes(file);
        std::string damaged = c.bytes;
        // The case's name picks the treatment, not its bytes: "truncated" and "empty file" both
        // carry an empty string, but the latter really writes a file of zero length.
        if (std::string(c.what) == "truncated") {
            damaged = own.substr(0, own.size() / 2);
        } else if (std::string(c.what) == "bytes after the stream") {
            damaged = own + c.bytes;
        }
        overwrite(file, damaged);
        auto loose = LooseObjects::locate(repo.root());
        ASSERT_TRUE(loose);
        // The direct reader must refuse each of these by itself, before the scan shows what git
        // makes of them.
        EXPECT_FALSE(loose->blob(id, body_text.size())) << c.what;

        auto baseline = baseline::resolve(repo.root(), "HEAD", ComparisonMode::Direct);
        // Only the blob was damaged; commit and tree are intact, so the baseline must still
        // resolve.
        ASSERT_TRUE(baseline);
        auto result = scan::scan(*baseline, {});
        if (!result) {
            EXPECT_FALSE(display(result.error()).empty()) << c.what;
            continue;
        }
        ASSERT_EQ(result->changed.size(), 2u) << c.what;
        // Relies on the changes coming in path order, a.asm before b.asm.
        const ChangedFile& a = result->changed[0];
        const ChangedFile& b = result->changed[1];
        // Refused, or what git itself made of the object; and the sound object beside it read as ever.
        const Side original{side::Content{false, body::Text{body_text}}};
        EXPECT_TRUE(std::holds_alternative<side::Refused>(a.old_side) || a.old_side == original) << c.what;
        EXPECT_EQ(b.old_side, (Side{side::Content{false, body::Text{"; b\n"}}})) << c.what;
    }
}

} // namespace
