#pragma once

// The AmigaOS NDK autodocs the user has on disk, read as Docs pages: one page per library file, one
// section per documented function, so a search hit opens the page at that function.

#include <studio/docs/catalog.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio::docs::autodocs {

// A larger file is not read: it gives an error line instead of taking the memory.
inline constexpr std::size_t max_file_bytes = 8 * 1024 * 1024;

struct Page {
    std::string title;
    std::string text;
    std::vector<SearchSection> sections;
};

struct Load {
    std::vector<Page> pages;         // in the order of their files' paths
    std::vector<std::string> errors; // "{path}: {reason}", one per folder or file that could not be read
};

// "exec.library/AllocMem" for a line holding exactly that word twice; none for any other line.
std::optional<std::string_view> entry_id(std::string_view line);

// The library part of the first entry identifier, else the file's name without its extension.
std::string page_name(std::optional<std::string_view> first_id, const std::filesystem::path& file);

// One file's text as its page.
Page convert(std::string_view text, const std::filesystem::path& file);

// The *.doc files of the folder (any letter case, not its sub-folders).
Load load(const std::filesystem::path& folder);

// The catalog's entries for a load: the pages by title, then the page of read errors when there were any.
std::vector<CatalogEntry> entries(Load load);

} // namespace studio::docs::autodocs
