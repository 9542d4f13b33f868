// Our context-0 hunks against real git: as a patch they turn A into B (and back), and where every line
// is unique they are git's own histogram hunks.

#include <diff/diff.hpp>

#include <core/process.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Scratch = test_support::TempFolder;
using test_support::read_file;

// The stream is a temporary, so it is flushed and closed when the statement ends, before git reads
// the file. Binary mode keeps the line breaks as given.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Runs git with the machine's own configuration and language shut out, since either could change
// the output the tests parse. If the process gives no result, the failure is recorded and a
// default Output returned, so the caller's own check runs next.
core::process::Output git(const fs::path& cwd, std::vector<std::string> args) {
    core::process::Command c{.program = "git", .args = std::move(args), .cwd = cwd};
    c.env["LC_ALL"] = "C";
    c.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    c.env["GIT_CONFIG_NOSYSTEM"] = "1";
    c.timeout = std::chrono::seconds(120);
    auto out = core::process::run(c);
    EXPECT_TRUE(out.has_value());
    return out ? *out : core::process::Output{};
}

// Every line gets a break, the last one too, so the patches need no marker for a missing final
// newline.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

// A mutated copy: lines deleted, inserted and replaced at random.
std::vector<std::string> mutate(const std::vector<std::string>& a, std::mt19937& rng,
                                const std::function<std::string()>& fresh) {
    std::vector<std::string> b;
    // Ten equally likely rolls: 0 deletes, 1 replaces, 2 inserts before the line, and the other
    // seven keep it unchanged.
    std::uniform_int_distribution<int> pick(0, 9);
    for (const auto& line : a) {
        int roll = pick(rng);
        if (roll == 0) {
            continue; // deleted
        }
        if (roll == 1) {
            b.push_back(fresh()); // replaced
            continue;
        }
        if (roll == 2) {
            b.push_back(fresh()); // inserted before
        }
        b.push_back(line);
    }
    // The loop inserts only before a line it keeps, so additions after the last line are made
    // here, in three of ten cases.
    if (pick(rng) < 3) {
        b.push_back(fresh());
    }
    // B keeps at least one line, so no patch has to empty a file.
    if (b.empty()) {
        b.push_back(fresh());
    }
    return b;
}

// Takes a zero-based start and drops a length of 1: (4, 1) gives "5", (4, 2) gives "5,2" and (4,
// 0) gives "4,0".
std::string range(std::size_t start, std::size_t len) {
    // Unified-diff numbering: a range of length 0 names the line before it.
    std::size_t first = len == 0 ? start : start + 1;
    return len == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(len);
}

std::string hunk_header(const diff::Hunk& h) {
    return "@@ -" + range(h.a_start, h.a_len) + " +" + range(h.b_start, h.b_len) + " @@";
}

// Change positions count from the start of the whole file, so they index a and b directly. Deleted
// lines are taken from a and inserted ones from b.
std::string zero_context_patch(const std::string& name, const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
    auto d = diff::diff_texts(join_lines(a), join_lines(b));
    std::string out = "diff --git a/" + name + " b/" + name + "\n--- a/" + name + "\n+++ b/" + name + "\n";
    for (const auto& h : d.hunks(0)) {
        out += hunk_header(h) + "\n";
        for (const auto& c : h.changes) {
            if (c.kind == diff::DiffOp::Delete) {
                for (std::size_t i = 0; i < c.a_len; ++i) {
                    out += "-" + a[c.a_start + i] + "\n";
                }
            } else if (c.kind == diff::DiffOp::Insert) {
                for (std::size_t i = 0; i < c.b_len; ++i) {
                    out += "+" + b[c.b_start + i] + "\n";
                }
            }
        }
    }
    return out;
}

