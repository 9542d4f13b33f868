/*
 * Parses Markdown into a flat list of blocks, line by line. BlockParser cuts the decoded text into
 * lines, and run picks a method by looking at the line at index_. That method appends one block
 * and moves index_ past the lines it used, leaving the first line it does not want for the next
 * round. The work is done on views into the decoded text, and strings are made only for what the
 * blocks keep. The functions at the end offer the same line tests for UTF-8 input.
 */
#include <core/fatal.hpp>
#include <ui/markdown/markdown.hpp>

#include "markdown/characters.hpp"

namespace ui::markdown {

using detail::decode;
using detail::encode;
using detail::trim;
using detail::trim_end;
using detail::trim_start;

namespace {

constexpr std::u32string_view fence = U"```";

bool starts_with(std::u32string_view s, std::u32string_view prefix) {
    return s.starts_with(prefix);
}
bool contains(std::u32string_view s, char32_t c) {
    return s.find(c) != std::u32string_view::npos;
}
bool opens_fence(std::u32string_view s) {
    return starts_with(trim_start(s), fence);
}
bool is_quote_line(std::u32string_view s) {
    return starts_with(trim_start(s), U">");
}

// Counts one to six marks, which must be followed by a space: "## Title" gives 2, while "##Title"
// and seven marks give nothing.
std::optional<std::size_t> heading_level_of(std::u32string_view line) {
    std::u32string_view s = trim_start(line);
    std::size_t n = 0;
    while (n < s.size() && s[n] == U'#')
        ++n;
    if (n < 1 || n > 6 || n >= s.size() || s[n] != U' ')
        return std::nullopt;
    return n;
}

// At least three of the same mark and nothing else: "---" passes, "--" and "- - -" do not.
bool is_hr_line(std::u32string_view line) {
    std::u32string_view s = trim(line);
    if (s.size() < 3)
        return false;
    char32_t c = s.front();
    if (c != U'-' && c != U'*' && c != U'_')
        return false;
    return s.find_first_not_of(c) == std::u32string_view::npos;
}

std::vector<std::u32string_view> split_at_bars(std::u32string_view s) {
    std::vector<std::u32string_view> pieces;
    std::size_t start = 0;
    // The loop runs one step past the last character to add the final piece. "a||b" gives "a", ""
    // and "b", and empty input gives one empty piece.
    for (std::size_t p = 0; p <= s.size(); ++p) {
        if (p == s.size() || s[p] == U'|') {
            pieces.push_back(s.substr(start, p - start));
            start = p + 1;
        }
    }
    return pieces;
}

// One leading bar removed, then one trailing bar when anything is left.
std::u32string_view strip_outer_bars(std::u32string_view s) {
    if (starts_with(s, U"|"))
        s.remove_prefix(1);
    if (!s.empty() && s.back() == U'|')
        s.remove_suffix(1);
    return s;
}

// A bar is required, which keeps "---" a rule. "|:--|--:|" passes because each piece holds only
// colons and dashes, with at least one dash.
bool is_delimiter_line(std::u32string_view line) {
    std::u32string_view s = trim(line);
    if (!contains(s, U'-') || !contains(s, U'|'))
        return false;
    for (std::u32string_view piece : split_at_bars(strip_outer_bars(s))) {
        piece = trim(piece);
        if (piece.empty() || piece.find_first_not_of(U":-") != std::u32string_view::npos || !contains(piece, U'-'))
            return false;
    }
    return true;
}

// Empty cells are kept so that later cells stay in their columns.
std::vector<std::string> split_row_of(std::u32string_view line) {
    std::vector<std::string> cells;
    for (std::u32string_view piece : split_at_bars(strip_outer_bars(trim(line))))
        cells.push_back(encode(trim(piece)));
    return cells;
}

// The rest is a view into the examined line, so a Marker must not outlive that line's text.
struct Marker {
    std::size_t indent;
    bool ordered;
    std::u32string_view rest;
};

// A tab adds four to the indent and other white space adds one. The space after the marker is
// required, so "-x" is no item. An item's number is not kept: "12) x" gives only ordered and "x".
std::optional<Marker> marker_of(std::u32string_view line) {
    std::size_t indent = 0, p = 0;
    while (p < line.size() && detail::is_whitespace(line[p])) {
        indent += line[p] == U'\t' ? 4 : 1;
        ++p;
    }
    std::u32string_view s = line.substr(p);
    if (s.size() >= 2 && (s[0] == U'-' || s[0] == U'*' || s[0] == U'+') && s[1] == U' ')
        return Marker{indent, false, s.substr(2)};
    std::size_t digits = 0;
    while (digits < s.size() && s[digits] >= U'0' && s[digits] <= U'9')
        ++digits;
    if (digits > 0 && digits + 1 < s.size() && (s[digits] == U'.' || s[digits] == U')') && s[digits + 1] == U' ')
        return Marker{indent, true, s.substr(digits + 2)};
    return std::nullopt;
}

class BlockParser {
  public:
    explicit BlockParser(std::u32string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(U'\n', start);
            if (end == std::u32string_view::npos) {
                lines_.push_back(text.substr(start));
                break;
            }
            std::u32string_view line = text.substr(start, end - start);
            // Lines ending in CR LF lose the CR here, as the split is at the LF.
            if (!line.empty() && line.back() == U'\r')
                line.remove_suffix(1);
            lines_.push_back(line);
            start = end + 1;
        }
    }

