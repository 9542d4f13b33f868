#include <text/fold.hpp>

#include <text/motion.hpp>
#include <text/text_buffer.hpp>

#include "../utf8_scan.hpp"

namespace text::fold {

namespace {

bool is_space(char32_t c) {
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

std::u32string trimmed(std::string_view line) {
    std::u32string chars;
    for_each_char(line, [&](char32_t c) {
        chars.push_back(c);
        return true;
    });
    std::size_t a = 0;
    std::size_t b = chars.size();
    while (a < b && is_space(chars[a]))
        ++a;
    while (b > a && is_space(chars[b - 1]))
        --b;
    return chars.substr(a, b - a);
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
    std::u32string t = trimmed(line);
    if (t.empty() || t.size() > 2)
        return false;
    if (t[0] != U')' && t[0] != U']' && t[0] != U'}')
        return false;
    return t.size() == 1 || t[1] == U';' || t[1] == U',';
}

std::vector<FoldRegion> regions(std::span<const std::string_view> lines, std::size_t tab_width) {
    std::vector<FoldRegion> out;
    std::vector<Open> stack;
    struct Previous {
        std::size_t line;
        std::size_t width;
        bool closing;
    };
    std::optional<Previous> previous;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        auto width = indent_width(lines[l], tab_width);
        if (!width)
            continue;
        std::size_t w = *width;
        bool closer = is_closing_delimiter_line(lines[l]);
        bool counted_as_closing = false;
        while (!stack.empty() && stack.back().header_width >= w) {
            Open top = stack.back();
            stack.pop_back();
            bool last_closed = stack.empty() || stack.back().header_width < w;
            if (closer && last_closed) {
                out[top.index].end = l;
                counted_as_closing = true;
            } else {
                out[top.index].end = l - 1;
            }
        }
        if (previous && w > previous->width && !previous->closing) {
            out.push_back(FoldRegion{previous->line, previous->line + 1, previous->line + 1, stack.size()});
            stack.push_back(Open{out.size() - 1, previous->width});
        }
        previous = Previous{l, w, counted_as_closing};
    }
    for (const Open& open : stack)
        out[open.index].end = lines.empty() ? 0 : lines.size() - 1;
    return out;
}

std::vector<FoldRegion> regions(const TextBuffer& buffer, std::size_t tab_width) {
    std::vector<std::string> texts;
    texts.reserve(buffer.len_lines());
    for (std::size_t l = 0; l < buffer.len_lines(); ++l)
        texts.push_back(buffer.line_content(LineNo(l)).to_string());
    std::vector<std::string_view> views(texts.begin(), texts.end());
    return regions(views, tab_width);
}

std::optional<FoldRegion> region_with_header(std::span<const FoldRegion> regions, std::size_t line) {
    for (const FoldRegion& region : regions) {
        if (region.header == line)
            return region;
    }
    return std::nullopt;
}

} // namespace text::fold
