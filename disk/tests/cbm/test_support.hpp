#pragma once

#include <test_support/temp_folder.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace disk::cbm::testing {

using TempFolder = test_support::TempFolder;

struct ToolResult {
    int exit_code = -1;
    std::string output; // standard output and standard error together
};

// Runs a program directly (no shell) in `folder` with a time limit, draining its output.
ToolResult run_tool(const std::vector<std::string>& argv, const std::filesystem::path& folder, int seconds = 30);
bool tool_available(const std::string& program);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> pattern_bytes(std::size_t size, unsigned seed);
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// One line of cc1541's directory listing.
struct ListedFile {
    unsigned blocks = 0;
    std::string name;
    std::string type; // e.g. "prg", "*prg", "seq<"
};
struct Listing {
    std::string disk_name;
    std::vector<ListedFile> files;
    std::optional<unsigned> blocks_free;
};
Listing cc1541_listing(const std::filesystem::path& image);

} // namespace disk::cbm::testing
