/*
 * Gives the disk tests file input and output, repeatable test data and a second opinion on written
 * images. That opinion comes from the external cc1541 program, started through run_tool. Its
 * printed directory is parsed line by line into a Listing, which tests can compare with what they
 * put on the disk.
 */
#include "test_support.hpp"

#include <chrono>
#include <core/process.hpp>
#include <test_support/run_program.hpp>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>

namespace disk::cbm::testing {

// An exit code of -1 with the start error as output means the program never started.
ToolResult run_tool(const std::vector<std::string>& argv, const std::filesystem::path& folder, int seconds) {
    auto ran = test_support::run_program(argv, {.cwd = folder, .limit = std::chrono::seconds(seconds)});
    if (!ran.started)
        return {-1, ran.start_error};
    return {ran.success() ? 0 : ran.exit_status, ran.out + ran.err};
}

bool tool_available(const std::string& program) {
    return core::process::find_program(program).has_value();
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on each run and
// platform.
std::vector<std::uint8_t> pattern_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

Listing cc1541_listing(const std::filesystem::path& image) {
    auto result = run_tool({"cc1541", image.filename().string()}, image.parent_path());
    // Drop terminal colour sequences.
    std::string text = std::regex_replace(result.output, std::regex("\x1b\\[[0-9;]*m"), "");
    Listing listing;
    std::regex header(R"re(^0 "(.*)" )re");
    // A line such as 3 "one" prg gives 3 blocks, name one and type prg; the type may carry a
    // leading * or a trailing <.
    std::regex file(R"re(^(\d+)\s+"(.*)"\s+(\*?[a-z]+<?)\s*$)re");
    std::regex free(R"re(^(\d+) blocks free)re");
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline runs to the end of the text, which puts start past it and
        // ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::smatch match;
        if (std::regex_search(line, match, header))
            listing.disk_name = match[1];
        else if (std::regex_search(line, match, file))
            listing.files.push_back({static_cast<unsigned>(std::stoul(match[1])), match[2], match[3]});
        else if (std::regex_search(line, match, free))
            listing.blocks_free = static_cast<unsigned>(std::stoul(match[1]));
    }
    return listing;
}

} // namespace disk::cbm::testing