    // The order of the tests decides between kinds: a heading that contains bars stays a heading,
    // and a line like "- a | b" above a delimiter line becomes a table, not a list. A paragraph
    // takes whatever is left.
    std::vector<Block> run() {
        while (index_ < lines_.size()) {
            std::u32string_view l = trim_end(lines_[index_]);
            if (l.empty())
                ++index_;
            else if (opens_fence(l))
                code_block();
            else if (auto level = heading_level_of(l))
                heading(l, *level);
            else if (is_hr_line(l)) {
                blocks_.push_back(block::Rule{});
                ++index_;
            } else if (table_starts(l))
                table(l);
            else if (is_quote_line(l))
                quote();
            else if (auto marker = marker_of(l))
                list(*marker);
            else
                paragraph();
        }
        // Moves the blocks out of the member, so run is meant to be called once per parser.
        return std::move(blocks_);
    }

  private:
    // Looks at the line after index_, so l has to be the line at index_ itself.
    bool table_starts(std::u32string_view l) const {
        return contains(l, U'|') && index_ + 1 < lines_.size() && is_delimiter_line(lines_[index_ + 1]);
    }

    // Text after the opening fence is dropped, and code lines keep their indentation. Without a
    // closing fence the block runs to the end of the text.
    void code_block() {
        block::CodeBlock code;
        ++index_;
        while (index_ < lines_.size()) {
            std::u32string_view line = lines_[index_++];
            if (opens_fence(line))
                break;
            code.lines.push_back(encode(line));
        }
        blocks_.push_back(std::move(code));
    }

    void heading(std::u32string_view l, std::size_t level) {
        std::u32string_view text = trim(trim_start(l).substr(level));
        // The stored line number counts from one, so it must be taken before index_ moves on.
        blocks_.push_back(block::Heading{parse_inline(encode(text)), static_cast<std::uint32_t>(index_ + 1),
                                         static_cast<std::uint8_t>(level)});
        ++index_;
    }

    void table(std::u32string_view l) {
        block::Table table{split_row_of(l), {}};
        // Skips the header and the delimiter line, both already checked by table_starts.
        index_ += 2;
        // The first line without a bar ends the table. Rows may have more or fewer cells than the
        // header.
        while (index_ < lines_.size() && contains(lines_[index_], U'|'))
            table.rows.push_back(split_row_of(lines_[index_++]));
        blocks_.push_back(std::move(table));
    }

    // Each line is parsed on its own, so emphasis cannot run from one quoted line into the next.
    void quote() {
        block::Quote quote;
        while (index_ < lines_.size() && is_quote_line(lines_[index_])) {
            std::u32string_view s = trim_start(trim_end(lines_[index_++]));
            // The loop condition guarantees a leading ">", so there is always at least one
            // character to remove.
            s.remove_prefix(starts_with(s, U"> ") ? 2 : 1);
            quote.lines.push_back(parse_inline(encode(s)));
        }
        blocks_.push_back(std::move(quote));
    }

