/*
 * Diffs two texts character by character: both are decoded to scalar values, every distinct value
 * gets a dense id from one map shared by the two sides, and the histogram search runs over the
 * ids. Starts and lengths in the changes therefore count decoded characters, not bytes, with an
 * undecodable byte counting as one. A caller already holding decoded slices can enter one step
 * later.
 */
#include "histogram_core.hpp"

#include <unordered_map>

namespace diff::char_diff {
namespace {

// Decodes UTF-8 into scalar values. A byte that starts no valid sequence stands for itself as a
// surrogate code (U+DC80 to U+DCFF), which valid UTF-8 never yields, so it equals only the same byte.
std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t value = 0;
        bool valid = len != 0 && i + len <= n;
        if (valid) {
            value = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k < len && valid; ++k) {
                valid = (s[i + k] & 0xC0) == 0x80;
                value = (value << 6) | (s[i + k] & 0x3F);
            }
            // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80
            // that two bytes must reach.
            constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = valid && value >= smallest[len] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        }
        if (!valid) {
            out.push_back(0xDC00 + c);
            // Only one byte is given up, so E2 82 41 becomes U+DCE2, U+DC82 and then a plain
            // U+0041.
            ++i;
            continue;
        }
        out.push_back(value);
        i += len;
    }
    return out;
}

} // namespace

std::vector<Change> diff_char_slices(std::span<const char32_t> a, std::span<const char32_t> b) {
    std::unordered_map<char32_t, std::uint32_t> ids;
    auto classify = [&ids](std::span<const char32_t> side) {
        std::vector<std::uint32_t> out;
        out.reserve(side.size());
        for (char32_t c : side) {
            // The size is read before the insertion, so new values get 0, 1, 2 and so on.
            out.push_back(ids.try_emplace(c, static_cast<std::uint32_t>(ids.size())).first->second);
        }
        return out;
    };
    std::vector<std::uint32_t> a_ids = classify(a);
    std::vector<std::uint32_t> b_ids = classify(b);
    return detail::histogram_ids(a_ids, b_ids, static_cast<std::uint32_t>(ids.size()));
}

std::vector<Change> diff_chars(std::string_view a, std::string_view b) {
    std::vector<char32_t> a_chars = scalars(a);
    std::vector<char32_t> b_chars = scalars(b);
    return diff_char_slices(a_chars, b_chars);
}

} // namespace diff::char_diff
