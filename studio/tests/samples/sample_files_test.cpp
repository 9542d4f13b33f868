/*
 * Compares every file of every sample with a recorded name, length and hash. One index runs
 * through the nested loops over samples and files and through the flat table as well, so the order
 * of both lists is tested along with the bytes. A file added or dropped in the middle therefore
 * puts the rows after it out of step.
 */
#include <studio/samples/samples.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

// The byte is read as unsigned char because a negative signed char would widen with its high bits
// set and change the hash. The product wraps modulo 2^64, as FNV-1a expects.
std::uint64_t sample_bytes_fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 0x100000001b3u;
    }
    return hash;
}

struct SampleFileSum {
    std::string_view sample;
    std::string_view file;
    std::size_t size;
    std::uint64_t fnv1a;
};

// Each sample's files, in the order a copy writes them, with the length and FNV-1a hash of their bytes.
constexpr SampleFileSum sample_file_sums[] = {
    {"c64-basic-hello", "tamlore-project.json", 549, 0xd799e82ff1e94525},
    {"c64-basic-hello", "main.bas", 212, 0xf1566f8b23eb8a2b},
    {"c64-asm-hello", "tamlore-project.json", 567, 0x312453ba528e4675},
    {"c64-asm-hello", "main.asm", 1693, 0xc62aabe576be0083},
    {"c64-acme-hello", "tamlore-project.json", 534, 0x71d348a8223491ba},
    {"c64-acme-hello", "main.asm", 2206, 0xec73edc9c1ab267c},
    {"mega65-asm-hello", "tamlore-project.json", 559, 0x3985d44dabcbf033},
    {"mega65-asm-hello", "main.asm", 1168, 0xdea03371bdc52d69},
    {"mega65-basic-hello", "tamlore-project.json", 559, 0xaeed7c9cdf1795c9},
    {"mega65-basic-hello", "main.bas", 208, 0xa0cd2e5d45f1637f},
    {"amiga-asm-hello", "tamlore-project.json", 971, 0xb2081548f23998ed},
    {"amiga-asm-hello", "main.s", 1138, 0x818f03fda72e333b},
    {"amiga-c-hello", "tamlore-project.json", 872, 0xd33261b65e23e9c4},
    {"amiga-c-hello", "main.c", 195, 0xe7be192c0b091267},
};

TEST(SampleFiles, EverySampleCarriesItsFilesByteForByte) {
    std::size_t next = 0;
    for (const studio::samples::Sample& sample : studio::samples::all()) {
        for (const auto& [name, bytes] : sample.files) {
            // An extra file has to end the test here, before the index reads past the table.
            ASSERT_LT(next, std::size(sample_file_sums)) << sample.id << "/" << name;
            const SampleFileSum& want = sample_file_sums[next++];
            SCOPED_TRACE(std::string(sample.id) + "/" + std::string(name));
            EXPECT_EQ(sample.id, want.sample);
            EXPECT_EQ(name, want.file);
            EXPECT_EQ(bytes.size(), want.size);
            EXPECT_EQ(sample_bytes_fnv1a(bytes), want.fnv1a);
        }
    }
    // Catches the opposite case: a missing file leaves rows at the end unread.
    EXPECT_EQ(next, std::size(sample_file_sums));
}

} // namespace
