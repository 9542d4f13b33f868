// The transfer tool's output, mixed from the pieces it prints and from noise with a fixed seed: judging it,
// reading a listing and a download's size never crash and never give a name that is empty. The number of
// rounds is small in CI; TAMLORE_FUZZ_ROUNDS asks for a longer run.

#include "transfer/mega65ftp/card.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace transfer::mega65ftp {
namespace {

int fuzz_rounds(int in_ci) {
    const char* asked = std::getenv("TAMLORE_FUZZ_ROUNDS");
    return asked ? std::atoi(asked) : in_ci;
}

std::string tool_output(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "5 | 2024-01-02 03:04:05 | A.PRG | long name\n",
        "<DIR> | 2024-13-40 25:61:61 | GAMES | \n",
        "+12 | -2024-1-1 0:0:0 | ../../etc/x | a/b | c\n",
        "type: $01\n",
        "type: $02, x\n",
        "type: $+ff\n",
        "type: $1G\n",
        "type: $\n",
        "  1 Dir(s), 2 File(s)\n",
        "Downloaded 1024 bytes in 0.1 seconds\n",
        "Downloaded +99999999999999999999999 bytes in 1 s\n",
        "ERROR: Could not open directory 'X'!\n",
        "?  FILE NOT FOUND ERROR FOR \"Y\"\n",
        "File 'Z' does not exist.\n",
        "\"Q\" already exists\n",
        "Are you sure?\n",
        " | | | \n",
        "\r\n",
    };
    std::string out;
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < count; ++i) {
        std::string piece = pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // Now and then a byte of the piece becomes any byte at all.
        if (!piece.empty() && random() % 4 == 0) {
            piece[random() % piece.size()] = static_cast<char>(random() % 256);
        }
        out += piece;
    }
    return out;
}

TEST(Mega65CardFuzz, ToolOutputNeverBreaksTheReaders) {
    std::mt19937 random(56);
    for (int round = 0; round < fuzz_rounds(3000); ++round) {
        const std::string out = tool_output(random);
        const std::string err = tool_output(random);
        (void)verdict(RunOutput{out, err, random() % 2 == 0});
        (void)downloaded_bytes(out, "A.PRG");
        if (auto entries = listing(out)) {
            for (const Entry& entry : *entries) {
                EXPECT_FALSE(entry.name.empty()) << out;
                EXPECT_NE(entry.name, "..") << out;
                EXPECT_NE(entry.name, ".") << out;
            }
        }
    }
}

} // namespace
} // namespace transfer::mega65ftp
