// Case-insensitive literal search over the UTF-8 bytes: plain ASCII is folded on the fly, and only the
// characters outside ASCII go through the Unicode lower-case mapping. Candidates are found with memchr on the
// rarest of the query's leading ASCII letters, in both cases.

#include "folded.hpp"

#include "scan.hpp"

#include <core/utf8.hpp>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace editor::modes::search::folded {

namespace {

constexpr std::uint32_t ascii_key(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// The full lower-case mapping of one character as a key: the character itself when it maps to one
// character, else a number above the Unicode range standing for the sequence.
class Folder {
  public:
    Folder() { two_byte_.fill(kUnknown); }

    std::uint32_t key(char32_t c) {
        if (c < 0x80)
            return ascii_key(c);
        if (c < 0x800) {
            std::uint32_t& slot = two_byte_[c - 0x80];
            if (slot == kUnknown)
                slot = lowered(c);
            return slot;
        }
        auto hit = cache_.find(c);
        if (hit != cache_.end())
            return hit->second;
        std::uint32_t result = lowered(c);
        cache_.emplace(c, result);
        return result;
    }

  private:
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

    std::uint32_t lowered(char32_t c) {
        UChar source[2];
        int32_t source_length = 0;
        U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(c));
        UChar lowered[8];
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
        std::u32string sequence;
        if (U_SUCCESS(status)) {
            for (int32_t i = 0; i < length;) {
                UChar32 code;
                U16_NEXT(lowered, i, length, code);
                sequence += static_cast<char32_t>(code);
            }
        } else {
            sequence = std::u32string(1, c);
        }
        if (sequence.size() == 1)
            return sequence[0];
        auto [it, added] = sequences_.try_emplace(sequence, 0x110000 + static_cast<std::uint32_t>(sequences_.size()));
        return it->second;
    }

    // Latin, Greek, Cyrillic and the other two-byte characters, looked up without a search.
    std::array<std::uint32_t, 0x800 - 0x80> two_byte_;
    std::map<char32_t, std::uint32_t> cache_;
    std::map<std::u32string, std::uint32_t> sequences_;
};

std::size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (at + 32 <= text.size() && !scan::has_high_byte(text.data() + at, 4)) {
            at += 32;
            continue;
        }
        if (at + 8 <= text.size() && !scan::has_high_byte(text.data() + at)) {
            at += 8;
            continue;
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = core::utf8::decode_one(text.substr(at), c);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// The bytes where a match may begin: those starting a character whose key is the query's first.
class StartFinder {
  public:
    StartFinder(std::string_view text, std::uint32_t first_key) : text_(text) {
        if (first_key < 0x80) {
            add(static_cast<unsigned char>(first_key));
            if (first_key >= 'a' && first_key <= 'z')
                add(static_cast<unsigned char>(first_key - 32));
            // KELVIN SIGN is the one character outside ASCII whose lower-case form is a single ASCII
            // character; İ lowers to two ("i" and a combining dot).
            if (first_key == 'k')
                add(0xE2);
        } else {
            any_lead_ = true;
        }
    }

    std::size_t next(std::size_t from) { return any_lead_ ? next_lead(from) : next_needle(from); }

  private:
    static constexpr std::size_t kStale = std::string_view::npos - 1;

    void add(unsigned char byte) {
        needles_[count_] = byte;
        found_[count_++] = kStale;
    }

    // The nearest of the needles, each sought again only once passed.
    std::size_t next_needle(std::size_t from) {
        std::size_t nearest = std::string_view::npos;
        for (std::size_t i = 0; i < count_; ++i) {
            if (found_[i] == kStale || (found_[i] != std::string_view::npos && found_[i] < from)) {
                const void* hit =
                    from < text_.size() ? std::memchr(text_.data() + from, needles_[i], text_.size() - from) : nullptr;
                found_[i] = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data())
                                : std::string_view::npos;
            }
            nearest = std::min(nearest, found_[i]);
        }
        return nearest;
    }

    // The next byte that starts a character outside ASCII, skipping plain ASCII eight bytes at a time.
    std::size_t next_lead(std::size_t from) const {
        const std::size_t size = text_.size();
        for (std::size_t at = from; at < size;) {
            if (at + 8 <= size && !scan::has_high_byte(text_.data() + at)) {
                at += 8;
                continue;
            }
            if (static_cast<unsigned char>(text_[at]) >= 0xC2)
                return at;
            ++at;
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    std::array<unsigned char, 3> needles_{};
    std::array<std::size_t, 3> found_{};
    std::size_t count_ = 0;
    bool any_lead_ = false;
};

// How common a folded ASCII character is in source text and prose, most common first; the rest are rarer.
constexpr std::string_view kCommonFirst = " \n\t_etaoinsr();*,.hldcumfpgwybvxjqz";

// Where the query is sought from: the rarest of its leading ASCII characters other than k. Up to there a match
// is one byte a character, so the match starts that many bytes before the anchor.
std::size_t anchor_of(const std::vector<std::uint32_t>& wanted) {
    auto rank = [](std::uint32_t key) {
        const std::size_t at = kCommonFirst.find(static_cast<char>(key));
        return at == std::string_view::npos ? kCommonFirst.size() : at;
    };
    std::size_t anchor = 0;
    for (std::size_t j = 0; j < wanted.size() && wanted[j] < 0x80 && wanted[j] != 'k'; ++j)
        if (rank(wanted[j]) > rank(wanted[anchor]))
            anchor = j;
    return anchor;
}

std::vector<Match> find_in_valid(std::string_view text, const std::vector<std::uint32_t>& wanted, Folder& folder,
                                 bool whole_word, Cancel cancel) {
    std::vector<Match> matches;
    const std::size_t m = wanted.size();
    const std::size_t anchor = anchor_of(wanted);
    StartFinder anchors(text, wanted[anchor]);
    scan::CharCounter counter(text);
    std::size_t candidates = 0;
    for (std::size_t from = 0;;) {
        if ((candidates++ & 0xFFF) == 0 && scan::cancelled(cancel))
            break;
        const std::size_t found = anchors.next(from + anchor);
        if (found == std::string_view::npos)
            break;
        const std::size_t start = found - anchor;
        // Before the anchor the query is plain ASCII, so the text must be too.
        std::size_t leading = 0;
        while (leading < anchor && ascii_key(static_cast<unsigned char>(text[start + leading])) == wanted[leading])
            ++leading;
        if (leading < anchor) {
            from = start + 1;
            continue;
        }
        std::size_t at = start, matched = 0;
        for (; matched < m && at < text.size(); ++matched) {
            const auto lead = static_cast<unsigned char>(text[at]);
            std::size_t size = 1;
            const std::uint32_t key = lead < 0x80 ? ascii_key(lead) : folder.key(scan::decode_at(text, at, &size));
            if (key != wanted[matched])
                break;
            at += size;
        }
        if (matched == m && (!whole_word || scan::whole_word_bytes(text, start, at))) {
            const std::size_t chars = counter.at(start);
            matches.push_back({chars, chars + m});
            from = at;
        } else {
            from = start + sequence_length(static_cast<unsigned char>(text[start]));
        }
    }
    return matches;
}

// Text with broken sequences counts each as one U+FFFD: decoded whole, character by character.
std::vector<Match> find_in_decoded(std::string_view text, const std::vector<std::uint32_t>& wanted, Folder& folder,
                                   bool whole_word, Cancel cancel) {
    std::vector<Match> matches;
    std::u32string decoded_text = core::utf8::decode(text);
    const std::size_t m = wanted.size();
    if (m > decoded_text.size())
        return matches;
    std::vector<std::uint32_t> keys(decoded_text.size());
    for (std::size_t i = 0; i < decoded_text.size(); ++i)
        keys[i] = folder.key(decoded_text[i]);
    std::size_t i = 0;
    while (i + m <= keys.size()) {
        if ((i & 0xFFFF) == 0 && scan::cancelled(cancel))
            break;
        if (keys[i] != wanted[0] || !std::equal(wanted.begin(), wanted.end(), keys.begin() + static_cast<long>(i))) {
            ++i;
            continue;
        }
        bool accepted = !whole_word || ((i == 0 || !scan::word_at(decoded_text[i - 1])) &&
                                        (i + m >= decoded_text.size() || !scan::word_at(decoded_text[i + m])));
        if (accepted) {
            matches.push_back({i, i + m});
            i += m;
        } else {
            ++i;
        }
    }
    return matches;
}

} // namespace

std::vector<Match> find_all(std::string_view text, std::string_view query, bool whole_word, Cancel cancel) {
    if (query.empty())
        return {};
    Folder folder;
    std::vector<std::uint32_t> wanted;
    for (char32_t c : core::utf8::decode(query))
        wanted.push_back(folder.key(c));
    if (valid_utf8(text))
        return find_in_valid(text, wanted, folder, whole_word, cancel);
    return find_in_decoded(text, wanted, folder, whole_word, cancel);
}

} // namespace editor::modes::search::folded
