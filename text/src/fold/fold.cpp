/*
 * Measures indentation, recognises lines that only close a block, and gathers the fold regions of
 * a text. Both forms of regions() feed the lines in order to one RegionScan, finish it and move
 * its result out. Lines can also be looked up by their text without indentation, which is the form
 * that after_indent gives.
 */
#include <text/fold.hpp>

#include <text/motion.hpp>
#include <text/text_buffer.hpp>

#include "../utf8_scan.hpp"
#include "line_stream.hpp"
#include "region_scan.hpp"

namespace text::fold {

namespace {

bool is_space(char32_t c) {
    // ASCII answered here (the Unicode white space among it), the rest by the word classes.
    if (c < 0x80)
        return c == U' ' || (c >= U'\t' && c <= U'\r');
    return word_class_of(c) == WordClass::Space;
}

// Walks the characters of a UTF-8 line.
template <typename F> void for_each_char(std::string_view line, F&& f) {
    // The lead byte gives the step: C3 moves on by 2 and E2 by 3. The line must be valid UTF-8, or
    // the walk loses its place.
    for (std::size_t i = 0; i < line.size();) {
        char32_t c = detail::decode_at(line, i);
        if (!f(c))
            return;
        unsigned char b = static_cast<unsigned char>(line[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
}

} // namespace

// A line with no visible character gives nullopt, so blank lines differ from lines with indent 0.
std::optional<std::size_t> indent_width(std::string_view line, std::size_t tab_width) {
    // A width of 0 would divide by zero below, so it counts as 1.
    std::size_t tab = tab_width == 0 ? 1 : tab_width;
    std::size_t width = 0;
    bool found = false;
    for_each_char(line, [&](char32_t c) {
        if (!is_space(c)) {
            found = true;
            return false;
        }
        if (c == U'\t') {
            // Moves to the next tab stop: with tabs of 4, width 2 becomes 4 and width 4 becomes 8.
            width = (width / tab + 1) * tab;
        } else if (c == U' ') {
            // Other white space is passed over without adding width.
            ++width;
        }
        return true;
    });
    if (!found)
        return std::nullopt;
    return width;
}

// "}," and ") ;x" part ways here: the first is a closer, while the second fails at the semicolon
// after the space. "});" fails at its second bracket.
bool is_closing_delimiter_line(std::string_view line) {
    // White space, one closing bracket, an optional semicolon or comma, white space: checked character by
    // character so that the common line (not a closer) is rejected at its first visible character.
    enum class Seen { Nothing, Bracket, Punctuation, TrailingSpace };
    Seen seen = Seen::Nothing;
    bool closer = true;
    for_each_char(line, [&](char32_t c) {
        const bool space = is_space(c);
        switch (seen) {
        case Seen::Nothing:
            if (c == U')' || c == U']' || c == U'}')
                seen = Seen::Bracket;
            else if (!space)
                closer = false;
            break;
        case Seen::Bracket:
            if (c == U';' || c == U',')
                seen = Seen::Punctuation;
            else if (space)
                seen = Seen::TrailingSpace;
            else
                closer = false;
            break;
        case Seen::Punctuation:
        case Seen::TrailingSpace:
            if (!space)
                closer = false;
            seen = Seen::TrailingSpace;
            break;
        }
        return closer;
    });
    // A blank line never leaves Nothing, so it is not a closer.
    return closer && seen != Seen::Nothing;
}

std::vector<FoldRegion> regions(std::span<const std::string_view> lines, std::size_t tab_width) {
    scan::RegionScan whole(tab_width);
    for (std::string_view line : lines)
        whole.feed(line);
    whole.finish();
    return std::move(whole.own());
}

std::vector<FoldRegion> regions(const TextBuffer& buffer, std::size_t tab_width) {
    scan::RegionScan whole(tab_width);
    detail::for_each_line(buffer.text(), [&](std::size_t, std::string_view line) { whole.feed(line); });
    whole.finish();
    return std::move(whole.own());
}

// Strips only spaces and tabs, fewer characters than is_space accepts. A line of nothing else
// gives an empty view.
std::string_view after_indent(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// The text must come without indentation to match; an empty one finds the blank lines.
std::vector<std::size_t> lines_with_text(const TextBuffer& buffer, std::string_view text) {
    std::vector<std::size_t> found;
    detail::for_each_line(buffer.text(), [&](std::size_t line, std::string_view content) {
        if (after_indent(content) == text)
            found.push_back(line);
    });
    return found;
}

std::optional<FoldRegion> region_with_header(std::span<const FoldRegion> regions, std::size_t line) {
    for (const FoldRegion& region : regions) {
        if (region.header == line)
            return region;
    }
    return std::nullopt;
}

} // namespace text::fold
