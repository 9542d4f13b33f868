/*
 * Parses semantic versions, orders them, and validates a set of published releases. Version::parse
 * is strict and yields nothing on the first malformed part, so the comparison can rely on
 * well-formed numbers and identifiers. Releases::check builds on the same parser and adds shape
 * tests for the links and the digest.
 */
#include <studio/releases/version.hpp>

#include <limits>

namespace studio::update {
namespace {

// Keeps empty pieces: "1..2" gives "1", "" and "2", and empty text gives one empty piece. The
// callers depend on this to reject stray dots, since numeric and ident_chars both refuse empty
// text.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

bool ident_chars(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

} // namespace

std::optional<std::uint64_t> numeric(std::string_view text) {
    // A lone "0" is accepted, but "01" is not.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161, a digit of 5 still fits the 64-bit maximum of 18446744073709551615,
        // while for 6 the bound drops to 1844674407370955160 and the text is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<Version> Version::parse(std::string_view text) {
    // Build metadata goes first because it may itself contain a hyphen: in "1.2.3+a-b" the hyphen
    // must not start a prerelease. It is checked and then dropped, so it has no effect on
    // ordering.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (std::string_view part : split_dots(text.substr(plus + 1)))
            if (!ident_chars(part))
                return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view core = text;
    std::optional<std::string_view> pre;
    // Only the first hyphen separates, so "1.0.0-x-y" has the single identifier "x-y". A trailing
    // hyphen leaves pre set but empty, which fails in the loop below.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        pre = text.substr(dash + 1);
    }
    auto parts = split_dots(core);
    if (parts.size() != 3)
        return std::nullopt;
    Version v;
    auto major = numeric(parts[0]), minor = numeric(parts[1]), patch = numeric(parts[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (pre) {
        for (std::string_view id : split_dots(*pre)) {
            if (!ident_chars(id))
                return std::nullopt;
            // Digits are stored as a number so that beta.10 ranks above beta.2. One with a leading
            // zero or too large for 64 bits fails the whole version rather than being kept as
            // text.
            if (all_digits(id)) {
                auto n = numeric(id);
                if (!n)
                    return std::nullopt;
                v.pre.emplace_back(*n);
            } else {
                v.pre.emplace_back(std::string(id));
            }
        }
    }
    return v;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; c != 0)
        return c;
    if (auto c = minor <=> other.minor; c != 0)
        return c;
    if (auto c = patch <=> other.patch; c != 0)
        return c;
    // A release ranks above all of its pre-releases.
    if (pre.empty() && other.pre.empty())
        return std::strong_ordering::equal;
    if (pre.empty())
        return std::strong_ordering::greater;
    if (other.pre.empty())
        return std::strong_ordering::less;
    for (std::size_t i = 0; i < pre.size() && i < other.pre.size(); ++i) {
        const Identifier& a = pre[i];
        const Identifier& b = other.pre[i];
        // Identifiers of different kinds are ranked by kind alone, the alternative at index 0
        // being lower, so reordering the alternatives of Identifier would change the version
        // order.
        if (a.index() != b.index())
            return a.index() == 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        if (auto c = a <=> b; c != 0)
            return c;
    }
    // All shared identifiers are equal here, so the longer list ranks higher: 1.0.0-beta comes
    // before 1.0.0-beta.1.
    return pre.size() <=> other.pre.size();
}

bool is_lower_hex_digest(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool is_http_url(std::string_view text) {
    return text.starts_with("https://") || text.starts_with("http://");
}

// Returns the first problem found, prefixed with its channel, or nothing when all tests pass. An
// absent channel is skipped, so a set with neither passes.
std::optional<std::string> Releases::check() const {
    auto examine = [](const Release& r, bool stable) -> std::optional<std::string> {
        auto v = Version::parse(r.version);
        if (!v)
            return "the version is not a semantic version";
        // The rule is one-sided: a beta entry may carry a plain version such as 1.4.0.
        if (stable && !v->pre.empty())
            return "a stable release cannot carry a prerelease tag";
        if (!is_http_url(r.url))
            return "the url is not http(s)";
        if (!is_lower_hex_digest(r.sha256))
            return "sha256 is not 64 lowercase hex digits";
        if (!is_http_url(r.notes))
            return "the notes url is not http(s)";
        return std::nullopt;
    };
    if (stable)
        if (auto m = examine(*stable, true))
            return "stable: " + *m;
    if (beta)
        if (auto m = examine(*beta, false))
            return "beta: " + *m;
    return std::nullopt;
}

} // namespace studio::update
