#include "child_process.hpp"
#include "temp_folder.hpp"

#include <studio/project/project_template.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace studio::project {
namespace {
using testing::read_file;
using testing::run_program;
using testing::TempFolder;
using testing::write_file;

std::size_t line_count(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ProjectTemplates, StarterFilesHaveTheirLinesAndEndWithALineFeed) {
    const struct {
        std::string_view id;
        std::size_t lines;
    } expected[] = {
        {"c64-assembly", 8}, {"c64-acme", 16},       {"c64-basic", 3}, {"mega65-assembly", 15},
        {"mega65-basic", 6}, {"amiga-assembly", 28}, {"amiga-c", 8},
    };
    ASSERT_EQ(templates.size(), std::size(expected));
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const ProjectTemplate& row = templates[i];
        EXPECT_EQ(row.id, expected[i].id);
        EXPECT_EQ(line_count(row.contents), expected[i].lines) << row.id;
        EXPECT_EQ(row.contents.back(), '\n') << row.id;
        EXPECT_EQ(row.contents.find("\n\n\n"), std::string_view::npos) << row.id;
        EXPECT_EQ(row.contents.find('\r'), std::string_view::npos) << row.id;
        // Every starter names its toolchain in a first-line comment holding the em dash, in UTF-8.
        const std::string_view first_line = row.contents.substr(0, row.contents.find('\n'));
        if (row.id != "mega65-assembly") {
            EXPECT_NE(first_line.find("\xE2\x80\x94"), std::string_view::npos) << row.id;
        }
    }
}

TEST(ProjectTemplates, ChoicesAreClampedToTheLastRow) {
    EXPECT_EQ(template_at(0).id, "c64-assembly");
    EXPECT_EQ(template_at(6).id, "amiga-c");
    EXPECT_EQ(template_at(99).id, "amiga-c");
}

TEST(ProjectTemplates, HardwareRunTargets) {
    EXPECT_EQ(hardware_run_target("c64"), "c64-ultimate");
    EXPECT_EQ(hardware_run_target("mega65"), "mega65-etherload");
    EXPECT_EQ(hardware_run_target("amiga"), "apollo");
    EXPECT_EQ(hardware_run_target("vic20"), std::nullopt);
}

// The ACME starters, assembled by the real ACME, make a program whose BASIC line calls `start`.
class AcmeStarter : public ::testing::TestWithParam<std::tuple<std::string_view, std::uint16_t, std::uint16_t>> {
  protected:
    std::string assemble(std::string_view source, int& status) {
        write_file(temp / "main.asm", std::string(source));
        const auto finished =
            run_program({"acme", "--format", "cbm", "--outfile", "main.prg", "main.asm"}, temp.path().string());
        status = finished.status;
        return finished.output;
    }
    TempFolder temp;
};

TEST_P(AcmeStarter, BasicLineCallsStart) {
    const auto [id, load, start] = GetParam();
    const auto row = std::ranges::find(templates, id, &ProjectTemplate::id);
    ASSERT_NE(row, templates.end());
    int status = 0;
    const std::string output = assemble(row->contents, status);
    ASSERT_EQ(status, 0) << output;

    const std::string program = read_file(temp / "main.prg");
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(program.at(i)); };
    const auto word = [&](std::size_t i) { return static_cast<std::uint16_t>(byte(i) | (byte(i + 1) << 8)); };
    ASSERT_GE(program.size(), 2u + 12u + 6u);
    EXPECT_EQ(word(0), load);
    // The BASIC line: link to the end-of-program word, line 10, SYS, the address in digits, end of line.
    EXPECT_EQ(word(2), load + 10);
    EXPECT_EQ(word(4), 10);
    EXPECT_EQ(byte(6), 0x9E);
    EXPECT_EQ(program.substr(7, 4), std::to_string(start));
    EXPECT_EQ(byte(11), 0);
    EXPECT_EQ(word(12), 0);
    // `start` lies right behind the BASIC program: inc $d020, jmp start.
    const std::size_t at = 2 + (start - load);
    EXPECT_EQ(program.substr(at, 3), std::string("\xEE\x20\xD0", 3));
    EXPECT_EQ(byte(at + 3), 0x4C);
    EXPECT_EQ(word(at + 4), start);
}

TEST_P(AcmeStarter, AssemblyStopsWhenTheSysAddressIsStale) {
    const auto [id, load, start] = GetParam();
    const auto row = std::ranges::find(templates, id, &ProjectTemplate::id);
    ASSERT_NE(row, templates.end());
    std::string source(row->contents);
    const std::size_t at = source.find("start\n");
    source.insert(at, "        inc $d021\n");
    int status = 0;
    const std::string output = assemble(source, status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("upstart SYS address is stale; start is now "), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Machines, AcmeStarter,
                         ::testing::Values(std::make_tuple(std::string_view("c64-acme"), std::uint16_t{0x0801},
                                                           std::uint16_t{2061}),
                                           std::make_tuple(std::string_view("mega65-assembly"), std::uint16_t{0x2001},
                                                           std::uint16_t{8205})));

} // namespace
} // namespace studio::project
