// PCRE2 behind the search engine, with limits on every match.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <editor/modes/search.hpp>

#include <text/motion.hpp>

#include <core/utf8.hpp>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <map>
#include <optional>

namespace editor::modes::search {

namespace pcre2_owners {
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
} // namespace pcre2_owners

using pcre2_owners::CodeDeleter;
using pcre2_owners::ContextDeleter;
using pcre2_owners::MatchDataDeleter;

namespace {

// Enough for any reasonable pattern on a long line; a runaway backtracking pattern hits it within
// tens of milliseconds instead of freezing the window.
constexpr std::uint32_t kMatchLimit = 2'000'000;
constexpr std::uint32_t kDepthLimit = 20'000;
constexpr PCRE2_SIZE kHeapLimitKib = 64 * 1024;

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length <= 0)
        return "invalid pattern";
    std::string message(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    auto last_break = message.find_last_of('\n');
    if (last_break != std::string::npos)
        message = message.substr(last_break + 1);
    return message.empty() ? "invalid pattern" : message;
}

std::string escaped(std::string_view query) {
    std::string out;
    out.reserve(query.size() * 2);
    for (char c : query) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u) && c != '_' && u >= 32)
            out += '\\';
        out += c;
    }
    return out;
}

bool word_at(char32_t c) {
    return text::word_class_of(c) == text::WordClass::Word;
}

char32_t decode_at(std::string_view text, std::size_t at, std::size_t* size) {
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

char32_t char_before(std::string_view text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return decode_at(text, start, nullptr);
}

bool whole_word_bytes(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0 && word_at(char_before(text, start)))
        return false;
    if (end < text.size() && word_at(decode_at(text, end, nullptr)))
        return false;
    return true;
}

// Counts characters between byte offsets in one forward pass over the matches.
class CharCounter {
  public:
    explicit CharCounter(std::string_view text) : text_(text) {}
    std::size_t at(std::size_t byte) {
        for (; byte_ < byte; ++byte_)
            if ((static_cast<unsigned char>(text_[byte_]) & 0xC0) != 0x80)
                ++chars_;
        return chars_;
    }

  private:
    std::string_view text_;
    std::size_t byte_ = 0;
    std::size_t chars_ = 0;
};

bool cancelled(Cancel cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The full lower-case mapping of one character as a key: the character itself when it maps to one
// character, else a number above the Unicode range standing for the sequence.
class Folder {
  public:
    std::uint32_t key(char32_t c) {
        if (c < 0x80)
            return (c >= 'A' && c <= 'Z') ? c + 32 : c;
        auto hit = cache_.find(c);
        if (hit != cache_.end())
            return hit->second;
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
        std::uint32_t result;
        if (sequence.size() == 1) {
            result = sequence[0];
        } else {
            auto [it, added] =
                sequences_.try_emplace(sequence, 0x110000 + static_cast<std::uint32_t>(sequences_.size()));
            result = it->second;
        }
        cache_.emplace(c, result);
        return result;
    }

  private:
    std::map<char32_t, std::uint32_t> cache_;
    std::map<std::u32string, std::uint32_t> sequences_;
};

} // namespace

struct Compiled::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_context, ContextDeleter> context;
};

