#include "histogram_core.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace diff {
namespace {

template <typename Texts> std::vector<Line> make_lines(const Texts& texts) {
    std::vector<Line> out;
    out.reserve(texts.size());
    for (const auto& text : texts) {
        out.push_back({line_hash(text), std::string_view(text)});
    }
    return out;
}

} // namespace

std::vector<Line> lines(std::span<const std::string_view> texts) {
    return make_lines(texts);
}
std::vector<Line> lines(std::span<const std::string> texts) {
    return make_lines(texts);
}

namespace {

// Calls `line` with each line of `text` as split_lines counts them, after `count` with how many there are.
template <typename Count, typename Each> void for_each_line(std::string_view text, Count&& count, Each&& line) {
    if (text.empty())
        return;
    // Counted first, so the list is allocated once: growing it doubles and copies a 100,000-line text's list
    // many times over, and most of that memory is touched only to be thrown away.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t breaks = 0;
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); ++at)
        ++breaks;
    count(breaks + (text.back() == '\n' ? 0 : 1));
    const char* start = begin;
    while (start < end) {
        const char* line_end = static_cast<const char*>(std::memchr(start, '\n', end - start));
        if (!line_end) {
            line(std::string_view(start, end - start));
            break;
        }
        line(std::string_view(start, line_end - start));
        start = line_end + 1;
    }
}

} // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    for_each_line(
        text, [&](std::size_t count) { out.reserve(count); }, [&](std::string_view line) { out.push_back(line); });
    return out;
}

std::vector<Line> text_lines(std::string_view text) {
    std::vector<Line> out;
    for_each_line(
        text, [&](std::size_t count) { out.reserve(count); },
        [&](std::string_view line) {
            out.push_back({line_hash(line), line});
        });
    return out;
}

namespace histogram {

std::vector<Change> changes(std::span<const Line> a, std::span<const Line> b) {
    const detail::LineClasses classes = detail::classify(a, b);
    return detail::histogram_ids(classes.a, classes.b, classes.count);
}

} // namespace histogram

Diff diff(std::span<const Line> a, std::span<const Line> b) {
    return Diff{histogram::changes(a, b), a.size(), b.size()};
}

Diff diff_texts(std::string_view a, std::string_view b) {
    // Two equal texts are one run of equal lines; nothing needs splitting, hashing or searching.
    if (a == b && !a.empty()) {
        const std::size_t count =
            static_cast<std::size_t>(std::count(a.begin(), a.end(), '\n')) + (a.back() == '\n' ? 0 : 1);
        return Diff{{Change{0, count, 0, count, DiffOp::Equal}}, count, count};
    }
    const std::vector<Line> a_lines = text_lines(a);
    const std::vector<Line> b_lines = text_lines(b);
    return diff(a_lines, b_lines);
}

} // namespace diff