    // The stack of indents holds the open levels, and an item's depth is its position there.
    // Indents 0, 2, 4, 2 give depths 0, 1, 2, 1.
    void list(const Marker& first) {
        struct Collected {
            std::u32string text;
            std::uint32_t depth;
            bool ordered;
        };
        std::vector<Collected> items;
        std::vector<std::size_t> indents;
        while (index_ < lines_.size()) {
            std::u32string_view l = trim_end(lines_[index_]);
            if (auto marker = marker_of(l)) {
                // A marker of the other kind at the first item's indent or further left starts a
                // new list, while a deeper one is a nested item. The first line always matches
                // `first`, so at least one line is used.
                if (marker->ordered != first.ordered && marker->indent <= first.indent)
                    break;
                // Closes deeper levels. After indents 0 and 4, an indent of 2 closes 4 and opens
                // 2, again at depth 1.
                while (!indents.empty() && indents.back() > marker->indent)
                    indents.pop_back();
                if (indents.empty() || indents.back() != marker->indent)
                    indents.push_back(marker->indent);
                items.push_back(
                    {std::u32string(marker->rest), static_cast<std::uint32_t>(indents.size() - 1), marker->ordered});
            } else if (!l.empty() && detail::is_whitespace(l.front()) && !heading_level_of(l) && !opens_fence(l)) {
                // Cannot happen when called from run, which passes the marker of the line at
                // index_, so the first round adds an item.
                if (items.empty())
                    core::fatal("a list starts with an item");
                items.back().text += U' ';
                items.back().text += trim(l);
            } else {
                // A blank line or unindented text ends the list and is left for run.
                break;
            }
            ++index_;
        }
        block::List list;
        // Inline parsing waits until here so that emphasis may span an item's continuation lines.
        for (auto& item : items)
            list.items.push_back(ListItem{parse_inline(encode(item.text)), item.depth, item.ordered});
        blocks_.push_back(std::move(list));
    }

    // Repeats the tests of run, so a new kind of block has to be added in both places or
    // paragraphs will swallow it.
    bool ends_paragraph(std::u32string_view l) const {
        return l.empty() || heading_level_of(l) || is_hr_line(l) || opens_fence(l) || is_quote_line(l) ||
               marker_of(l) || table_starts(l);
    }

    void paragraph() {
        std::u32string joined;
        bool first = true;
        while (index_ < lines_.size()) {
            std::u32string_view l = trim_end(lines_[index_]);
            // The first line is taken untested, since run has already ruled out the other kinds;
            // this also ensures that index_ advances.
            if (!first && ends_paragraph(l))
                break;
            if (!first)
                joined += U' ';
            joined += trim(l);
            first = false;
            ++index_;
        }
        blocks_.push_back(block::Paragraph{parse_inline(encode(joined))});
    }

    std::vector<std::u32string_view> lines_;
    // The next line to be read.
    std::size_t index_ = 0;
    std::vector<Block> blocks_;
};

} // namespace

// The decoded text is a named variable because the parser only holds views into it; the returned
// blocks have their own strings.
std::vector<Block> parse(std::string_view text) {
    std::u32string chars = decode(text);
    return BlockParser(chars).run();
}

std::optional<std::size_t> heading_level(std::string_view line) {
    return heading_level_of(decode(line));
}
bool is_hr(std::string_view line) {
    return is_hr_line(decode(line));
}
bool is_table_delimiter(std::string_view line) {
    return is_delimiter_line(decode(line));
}
std::vector<std::string> split_row(std::string_view line) {
    return split_row_of(decode(line));
}

std::optional<ListMarker> list_marker(std::string_view line) {
    // Named because the marker's rest points into it until encode copies it. The functions above
    // can decode into a temporary, as their results hold no views.
    std::u32string chars = decode(line);
    if (auto m = marker_of(chars))
        return ListMarker{m->indent, m->ordered, encode(m->rest)};
    return std::nullopt;
}

} // namespace ui::markdown
