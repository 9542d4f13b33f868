// Hostile loose objects against the real git: whatever the comparison's own reader answers for an object,
// `git cat-file` gives the same bytes; anything else must be left to git.

#include "comparison/repository/loose_objects.hpp"
#include "compare/git_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <zlib.h>

namespace {

using editor::comparison::plumbing::LooseObjects;
using editor::testing::git_in;
using editor::testing::GitRepo;
namespace fs = std::filesystem;

// One zlib stream of `raw`, finished (a sound stream) or only flushed (no end, no check value).
std::string fuzz_zlib(const std::string& raw, int level, bool finish) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, level), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(raw.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

struct HostileObject {
    std::string what;
    std::string file;   // the loose file's bytes
    bool sound = false; // a blob git would write, which the reader must read itself
    std::string body;
};

// A blob header and body that disagree in many ways, packed in streams that are whole, cut, flipped, doubled
// or trailed by bytes. The seed is fixed so a failure names a case that comes back.
std::vector<HostileObject> hostile_objects() {
    std::mt19937 random(0x4c4f4f53);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* kinds[] = {"blob", "blob", "blob", "blob", "tree", "Blob", "blobs", "commit"};
    std::vector<HostileObject> out;
    // The object that made the reader give one NUL byte: a header of one byte and no body.
    out.push_back({"header \"blob 1\" and no body", fuzz_zlib(std::string("blob 1") + '\0', 1, true)});
    out.push_back({"header \"blob 3\" and no body", fuzz_zlib(std::string("blob 3") + '\0', 9, true)});
    out.push_back({"empty blob", fuzz_zlib(std::string("blob 0") + '\0', 1, true), true, ""});
    for (int i = 0; i < 240; ++i) {
        std::string body;
        for (int n = below(7); n > 0; --n) {
            body += "a\0\n\xff"[below(4)];
        }
        const std::string kind = kinds[below(8)];
        long long claimed = static_cast<long long>(body.size());
        const int skew = below(10);
        if (skew == 0) {
            claimed -= 1 + below(2);
        } else if (skew == 1) {
            claimed += 1 + below(2);
        }
        std::string size_text = std::to_string(claimed);
        const int spelling = below(12);
        if (spelling == 0) {
            size_text = "0" + size_text;
        } else if (spelling == 1) {
            size_text = "+" + size_text;
        } else if (spelling == 2) {
            size_text = " " + size_text;
        }
        std::string header = kind + " " + size_text;
        const int ending = below(14);
        if (ending == 1) {
            header += std::string("\0\0", 2);
        } else if (ending != 0) {
            header += '\0';
        }
        const int level = std::array{0, 1, 6, 9}[below(4)];
        const int shape = below(8);
        std::string file;
        std::string what = fmt::format("#{} {:?} + {:?}, level {}", i, header, body, level);
        if (shape == 0) {
            file = fuzz_zlib(header + body, level, false);
            what += ", stream not ended";
        } else if (shape == 1) {
            file = fuzz_zlib(header, level, true) + fuzz_zlib(body, level, true);
            what += ", header and body in two streams";
        } else {
            file = fuzz_zlib(header + body, level, true);
        }
        const int damage = below(10);
        if (damage == 0 && !file.empty()) {
            file.resize(static_cast<std::size_t>(below(static_cast<int>(file.size()))));
            what += fmt::format(", cut to {} bytes", file.size());
        } else if (damage == 1 && !file.empty()) {
            const auto at = static_cast<std::size_t>(below(static_cast<int>(file.size())));
            file[at] = static_cast<char>(file[at] ^ (1 << below(8)));
            what += fmt::format(", bit flipped at {}", at);
        } else if (damage == 2) {
            file += std::string("\0x", 1 + below(2));
            what += ", bytes after the stream";
        }
        const bool sound = shape >= 2 && damage > 2 && kind == "blob" && skew > 1 && spelling > 2 && ending > 1;
        out.push_back({what, file, sound, body});
    }
    return out;
}

TEST(LooseObjectFuzz, TheReaderNeverAnswersOtherwiseThanGit) {
    GitRepo repo;
    const std::string objects = repo.path(".git/objects");
    auto loose = LooseObjects::locate(repo.root());
    ASSERT_TRUE(loose);
    int read_here = 0;
    int object_number = 0;
    for (const HostileObject& object : hostile_objects()) {
        const std::string id = fmt::format("{:040x}", 0xabc000 + ++object_number);
        fs::create_directories(objects + "/" + id.substr(0, 2));
        std::ofstream(objects + "/" + id.substr(0, 2) + "/" + id.substr(2), std::ios::binary | std::ios::trunc)
            << object.file;
        ASSERT_TRUE(loose->holds(id)) << object.what;
        // The comparison asks with the size git's own check gave; where git gives none, any size at all.
        const auto size_run = git_in(repo.root(), {"cat-file", "-s", id});
        std::vector<std::uint64_t> sizes;
        if (size_run.status == 0) {
            sizes.push_back(std::stoull(size_run.out));
        } else {
            sizes = {0, 1, 2, 3, object.body.size()};
        }
        for (std::uint64_t size : sizes) {
            const auto bytes = loose->blob(id, size);
            if (object.sound) {
                EXPECT_EQ(bytes, object.body) << object.what;
            }
            if (!bytes) {
                continue;
            }
            ++read_here;
            EXPECT_EQ(size_run.status, 0) << object.what << ": git has no size for what the reader read";
            EXPECT_EQ(git_in(repo.root(), {"cat-file", "-t", id}).out, "blob\n") << object.what;
            const auto content = git_in(repo.root(), {"cat-file", "blob", id});
            EXPECT_EQ(content.status, 0) << object.what << ": " << content.err;
            EXPECT_EQ(*bytes, content.out) << object.what;
            EXPECT_EQ(bytes->size(), size) << object.what;
        }
    }
    // The table holds sound blobs too, so a reader that refused everything would not pass.
    EXPECT_GT(read_here, 20);
}

} // namespace