TEST(GitAgreement, ZeroContextHunksApplyBothWays) {
    Scratch dir;
    std::mt19937 rng(20261214);
    // So few distinct lines, an empty one among them, make repeats common and the choice of pairs
    // ambiguous. Git's hunks might differ here, so this test checks only what the patch does.
    const char* alphabet[] = {"lda #0", "sta $d020", "rts", "", "  nop", "jmp loop", "inx"};
    // The upper bound is the last index of the alphabet above; the two must change together.
    std::uniform_int_distribution<int> letter(0, 6);
    std::uniform_int_distribution<int> length(1, 40);
    auto fresh = [&] { return std::string(alphabet[letter(rng)]); };
    std::string patch;
    std::map<std::string, std::pair<std::string, std::string>> files;
    for (int n = 0; n < 300; ++n) {
        std::vector<std::string> a;
        int count = length(rng);
        for (int i = 0; i < count; ++i) {
            a.push_back(fresh());
        }
        auto b = mutate(a, rng, fresh);
        std::string name = "f" + std::to_string(n);
        write_file(dir.path() / name, join_lines(a));
        files[name] = {join_lines(a), join_lines(b)};
        // Equal texts have no hunks, so they would add a bare file header to the patch.
        if (a != b) {
            patch += zero_context_patch(name, a, b);
        }
    }
    write_file(dir.path() / "change.patch", patch);

    // Without --unidiff-zero, git apply refuses hunks that have no context lines. One patch for
    // all the files keeps this to a single git run per direction.
    auto forward = git(dir.path(), {"apply", "--unidiff-zero", "change.patch"});
    ASSERT_TRUE(forward.success()) << forward.err;
    for (const auto& [name, texts] : files) {
        ASSERT_EQ(read_file(dir.path() / name), texts.second) << name;
    }
    // Reversing relies on the forward run having left B's text in the files, so it has to come
    // second.
    auto back = git(dir.path(), {"apply", "-R", "--unidiff-zero", "change.patch"});
    ASSERT_TRUE(back.success()) << back.err;
    for (const auto& [name, texts] : files) {
        ASSERT_EQ(read_file(dir.path() / name), texts.first) << name;
    }
}

// The hunk headers git prints for each file of a folder diff, keyed by file name.
std::map<std::string, std::vector<std::string>> git_headers(const std::string& output) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(output);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (line.rfind("diff --git ", 0) == 0) {
            // The name is what follows the last slash: "diff --git a/a/f3 b/b/f3" gives "f3". This
            // works because the test files lie directly in their folders.
            current = line.substr(line.rfind('/') + 1);
            out[current];
        } else if (line.rfind("@@ ", 0) == 0) {
            // Git may append a section heading after the closing marks, which our headers lack, so
            // "@@ -3 +3 @@ unique 1" is cut to "@@ -3 +3 @@". The opening marks have no space
            // before them, so the search finds the closing ones.
            out[current].push_back(line.substr(0, line.find(" @@") + 3));
        }
    }
    return out;
}

TEST(GitAgreement, UniqueLinesGiveGitsHistogramHunks) {
    Scratch dir;
    std::mt19937 rng(7);
    // The counter runs on across all files and mutations, so no line text is made twice.
    int next_id = 0;
    std::uniform_int_distribution<int> length(1, 60);
    auto fresh = [&] { return "unique " + std::to_string(next_id++); };
    std::map<std::string, std::vector<std::string>> ours;
    for (int n = 0; n < 300; ++n) {
        std::vector<std::string> a;
        int count = length(rng);
        for (int i = 0; i < count; ++i) {
            a.push_back(fresh());
        }
        auto b = mutate(a, rng, fresh);
        // Moves make the anchor choice matter: swap two blocks of B now and then.
        if (n % 3 == 0 && b.size() > 6) {
            // The last line stays in place. With 9 lines, the first 3 move behind the next 5,
            // giving the order 3 4 5 6 7 0 1 2 8.
            std::rotate(b.begin(), b.begin() + static_cast<long>(b.size() / 3), b.end() - 1);
        }
        std::string name = "f" + std::to_string(n);
        write_file(dir.path() / "a" / name, join_lines(a));
        write_file(dir.path() / "b" / name, join_lines(b));
        std::vector<std::string> headers;
        for (const auto& h : diff::diff_texts(join_lines(a), join_lines(b)).hunks(0)) {
            headers.push_back(hunk_header(h));
        }
        // Git prints nothing for a pair of equal files, so such a pair gets no entry here either
        // and the two maps can be compared by size.
        if (!headers.empty()) {
            ours[name] = headers;
        }
    }
    auto out = git(dir.path(), {"diff", "--no-index", "--histogram", "-U0", "--no-color", "a", "b"});
    // With --no-index, git exits with 1 when it found differences, so 1 is the expected outcome
    // and 0 would mean none were seen.
    ASSERT_EQ(out.status.code, 1) << out.err;
    auto theirs = git_headers(out.out);
    // Compared before the loop, because theirs[name] adds an empty entry for a missing file. This
    // also catches files for which only git reports changes.
    EXPECT_EQ(theirs.size(), ours.size());
    for (const auto& [name, headers] : ours) {
        EXPECT_EQ(theirs[name], headers) << name;
    }
}

} // namespace
