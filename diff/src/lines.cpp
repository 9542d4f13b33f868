#include "histogram_core.hpp"

#include <cstdint>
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

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace detail {

LineClasses classify(std::span<const Line> a, std::span<const Line> b) {
    // Open addressing over the lines' own hashes: each slot holds a class and the first line of it, whose
    // text a line with the same hash must equal to join the class.
    struct Slot {
        const Line* first = nullptr;
        std::uint32_t id = 0;
    };
    std::size_t capacity = 16;
    while (capacity < 2 * (a.size() + b.size()))
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<Slot> slots(capacity);
    std::uint32_t classes = 0;
    auto side_ids = [&](std::span<const Line> side) {
        std::vector<std::uint32_t> out;
        out.reserve(side.size());
        for (const Line& line : side) {
            std::size_t at = static_cast<std::size_t>(line.hash ^ (line.hash >> 32)) & mask;
            for (;; at = (at + 1) & mask) {
                Slot& slot = slots[at];
                if (slot.first == nullptr) {
                    slot = {&line, classes++};
                    break;
                }
                if (slot.first->hash == line.hash && slot.first->text == line.text)
                    break;
            }
            out.push_back(slots[at].id);
        }
        return out;
    };
    LineClasses out;
    out.a = side_ids(a);
    out.b = side_ids(b);
    out.count = classes;
    return out;
}

} // namespace detail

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
    std::vector<std::string_view> a_texts = split_lines(a);
    std::vector<std::string_view> b_texts = split_lines(b);
    std::vector<Line> a_lines = lines(a_texts);
    std::vector<Line> b_lines = lines(b_texts);
    return diff(a_lines, b_lines);
}

} // namespace diff
