#pragma once

// The fold regions of lines fed one at a time, in order (fold.hpp's `regions`). A scan may also start in
// the middle of a text, from the state a whole scan had there: the regions then open, which belong to the
// caller's list, and the last non-blank line before it. Regions the scan finds itself are its own.

#include <text/fold.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace text::fold::scan {

// What the scan reads of a line.
struct LineFacts {
    std::optional<std::size_t> width; // none for a blank line
    bool closer = false;

    static LineFacts of(std::string_view line, std::size_t tab_width) {
        LineFacts facts;
        facts.width = indent_width(line, tab_width);
        facts.closer = facts.width && is_closing_delimiter_line(line);
        return facts;
    }
};

// A region in the scan's own list (`own`) or in the caller's.
struct RegionRef {
    std::size_t index = 0;
    bool own = true;
    friend bool operator==(const RegionRef&, const RegionRef&) = default;
};

struct OpenRegion {
    RegionRef region;
    std::size_t header = 0;
    std::size_t header_width = 0;
};

struct PreviousLine {
    std::size_t line = 0;
    std::size_t width = 0;
    bool closing = false; // it closed a region by being a closing line
};

class RegionScan {
  public:
    explicit RegionScan(std::size_t tab_width, std::size_t first_line = 0, std::vector<OpenRegion> open = {},
                        std::optional<PreviousLine> previous = std::nullopt)
        : tab_width_(tab_width), count_(first_line), stack_(std::move(open)), previous_(previous) {}

    void feed(std::string_view line) { feed(LineFacts::of(line, tab_width_)); }

    void feed(const LineFacts& facts) {
        const std::size_t l = count_++;
        if (!facts.width)
            return;
        const std::size_t w = *facts.width;
        bool counted_as_closing = false;
        while (!stack_.empty() && stack_.back().header_width >= w) {
            const OpenRegion top = stack_.back();
            stack_.pop_back();
            const bool last_closed = stack_.empty() || stack_.back().header_width < w;
            if (facts.closer && last_closed) {
                end(top.region, l);
                counted_as_closing = true;
            } else {
                end(top.region, l - 1);
            }
        }
        if (previous_ && w > previous_->width && !previous_->closing) {
            const std::size_t header = previous_->line;
            own_.push_back(FoldRegion{header, header + 1, header + 1, stack_.size()});
            parents_.push_back(stack_.empty() ? std::nullopt : std::optional(stack_.back().region));
            stack_.push_back(OpenRegion{RegionRef{own_.size() - 1, true}, header, previous_->width});
        }
        previous_ = PreviousLine{l, w, counted_as_closing};
    }

    // Ends every region still open at the last line fed.
    void finish() {
        while (!stack_.empty()) {
            end(stack_.back().region, count_ == 0 ? 0 : count_ - 1);
            stack_.pop_back();
        }
    }

    std::size_t lines_fed() const { return count_; }
    const std::vector<OpenRegion>& open() const { return stack_; }
    const std::optional<PreviousLine>& previous() const { return previous_; }
    // The regions found, in order of their headers, each with its enclosing region (none at the top level).
    std::vector<FoldRegion>& own() { return own_; }
    const std::vector<std::optional<RegionRef>>& parents() const { return parents_; }
    // The caller's regions this scan ended, with their last lines, in the order they ended.
    const std::vector<std::pair<std::size_t, std::size_t>>& ended_outside() const { return ended_outside_; }

  private:
    void end(RegionRef region, std::size_t last) {
        if (region.own)
            own_[region.index].end = last;
        else
            ended_outside_.emplace_back(region.index, last);
    }

    std::size_t tab_width_;
    std::size_t count_;
    std::vector<OpenRegion> stack_;
    std::optional<PreviousLine> previous_;
    std::vector<FoldRegion> own_;
    std::vector<std::optional<RegionRef>> parents_;
    std::vector<std::pair<std::size_t, std::size_t>> ended_outside_;
};

} // namespace text::fold::scan
