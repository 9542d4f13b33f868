#pragma once

// Small readers of UTF-8 text shared by the search engine's literal and pattern searches.

#include <editor/modes/search.hpp>

#include <text/motion.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace editor::modes::search::scan {

inline bool word_at(char32_t c) {
    return text::word_class_of(c) == text::WordClass::Word;
}

// The character starting at byte `at`, without checking the sequence.
inline char32_t decode_at(std::string_view text, std::size_t at, std::size_t* size) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n = std::min(n, text.size() - at);
    char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    if (size)
        *size = n;
    return c;
}

inline char32_t char_before(std::string_view text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return decode_at(text, start, nullptr);
}

inline bool whole_word_bytes(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0 && word_at(char_before(text, start)))
        return false;
    if (end < text.size() && word_at(decode_at(text, end, nullptr)))
        return false;
    return true;
}

// `words` times eight bytes of the text at `at` with any of them outside ASCII.
inline bool has_high_byte(const char* at, std::size_t words = 1) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t word;
        std::memcpy(&word, at + i * sizeof word, sizeof word);
        any |= word;
    }
    return (any & 0x8080808080808080ull) != 0;
}

// Counts characters between byte offsets in one forward pass over the matches.
class CharCounter {
  public:
    explicit CharCounter(std::string_view text) : text_(text) {}
    std::size_t at(std::size_t byte) {
        while (byte_ < byte) {
            // Runs of plain ASCII count a byte a character, eight at a time.
            if (byte_ + 8 <= byte && !has_high_byte(text_.data() + byte_)) {
                byte_ += 8;
                chars_ += 8;
                continue;
            }
            chars_ += (static_cast<unsigned char>(text_[byte_]) & 0xC0) != 0x80;
            ++byte_;
        }
        return chars_;
    }

  private:
    std::string_view text_;
    std::size_t byte_ = 0;
    std::size_t chars_ = 0;
};

inline bool cancelled(Cancel cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

} // namespace editor::modes::search::scan
