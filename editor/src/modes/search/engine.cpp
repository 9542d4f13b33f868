// PCRE2 behind the search engine, with limits on every match.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "folded.hpp"
#include "scan.hpp"

#include <editor/modes/search.hpp>

#include <core/try.hpp>
#include <core/utf8.hpp>

#include <algorithm>
#include <optional>

namespace editor::modes::search {

namespace pcre2_owners {
// PCRE2 objects come from its own create functions, so each unique_ptr needs the matching free
// call rather than delete.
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
// Bounds how deeply backtracking may nest, which a pattern can overrun long before it uses up the
// match count.
constexpr std::uint32_t kDepthLimit = 20'000;
// PCRE2 takes this limit in kibibytes, so 64 * 1024 allows 64 MiB.
constexpr PCRE2_SIZE kHeapLimitKib = 64 * 1024;

// Gives a single line fit to show for a PCRE2 error code. A zero or negative length means no
// usable message was written, so a fixed text stands in; otherwise trailing line breaks go first,
// then everything before the last remaining one.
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
        // Letters, digits and underscore stay bare because a backslash would give some of them a
        // meaning, as in \d or \b. Bytes from 0x80 up pass through so that UTF-8 sequences stay
        // whole. The query a.b becomes a\.b.
        if (u < 0x80 && !std::isalnum(u) && c != '_' && u >= 32)
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

struct Compiled::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_context, ContextDeleter> context;
};

// The special members are defined below Impl because a unique_ptr can destroy its object only
// where the type is complete.
Compiled::Compiled(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Compiled::Compiled(Compiled&&) noexcept = default;
Compiled& Compiled::operator=(Compiled&&) noexcept = default;
Compiled::~Compiled() = default;

std::expected<Compiled, std::string> compile(std::string_view query, std::uint32_t flags) {
    std::string body = (flags & kRegex) ? std::string(query) : escaped(query);
    std::string pattern = (flags & kMatchCase) ? std::string() : std::string("(?i)");
    // The group makes both \b apply to the whole pattern: cat|dog becomes \b(?:cat|dog)\b, whereas
    // without it each \b would bind to one alternative. Being non-capturing, it leaves the numbers
    // of the user's own groups unchanged for expand.
    pattern += (flags & kWholeWord) ? "\\b(?:" + body + ")\\b" : body;
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The explicit length lets a pattern contain zero bytes. PCRE2_UCP makes \w, \d and \b follow
    // Unicode properties instead of ASCII alone.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (code == nullptr)
        return std::unexpected(error_text(error));
    auto impl = std::make_unique<Compiled::Impl>();
    impl->code.reset(code);
    impl->context.reset(pcre2_match_context_create(nullptr));
    // The limits take effect only through this context, so each pcre2_match call has to be given
    // it. They count per call, not over a whole walk of the text.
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
    // Sized from the pattern, the match data has room for every capture group, so a successful
    // match returns a positive count and never zero.
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(compiled.impl().code.get(), nullptr));
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    PCRE2_SIZE start = 0;
    std::uint32_t options = 0;
    // The first call starts at 0 and so validates the whole text; later calls skip the check,
    // which would otherwise rescan the rest of the text after each match. In return, start must
    // stay on a character boundary.
    bool checked = false;
    while (start <= text.size()) {
        // Cancelling returns the same as a finished walk, so callers keep the matches visited so
        // far and report no error.
        if (scan::cancelled(cancel))
            return std::nullopt;
        // The whole text is passed with an offset, not a substring, so that lookbehind, ^ and \b
        // still see what precedes start.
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
        // An empty match is not visited; the same place is tried again with empty matches barred
        // there. For a* on "baa", the first try is empty at 0, the retry finds 1 to 3, and at 3
        // the retry finds nothing and ends the walk.
        if (match_end == match_start) {
            if (options & PCRE2_NOTEMPTY_ATSTART) {
                // No non-empty match at this place: step over one character.
                std::size_t size = 1;
                if (start < text.size())
                    scan::decode_at(text, start, &size);
                start += size;
                options = 0;
                continue;
            }
            start = match_start;
            options = PCRE2_NOTEMPTY_ATSTART;
            continue;
        }
        // The ovector belongs to the match data and is overwritten by the next pcre2_match, so a
        // visitor must copy what it needs before returning.
        visit(match_start, match_end, ovector, rc);
        start = match_end;
        options = 0;
    }
    return std::nullopt;
}

// Fills a replacement template: & is the whole match, \0 to \9 are groups, \n and \t are control
// characters, and a backslash before anything else yields that character, so \& is a plain
// ampersand. With (a)(b) matching "ab", \2-& gives "b-ab". Only one digit is read: \12 is group 1
// followed by a 2.
std::string expand(std::string_view tmpl, std::string_view text, const PCRE2_SIZE* ovector, int groups) {
    std::string out;
    auto group = [&](int n) {
        // The count is tested first so that a group number the pattern lacks never reads outside
        // the ovector. Groups that took no part in the match add nothing.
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

// Returned positions count characters, not bytes. With case matching, a hit has the query's exact
// bytes, so its length in characters is computed once for all hits.
std::vector<Match> find_all_literal(std::string_view text, std::string_view query, std::uint32_t flags, Cancel cancel) {
    std::vector<Match> matches;
    if (query.empty())
        return matches;
    bool whole = flags & kWholeWord;
    if (flags & kMatchCase) {
        scan::CharCounter counter(text);
        std::size_t query_chars = core::utf8::char_count(query);
        std::size_t from = 0;
        while (from <= text.size()) {
            if ((matches.size() & 1023) == 0 && scan::cancelled(cancel))
                break;
            std::size_t s = text.find(query, from);
            if (s == std::string_view::npos)
                break;
            std::size_t e = s + query.size();
            if (!whole || scan::whole_word_bytes(text, s, e)) {
                std::size_t chars = counter.at(s);
                matches.push_back({chars, chars + query_chars});
            }
            // Resuming at the end of the hit keeps matches from overlapping: "aa" in "aaa" is
            // found once, at 0.
            from = std::max(e, s + 1);
        }
        return matches;
    }
    return folded::find_all(text, query, whole, cancel);
}

std::expected<std::vector<Match>, std::string> find_all_checked(std::string_view text, std::string_view query,
                                                                std::uint32_t flags, Cancel cancel) {
    if (query.empty())
        return std::vector<Match>{};
    if (!(flags & kRegex))
        return find_all_literal(text, query, flags, cancel);
    auto compiled = TAMLORE_TRY(compile(query, flags));
    return find_with(compiled, text, cancel);
}

// Drops the error, so a bad pattern or an exceeded limit looks the same as no matches;
// find_all_checked tells them apart.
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
    // A literal search inserts the replacement as it stands; & and backslashes are special only in
    // regex mode, through expand.
    if (!(flags & kRegex)) {
        for (const Match& m : find_all_literal(text, query, flags, cancel))
            out.push_back({m.start, m.end, std::string(replacement)});
        return out;
    }
    auto compiled = TAMLORE_TRY(compile(query, flags));
    return replacements_with(compiled, text, replacement, cancel);
}

std::expected<std::vector<Replacement>, std::string> replacements_with(const Compiled& compiled, std::string_view text,
                                                                       std::string_view replacement, Cancel cancel) {
    std::vector<Replacement> out;
    scan::CharCounter counter(text);
    auto error =
        each_match(compiled, text, cancel, [&](std::size_t s, std::size_t e, const PCRE2_SIZE* ovector, int groups) {
            std::size_t cs = counter.at(s);
            out.push_back({cs, counter.at(e), expand(replacement, text, ovector, groups)});
        });
    // An error part way through discards the replacements already collected, so a caller never
    // applies half a result as if it were complete.
    if (error)
        return std::unexpected(*error);
    return out;
}

std::expected<std::vector<Match>, std::string> find_with(const Compiled& compiled, std::string_view text,
                                                         Cancel cancel) {
    std::vector<Match> matches;
    scan::CharCounter counter(text);
    auto error = each_match(compiled, text, cancel, [&](std::size_t s, std::size_t e, const PCRE2_SIZE*, int) {
        std::size_t cs = counter.at(s);
        matches.push_back({cs, counter.at(e)});
    });
    if (error)
        return std::unexpected(*error);
    return matches;
}

// Counts from the beginning of the text on each call, so its cost grows with start. It needs start
// <= end and start within the text, as substr throws beyond it. In "é=x", bytes 2 to 4 become
// characters 1 to 3.
std::pair<std::size_t, std::size_t> byte_span_to_chars(std::string_view text, std::size_t start, std::size_t end) {
    std::size_t before = core::utf8::char_count(text.substr(0, start));
    return {before, before + core::utf8::char_count(text.substr(start, end - start))};
}

} // namespace editor::modes::search
