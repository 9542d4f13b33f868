// Fuzzing with a fixed seed what images hand the file manager: Amiga images with bytes changed in their
// directory blocks. Nothing may crash or hang, and every listed name is plain.
// The number of rounds is small in CI; TAMLORE_FUZZ_ROUNDS asks for a longer run.

#include <file_manager/sources/listed_name.hpp>
#include <file_manager/sources/router.hpp>

#include "reading.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

int fuzz_rounds(int in_ci) {
    const char* asked = std::getenv("TAMLORE_FUZZ_ROUNDS");
    return asked ? std::atoi(asked) : in_ci;
}

// Sets a changed block's checksum again, so the reader looks past it at what the change means.
void seal(std::string& bytes, std::size_t first) {
    const auto long_at = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<std::uint8_t>(bytes[first + at + i]);
        }
        return value;
    };
    for (int i = 0; i < 4; ++i) {
        bytes[first + 20 + i] = 0;
    }
    std::uint32_t total = 0;
    for (std::size_t at = 0; at < 512; at += 4) {
        total += long_at(at);
    }
    const std::uint32_t sum = 0u - total;
    for (int i = 0; i < 4; ++i) {
        bytes[first + 20 + i] = static_cast<char>(sum >> (24 - 8 * i));
    }
}

// Lists a folder and everything below it (a bounded walk) and reads every file to its end.
void walk(const ProviderRouter& router, const LocationId& where, int depth, int& budget) {
    auto entries = router.list(where);
    if (!entries) {
        return;
    }
    for (const Entry& entry : *entries) {
        if (--budget < 0) {
            return;
        }
        EXPECT_TRUE(plain_listed_name(entry.host_name)) << entry.host_name;
        if (entry.kind == EntryKind::Directory && depth < 6) {
            if (auto inner = router.open_location(entry.id)) {
                walk(router, inner->id, depth + 1, budget);
            }
        } else if (entry.kind == EntryKind::File) {
            if (auto reader = router.open_read(entry.id)) {
                std::optional<ProviderError> failure;
                (void)test_support::read_all(**reader, &failure);
            }
        }
    }
}

TEST(HostileInputFuzz, AmigaImagesWithChangedDirectoryBlocks) {
    testing::TempFolder folder;
    std::string pristine[2];
    const char* kinds[2] = {"adf", "hostile"};
    for (int i = 0; i < 2; ++i) {
        const fs::path made = folder / (std::string(kinds[i]) + ".adf");
        auto result = testing::run_tool(
            {"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/make_adf.py", kinds[i], made.string(), "ffs"},
            folder.path());
        ASSERT_EQ(result.exit_code, 0) << result.output;
        pristine[i] = test_support::slurp(made);
    }
    ProviderRouter router;
    const fs::path image = folder / "fuzzed.adf";
    std::mt19937 random(56);
    constexpr std::size_t block = 512;
    constexpr std::size_t root = 880;
    for (int round = 0; round < fuzz_rounds(60); ++round) {
        std::string bytes = pristine[round % 2];
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // The root block and the first blocks after the boot block hold the headers and the chains.
            const std::size_t at =
                random() % 2 == 0 ? root * block + random() % block : 2 * block + random() % (40 * block);
            bytes[at] = static_cast<char>(random() % 256);
            if (random() % 4 != 0) {
                seal(bytes, at / block * block);
            }
        }
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
        auto opened = router.open_location(EntryId{local_location_id(folder.path()), image.native()});
        if (!opened) {
            continue;
        }
        int budget = 400;
        walk(router, opened->id, 0, budget);
    }
}

} // namespace
} // namespace file_manager