Compiled::Compiled(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Compiled::Compiled(Compiled&&) noexcept = default;
Compiled& Compiled::operator=(Compiled&&) noexcept = default;
Compiled::~Compiled() = default;

std::expected<Compiled, std::string> compile(std::string_view query, std::uint32_t flags) {
    std::string body = (flags & kRegex) ? std::string(query) : escaped(query);
    std::string pattern = (flags & kMatchCase) ? std::string() : std::string("(?i)");
    pattern += (flags & kWholeWord) ? "\\b(?:" + body + ")\\b" : body;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (code == nullptr)
        return std::unexpected(error_text(error));
    auto impl = std::make_unique<Compiled::Impl>();
    impl->code.reset(code);
    impl->context.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(impl->context.get(), kMatchLimit);
    pcre2_set_depth_limit(impl->context.get(), kDepthLimit);
    pcre2_set_heap_limit(impl->context.get(), kHeapLimitKib);
    return Compiled(std::move(impl));
}

namespace {

// Visits the non-empty, non-overlapping matches of a compiled pattern with their match data; an error
// (a limit reached, invalid UTF-8) ends the walk and is returned.
template <typename Visit>
std::optional<std::string> each_match(const Compiled& compiled, std::string_view text, Cancel cancel, Visit&& visit) {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(compiled.impl().code.get(), nullptr));
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    PCRE2_SIZE start = 0;
    std::uint32_t options = 0;
    bool checked = false;
    while (start <= text.size()) {
        if (cancelled(cancel))
            return std::nullopt;
        int rc = pcre2_match(compiled.impl().code.get(), subject, text.size(), start,
                             options | (checked ? PCRE2_NO_UTF_CHECK : 0), data.get(), compiled.impl().context.get());
        checked = true;
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
            return std::string(kTooComplex);
        if (rc < 0)
            return error_text(rc);
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        PCRE2_SIZE match_start = ovector[0], match_end = ovector[1];
        if (match_end < match_start)
            break; // \K tricks can report a reversed span; stop rather than loop
        if (match_end == match_start) {
            if (options & PCRE2_NOTEMPTY_ATSTART) {
                // No non-empty match at this place: step over one character.
                std::size_t size = 1;
                if (start < text.size())
                    decode_at(text, start, &size);
                start += size;
                options = 0;
                continue;
            }
            start = match_start;
            options = PCRE2_NOTEMPTY_ATSTART;
            continue;
        }
        visit(match_start, match_end, ovector, rc);
        start = match_end;
        options = 0;
    }
    return std::nullopt;
}

std::string expand(std::string_view tmpl, std::string_view text, const PCRE2_SIZE* ovector, int groups) {
    std::string out;
    auto group = [&](int n) {
        if (n < groups && ovector[2 * n] != PCRE2_UNSET && ovector[2 * n + 1] >= ovector[2 * n])
            out.append(text.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]));
    };
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (c == '&') {
            group(0);
        } else if (c == '\\') {
            if (i + 1 >= tmpl.size()) {
                out += '\\';
                break;
            }
            char next = tmpl[++i];
            if (next >= '0' && next <= '9')
                group(next - '0');
            else if (next == 'n')
                out += '\n';
            else if (next == 't')
                out += '\t';
            else
                out += next;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<Match> find_all_literal(std::string_view text, std::string_view query, std::uint32_t flags, Cancel cancel) {
    std::vector<Match> matches;
    if (query.empty())
        return matches;
    bool whole = flags & kWholeWord;
    if (flags & kMatchCase) {
        CharCounter counter(text);
        std::size_t query_chars = core::utf8::char_count(query);
        std::size_t from = 0;
        while (from <= text.size()) {
            if ((matches.size() & 1023) == 0 && cancelled(cancel))
                break;
            std::size_t s = text.find(query, from);
            if (s == std::string_view::npos)
                break;
            std::size_t e = s + query.size();
            if (!whole || whole_word_bytes(text, s, e)) {
                std::size_t chars = counter.at(s);
                matches.push_back({chars, chars + query_chars});
            }
            from = std::max(e, s + 1);
        }
        return matches;
    }
    Folder folder;
    std::u32string decoded_text = core::utf8::decode(text);
    std::u32string decoded_query = core::utf8::decode(query);
    if (decoded_query.size() > decoded_text.size())
        return matches;
    std::vector<std::uint32_t> keys(decoded_text.size());
    for (std::size_t i = 0; i < decoded_text.size(); ++i)
        keys[i] = folder.key(decoded_text[i]);
    std::vector<std::uint32_t> wanted(decoded_query.size());
    for (std::size_t i = 0; i < decoded_query.size(); ++i)
        wanted[i] = folder.key(decoded_query[i]);
    std::size_t m = wanted.size();
    std::size_t i = 0;
    while (i + m <= keys.size()) {
        if ((i & 0xFFFF) == 0 && cancelled(cancel))
            break;
        if (keys[i] != wanted[0] || !std::equal(wanted.begin(), wanted.end(), keys.begin() + static_cast<long>(i))) {
            ++i;
            continue;
        }
        bool accepted = !whole || ((i == 0 || !word_at(decoded_text[i - 1])) &&
                                   (i + m >= decoded_text.size() || !word_at(decoded_text[i + m])));
        if (accepted) {
            matches.push_back({i, i + m});
            i += m;
        } else {
            ++i;
        }
    }
    return matches;
}

std::expected<std::vector<Match>, std::string> find_all_checked(std::string_view text, std::string_view query,
                                                                std::uint32_t flags, Cancel cancel) {
    if (query.empty())
        return std::vector<Match>{};
    if (!(flags & kRegex))
        return find_all_literal(text, query, flags, cancel);
    auto compiled = compile(query, flags);
    if (!compiled)
        return std::unexpected(compiled.error());
    return find_with(*compiled, text, cancel);
}

std::vector<Match> find_all(std::string_view text, std::string_view query, std::uint32_t flags, Cancel cancel) {
    auto found = find_all_checked(text, query, flags, cancel);
    return found ? std::move(*found) : std::vector<Match>{};
}

std::expected<std::vector<Replacement>, std::string> find_all_replacements(std::string_view text,
                                                                           std::string_view query,
                                                                           std::string_view replacement,
                                                                           std::uint32_t flags, Cancel cancel) {
    std::vector<Replacement> out;
    if (query.empty())
        return out;
    if (!(flags & kRegex)) {
        for (const Match& m : find_all_literal(text, query, flags, cancel))
            out.push_back({m.start, m.end, std::string(replacement)});
        return out;
    }
    auto compiled = compile(query, flags);
    if (!compiled)
        return std::unexpected(compiled.error());
    return replacements_with(*compiled, text, replacement, cancel);
}

std::expected<std::vector<Replacement>, std::string> replacements_with(const Compiled& compiled, std::string_view text,
                                                                       std::string_view replacement, Cancel cancel) {
    std::vector<Replacement> out;
    CharCounter counter(text);
    auto error =
        each_match(compiled, text, cancel, [&](std::size_t s, std::size_t e, const PCRE2_SIZE* ovector, int groups) {
            std::size_t cs = counter.at(s);
            out.push_back({cs, counter.at(e), expand(replacement, text, ovector, groups)});
        });
    if (error)
        return std::unexpected(*error);
    return out;
}

std::expected<std::vector<Match>, std::string> find_with(const Compiled& compiled, std::string_view text,
                                                         Cancel cancel) {
    std::vector<Match> matches;
    CharCounter counter(text);
    auto error = each_match(compiled, text, cancel, [&](std::size_t s, std::size_t e, const PCRE2_SIZE*, int) {
        std::size_t cs = counter.at(s);
        matches.push_back({cs, counter.at(e)});
    });
    if (error)
        return std::unexpected(*error);
    return matches;
}

std::pair<std::size_t, std::size_t> byte_span_to_chars(std::string_view text, std::size_t start, std::size_t end) {
    std::size_t before = core::utf8::char_count(text.substr(0, start));
    return {before, before + core::utf8::char_count(text.substr(start, end - start))};
}

} // namespace editor::modes::search
