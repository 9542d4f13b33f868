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

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty())
        return out;
    // Counted first, so the list is allocated once: growing it doubles and copies a 100,000-line text's list
    // many times over, and most of that memory is touched only to be thrown away.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t breaks = 0;
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))); ++at)
        ++breaks;
    out.reserve(breaks + (text.back() == '\n' ? 0 : 1));
    const char* start = begin;
    while (start < end) {
        const char* line_end = static_cast<const char*>(std::memchr(start, '\n', end - start));
        if (!line_end) {
            out.emplace_back(start, end - start);
            break;
        }
        out.emplace_back(start, line_end - start);
        start = line_end + 1;
    }
    return out;
}

namespace detail {

LineClasses classify(std::span<const Line> a, std::span<const Line> b) {
    // Open addressing over the lines' own hashes. A slot is eight bytes, the upper half of the hash and the
    // class (plus one, zero meaning empty); the first line of each class is kept in order beside the table, and
    // a line with the same half hash must equal it to join the class. The table has room for every line at
    // two thirds full and is indexed by scaling the hash rather than masking it, so it is not rounded up to a
    // power of two: most of it is never touched, and what is, is fresh zero pages.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id_plus_one = 0;
    };
    const std::size_t lines_in = a.size() + b.size();
    const std::size_t capacity = lines_in + lines_in / 2 + 16;
    const std::unique_ptr<Slot, decltype(&std::free)> table(static_cast<Slot*>(std::calloc(capacity, sizeof(Slot))),
                                                            &std::free);
    if (!table)
        throw std::bad_alloc();
    Slot* const slots = table.get();
    std::vector<const Line*> firsts;
    firsts.reserve(lines_in);
    auto side_ids = [&](std::span<const Line> side) {
        std::vector<std::uint32_t> out;
        out.reserve(side.size());
        for (const Line& line : side) {
            const auto high = static_cast<std::uint32_t>(line.hash >> 32);
            std::size_t at = static_cast<std::size_t>(
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(line.hash)) * capacity) >> 32);
            for (;; at = at + 1 == capacity ? 0 : at + 1) {
                Slot& slot = slots[at];
                if (slot.id_plus_one == 0) {
                    firsts.push_back(&line);
                    slot = {high, static_cast<std::uint32_t>(firsts.size())};
                    break;
                }
                if (slot.hash == high) {
                    const Line& first = *firsts[slot.id_plus_one - 1];
                    if (first.hash == line.hash && first.text == line.text)
                        break;
                }
            }
            out.push_back(slots[at].id_plus_one - 1);
        }
        return out;
    };
    LineClasses out;
    out.a = side_ids(a);
    out.b = side_ids(b);
    out.count = static_cast<std::uint32_t>(firsts.size());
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
    // Two equal texts are one run of equal lines; nothing needs splitting, hashing or searching.
    if (a == b && !a.empty()) {
        const std::size_t count =
            static_cast<std::size_t>(std::count(a.begin(), a.end(), '\n')) + (a.back() == '\n' ? 0 : 1);
        return Diff{{Change{0, count, 0, count, DiffOp::Equal}}, count, count};
    }
    std::vector<std::string_view> a_texts = split_lines(a);
    std::vector<std::string_view> b_texts = split_lines(b);
    std::vector<Line> a_lines = lines(a_texts);
    std::vector<Line> b_lines = lines(b_texts);
    return diff(a_lines, b_lines);
}

} // namespace diff
