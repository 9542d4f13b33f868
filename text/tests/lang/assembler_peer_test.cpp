// The 65xx word lists against the assemblers they describe: ACME (as 6510 and as MEGA65 45GS02) and
// cc65's ca65 (6502). A word counts as accepted when one of a few operand forms assembles without an error
// on its line.

#include "text/lang/asm65xx/syntax.hpp"

#include <core/process.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>

namespace text::lang {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Scratch {
    test_support::TempFolder folder;
    const fs::path& dir = folder.path();
};

// The source lines that produced an error (1-based), as the assembler reports them.
std::set<int> failing_lines(const std::string& report, const std::regex& line_pattern) {
    std::set<int> lines;
    for (std::sregex_iterator it(report.begin(), report.end(), line_pattern), end; it != end; ++it)
        lines.insert(std::stoi((*it)[1]));
    return lines;
}

// For each word, whether any operand form assembled cleanly.
std::map<std::string, bool> acme_accepts(std::string_view cpu, const std::vector<std::string>& words,
                                         const std::vector<std::string>& forms) {
    Scratch scratch;
    std::map<std::string, bool> accepted;
    for (const auto& w : words)
        accepted[w] = false;
    for (const std::string& form : forms) {
        std::ofstream source(scratch.dir / "words.a");
        source << "!cpu " << cpu << "\n*=$1000\n\n";
        for (const auto& w : words)
            source << "\t" << w << form << "\n";
        source.close();
        auto out = core::process::run({.program = "acme",
                                       .args = {"--maxerrors", "10000", "-o", (scratch.dir / "out.prg").string(),
                                                (scratch.dir / "words.a").string()},
                                       .cwd = scratch.dir,
                                       .timeout = 30s});
        if (!out)
            ADD_FAILURE() << out.error().message;
        const std::string report = out ? out->out + out->err : "";
        // Errors, and the warning that an indented unknown word was taken as a label, both mean "not accepted".
        static const std::regex bad(R"((?:Error|Serious error|Label name not in leftmost column)[^\n]*?line (\d+))");
        static const std::regex located(
            R"((?:Error|Serious error) - File [^,]*, line (\d+)[^\n]*\n?|Warning - File [^,]*, line (\d+)[^\n]*Label name not in leftmost)");
        std::set<int> bad_lines;
        for (std::sregex_iterator it(report.begin(), report.end(), located), end; it != end; ++it)
            bad_lines.insert(std::stoi((*it)[1].matched ? (*it)[1].str() : (*it)[2].str()));
        for (std::size_t i = 0; i < words.size(); ++i)
            if (!bad_lines.contains(static_cast<int>(i) + 4))
                accepted[words[i]] = true;
    }
    return accepted;
}

// "*" is the address of the instruction itself, so every branch is in range.
const std::vector<std::string> OPERAND_FORMS{"",         " #1",    " $12",   " $1234",   " *",       " ($12),z",
                                             " [$12],z", " ($12)", " $12,*", " ($12),y", " $1234,x", " $1234,y"};

std::vector<std::string> strings(std::span<const std::string_view> words) {
    return {words.begin(), words.end()};
}

bool have(const char* program) {
    return core::process::run({.program = program, .args = {"--version"}, .timeout = 10s}).has_value();
}

TEST(AcmePeer, AcceptsEvery6510MnemonicAndIllegalOpcodeItLists) {
    ASSERT_TRUE(have("acme")) << "acme is a Debian package listed in text/packages.txt";
    std::vector<std::string> words = strings(asm65xx::mnemonics_6502());
    for (auto w : asm65xx::illegal_mnemonics_acme())
        words.emplace_back(w);
    for (const auto& [word, ok] : acme_accepts("6510", words, OPERAND_FORMS))
        EXPECT_TRUE(ok) << word;
}

TEST(AcmePeer, AcceptsEvery45gs02MnemonicItLists) {
    for (const auto& [word, ok] : acme_accepts("m65", strings(asm65xx::mnemonics_45gs02()), OPERAND_FORMS))
        EXPECT_TRUE(ok) << word;
}

TEST(AcmePeer, RefusesWhatTheTablesLeaveOut) {
    // nop is a prefix on the 45GS02; the 65C02 and 65CE02 words are not 6510 instructions; the KickAssembler
    // spellings of undocumented opcodes are not ACME's.
    for (const auto& [word, ok] : acme_accepts("m65", {"nop"}, OPERAND_FORMS))
        EXPECT_FALSE(ok) << word;
    for (const auto& [word, ok] :
         acme_accepts("6510", {"bra", "phx", "stz", "ldz", "inw", "ahx", "axs", "dcm", "isb", "sbc2"}, OPERAND_FORMS))
        EXPECT_FALSE(ok) << word;
}

TEST(AcmePeer, KnowsEveryPseudoOpcodeItLists) {
    // One file per word: !eof and !endoffile end the file they stand in.
    Scratch scratch;
    auto unknown = [&](std::string_view word) {
        std::ofstream(scratch.dir / "pseudo.a") << "!" << word << "\n";
        auto out =
            core::process::run({.program = "acme",
                                .args = {"-o", (scratch.dir / "out.prg").string(), (scratch.dir / "pseudo.a").string()},
                                .cwd = scratch.dir,
                                .timeout = 30s});
        EXPECT_TRUE(out.has_value());
        return out && (out->out + out->err).find("Unknown pseudo opcode") != std::string::npos;
    };
    for (auto word : asm65xx::bang_directives())
        EXPECT_FALSE(unknown(word)) << word;
    EXPECT_TRUE(unknown("nonsense"));
    EXPECT_TRUE(unknown("bytes"));
}

TEST(Ca65Peer, AcceptsEveryDocumented6502Mnemonic) {
    ASSERT_TRUE(have("ca65")) << "ca65 comes with the Debian package cc65, listed in text/packages.txt";
    Scratch scratch;
    const std::vector<std::string> words = strings(asm65xx::mnemonics_6502());
    std::map<std::string, bool> accepted;
    for (const std::string& form : {std::string(""), std::string(" #1"), std::string(" $12"), std::string(" a"),
                                    std::string(" *"), std::string(" ($1234)")}) {
        std::ofstream source(scratch.dir / "words.s");
        source << "\n";
        for (const auto& w : words)
            source << "\t" << w << form << "\n";
        source.close();
        auto out =
            core::process::run({.program = "ca65",
                                .args = {"-o", (scratch.dir / "words.o").string(), (scratch.dir / "words.s").string()},
                                .cwd = scratch.dir,
                                .timeout = 30s});
        ASSERT_TRUE(out.has_value());
        const std::set<int> bad = failing_lines(out->out + out->err, std::regex(R"(words\.s:(\d+): Error)"));
        for (std::size_t i = 0; i < words.size(); ++i)
            accepted[words[i]] |= !bad.contains(static_cast<int>(i) + 2);
    }
    for (const auto& [word, ok] : accepted)
        EXPECT_TRUE(ok) << word;
}

} // namespace
} // namespace text::lang
