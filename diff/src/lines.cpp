#include "histogram_core.hpp"

#include <unordered_map>

namespace diff {
namespace {

struct LineKey {
    std::uint64_t hash;
    std::string_view text;
    bool operator==(const LineKey& other) const { return hash == other.hash && text == other.text; }
};

struct LineKeyHash {
    std::size_t operator()(const LineKey& key) const noexcept { return static_cast<std::size_t>(key.hash); }
};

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
    std::unordered_map<LineKey, std::uint32_t, LineKeyHash> ids;
    ids.reserve(a.size() + b.size());
    auto side_ids = [&ids](std::span<const Line> side) {
        std::vector<std::uint32_t> out;
        out.reserve(side.size());
        for (const Line& line : side) {
            auto [it, added] = ids.try_emplace(LineKey{line.hash, line.text}, static_cast<std::uint32_t>(ids.size()));
            out.push_back(it->second);
        }
        return out;
    };
    LineClasses out;
    out.a = side_ids(a);
    out.b = side_ids(b);
    out.count = static_cast<std::uint32_t>(ids.size());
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
