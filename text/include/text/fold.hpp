#pragma once

// Folding regions found from indentation alone, with one refinement for lines that hold only a closing
// bracket (the bracket belongs to the fold it closes). `regions` reads the whole text; `region_headed_at`
// finds one header's region from the lines near it, for callers that must not pay for the whole text.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace text {
class TextBuffer;
}

namespace text::fold {

struct FoldRegion {
    std::size_t header = 0; // the line that stays visible and carries the marker
    std::size_t start = 0;  // header + 1, the first hidden line
    std::size_t end = 0;    // the last line of the region, inclusive
    std::size_t depth = 0;  // how many regions enclose this one
    friend bool operator==(const FoldRegion&, const FoldRegion&) = default;
};

using Region = FoldRegion;

// A region's lines without its depth (counting the enclosing regions would need the whole text above).
struct RegionSpan {
    std::size_t header = 0;
    std::size_t start = 0;
    std::size_t end = 0; // inclusive
    friend bool operator==(const RegionSpan&, const RegionSpan&) = default;
};

// The visual width of a line's leading white space (tabs to the next multiple of the tab width, spaces 1,
// other white space 0); none for a line of nothing but white space.
std::optional<std::size_t> indent_width(std::string_view line, std::size_t tab_width);

// A line that is, after trimming, one closing bracket optionally followed by a semicolon or a comma.
bool is_closing_delimiter_line(std::string_view line);

// Regions of the lines (without their line feeds), in the order of their headers.
std::vector<FoldRegion> regions(std::span<const std::string_view> lines, std::size_t tab_width);
std::vector<FoldRegion> regions(const TextBuffer& buffer, std::size_t tab_width);

std::optional<FoldRegion> region_with_header(std::span<const FoldRegion> regions, std::size_t line);

// The region `regions` gives for that header line, found by reading the header's own block downwards and,
// above it, only as far as the indentation leaves a closing-bracket line's owner open; none when the line
// heads no region. The cost is the region's length, not the text's.
std::optional<RegionSpan> region_headed_at(std::span<const std::string_view> lines, std::size_t tab_width,
                                           std::size_t line);
std::optional<RegionSpan> region_headed_at(const TextBuffer& buffer, std::size_t tab_width, std::size_t line);

// A line's text after its leading spaces and tabs: what names a fold's header.
std::string_view after_indent(std::string_view line);

// The lines whose text after their indentation (`after_indent`) is exactly `text`, in order, in one pass
// over the text.
std::vector<std::size_t> lines_with_text(const TextBuffer& buffer, std::string_view text);

} // namespace text::fold
