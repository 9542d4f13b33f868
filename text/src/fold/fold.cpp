#include <text/fold.hpp>

#include <text/motion.hpp>
#include <text/text_buffer.hpp>

#include "../utf8_scan.hpp"
#include "line_stream.hpp"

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
    for (std::size_t i = 0; i < line.size();) {
        char32_t c = detail::decode_at(line, i);
        if (!f(c))
            return;
        unsigned char b = static_cast<unsigned char>(line[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
}

struct Open {
    std::size_t index; // into the result list
    std::size_t header_width;
};

} // namespace

std::optional<std::size_t> indent_width(std::string_view line, std::size_t tab_width) {
    std::size_t tab = tab_width == 0 ? 1 : tab_width;
    std::size_t width = 0;
    bool found = false;
    for_each_char(line, [&](char32_t c) {
        if (!is_space(c)) {
            found = true;
            return false;
        }
        if (c == U'\t') {
            width = (width / tab + 1) * tab;
        } else if (c == U' ') {
            ++width;
        }
        return true;
    });
    if (!found)
        return std::nullopt;
    return width;
}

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
    return closer && seen != Seen::Nothing;
}

namespace {

// The regions of lines fed one at a time, in order.
class RegionScan {
  public:
    explicit RegionScan(std::size_t tab_width) : tab_width_(tab_width) {}

    void feed(std::string_view line) {
        const std::size_t l = count_++;
        auto width = indent_width(line, tab_width_);
        if (!width)
            return;
        std::size_t w = *width;
        bool closer = is_closing_delimiter_line(line);
        bool counted_as_closing = false;
        while (!stack_.empty() && stack_.back().header_width >= w) {
            Open top = stack_.back();
            stack_.pop_back();
            bool last_closed = stack_.empty() || stack_.back().header_width < w;
            if (closer && last_closed) {
                out_[top.index].end = l;
                counted_as_closing = true;
            } else {
                out_[top.index].end = l - 1;
            }
        }
        if (previous_ && w > previous_->width && !previous_->closing) {
            out_.push_back(FoldRegion{previous_->line, previous_->line + 1, previous_->line + 1, stack_.size()});
            stack_.push_back(Open{out_.size() - 1, previous_->width});
        }
        previous_ = Previous{l, w, counted_as_closing};
    }

    std::vector<FoldRegion> finish() {
        for (const Open& open : stack_)
            out_[open.index].end = count_ == 0 ? 0 : count_ - 1;
        stack_.clear();
        return std::move(out_);
    }

  private:
    struct Previous {
        std::size_t line;
        std::size_t width;
        bool closing;
    };

    std::size_t tab_width_;
    std::size_t count_ = 0;
    std::vector<FoldRegion> out_;
    std::vector<Open> stack_;
    std::optional<Previous> previous_;
};

} // namespace

std::vector<FoldRegion> regions(std::span<const std::string_view> lines, std::size_t tab_width) {
    RegionScan scan(tab_width);
    for (std::string_view line : lines)
        scan.feed(line);
    return scan.finish();
}

std::vector<FoldRegion> regions(const TextBuffer& buffer, std::size_t tab_width) {
    RegionScan scan(tab_width);
    detail::for_each_line(buffer.text(), [&](std::size_t, std::string_view line) { scan.feed(line); });
    return scan.finish();
}

std::string_view after_indent(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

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
