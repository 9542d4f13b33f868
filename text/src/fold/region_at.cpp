// One header's region without the whole text. `regions` keeps a stack of open regions whose header widths
// rise strictly; the region headed at line h (width w) therefore exists when the next non-blank line is
// wider and h is not a closing line that closed a region, and it ends at the first later non-blank line l
// no wider than w: on l itself when l is a closing line and h the outermost region l closes, else just
// before l. The two questions about closing lines look upwards: the regions open above a line are headed by
// the lines narrower than every line between them and it (the running minimum of the widths, walking up),
// each unless it is itself a closing line that closed a region. The walk stops at the first line narrower
// than the widths that matter, so it reads the enclosing block at most, and nothing for the common header.

#include <text/fold.hpp>

#include <text/text_buffer.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace text::fold {

namespace {

struct LineFacts {
    std::optional<std::size_t> width; // none for a blank line
    bool closer = false;
};

// Reads the facts of lines on demand; those above the header are read again by the upward walks, so they
// are kept.
template <typename Read> class NearLines {
  public:
    NearLines(std::size_t count, std::size_t tab_width, std::size_t header, Read read)
        : count_(count), tab_width_(tab_width), header_(header), read_(std::move(read)) {}

    std::size_t count() const { return count_; }

    LineFacts at(std::size_t line) {
        if (line >= header_) {
            // Below the header each line is read once, but for the one just read.
            if (line != last_line_) {
                last_line_ = line;
                last_ = read(line);
            }
            return last_;
        }
        auto [it, fresh] = above_.try_emplace(line);
        if (fresh)
            it->second = read(line);
        return it->second;
    }

    std::size_t width(std::size_t line) { return at(line).width.value_or(0); }

    std::optional<std::size_t> next_nonblank(std::size_t line) {
        for (++line; line < count_; ++line)
            if (at(line).width)
                return line;
        return std::nullopt;
    }

    std::optional<std::size_t> previous_nonblank(std::size_t line) {
        while (line > 0)
            if (at(--line).width)
                return line;
        return std::nullopt;
    }

  private:
    LineFacts read(std::size_t line) {
        const auto text = read_(line);
        LineFacts facts;
        facts.width = indent_width(text, tab_width_);
        facts.closer = facts.width && is_closing_delimiter_line(text);
        return facts;
    }

    std::size_t count_;
    std::size_t tab_width_;
    std::size_t header_;
    Read read_;
    std::size_t last_line_ = static_cast<std::size_t>(-1);
    LineFacts last_;
    std::unordered_map<std::size_t, LineFacts> above_;
};

// Whether a region is open just after line `below` (so: before the line after it) whose header lies above
// `below` and has a width in lo..bound-1, where bound is at most the width of `below` itself. Walking up,
// only a line narrower than every line between it and `below` can head an open region (the bound tightens
// to its width); it heads one unless it is a closing line that closed one, which is decided by the same
// walk from the line above it. Pending walks sit on an explicit stack: a long run of closing lines must not
// exhaust the call stack.
template <typename Lines> bool open_region_above(Lines& lines, std::size_t below, std::size_t bound, std::size_t lo) {
    if (bound <= lo)
        return false;
    struct Walk {
        std::size_t below; // the walk looks at the non-blank lines above this one
        std::size_t bound;
        std::size_t lo;
        std::size_t deciding; // the closing line whose "closed a region" this walk decides (the first: none)
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Walk> walks{Walk{below, bound, lo, kNone}};
    std::unordered_map<std::size_t, bool> closed_one;
    while (true) {
        Walk& walk = walks.back();
        std::optional<bool> answer;
        const auto line = lines.previous_nonblank(walk.below);
        if (!line) {
            answer = false;
        } else {
            walk.below = *line;
            const LineFacts facts = lines.at(*line);
            const std::size_t width = *facts.width;
            if (width >= walk.bound)
                continue;
            if (width < walk.lo) {
                answer = false;
            } else if (!facts.closer) {
                answer = true;
            } else if (auto known = closed_one.find(*line); known != closed_one.end()) {
                if (!known->second) {
                    answer = true;
                } else {
                    walk.bound = width;
                    if (walk.bound <= walk.lo)
                        answer = false;
                }
            } else {
                // The closing line closed a region when one at least as wide as it was open just above it.
                const auto previous = lines.previous_nonblank(*line);
                if (!previous || lines.width(*previous) <= width) {
                    closed_one[*line] = false;
                    answer = true;
                } else {
                    walk.below = *line + 1; // looked at again once decided
                    walks.push_back(Walk{*previous, lines.width(*previous), width, *line});
                    continue;
                }
            }
        }
        if (!answer)
            continue;
        const Walk done = walks.back();
        walks.pop_back();
        if (walks.empty())
            return *answer;
        closed_one[done.deciding] = *answer;
    }
}

template <typename Lines> std::optional<RegionSpan> headed_at(Lines& lines, std::size_t header) {
    if (header >= lines.count())
        return std::nullopt;
    const LineFacts head = lines.at(header);
    if (!head.width)
        return std::nullopt;
    const std::size_t width = *head.width;
    const auto first = lines.next_nonblank(header);
    if (!first || lines.width(*first) <= width)
        return std::nullopt;
    if (head.closer) {
        const auto previous = lines.previous_nonblank(header);
        if (previous && open_region_above(lines, *previous, lines.width(*previous), width))
            return std::nullopt;
    }
    std::size_t end = lines.count() - 1;
    for (std::size_t line = *first + 1; line < lines.count(); ++line) {
        const LineFacts facts = lines.at(line);
        if (!facts.width || *facts.width > width)
            continue;
        end = facts.closer && !open_region_above(lines, header, width, *facts.width) ? line : line - 1;
        break;
    }
    return RegionSpan{header, header + 1, end};
}

} // namespace

std::optional<RegionSpan> region_headed_at(std::span<const std::string_view> lines, std::size_t tab_width,
                                           std::size_t line) {
    NearLines near(lines.size(), tab_width, line, [&](std::size_t l) { return lines[l]; });
    return headed_at(near, line);
}

std::optional<RegionSpan> region_headed_at(const TextBuffer& buffer, std::size_t tab_width, std::size_t line) {
    NearLines near(buffer.len_lines(), tab_width, line,
                   [&](std::size_t l) { return buffer.line_content(LineNo(l)).to_string(); });
    return headed_at(near, line);
}

} // namespace text::fold
