/*
 * Suggests a number for an inserted BASIC line and renumbers whole listings, jump targets
 * included. Text is split into views of its lines, which are decoded to code points for scanning.
 * Renumbering takes two passes: the first checks the listing and maps each old number to its new
 * one, the second writes the lines and sends the statements after each number through
 * rewrite_rest. The dialect supplies the keywords and says which of them are followed by line
 * numbers.
 */
#include <text/renumber.hpp>
#include <core/utf8.hpp>

#include <text/lang/basic/syntax.hpp>
#include <text/motion.hpp>

#include "../utf8_scan.hpp"

#include <fmt/format.h>

#include <array>
#include <map>

namespace text::renumber {

namespace {

using namespace std::string_view_literals;

constexpr std::array kJumpsV2{"GOTO"sv, "GOSUB"sv, "THEN"sv, "RUN"sv};
constexpr std::array kJumps65{"GOTO"sv,   "GOSUB"sv, "THEN"sv,   "RUN"sv,    "TRAP"sv,
                              "RESUME"sv, "FGOTO"sv, "FGOSUB"sv, "RESTORE"sv};

// The views point into `text`, and renumber_with relies on that to find the carriage return
// dropped here. A final newline adds no empty line after it, and a last line without a newline
// keeps its '\r'.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

std::u32string to_chars(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        out.push_back(detail::decode_at(utf8, i));
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the sequence, so the input has to be valid UTF-8: a
        // stray continuation byte would be taken for the start of a two-byte character.
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    core::utf8::append(out, c);
}

void append(std::string& out, std::u32string_view chars) {
    for (char32_t c : chars)
        append_utf8(out, c);
}

bool is_space(char32_t c) {
    return word_class_of(c) == WordClass::Space;
}
bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool is_ascii_letter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// Returns the line's length when it holds nothing but space, which renumber_with uses as its test
// for a blank line.
std::size_t skip_space(std::u32string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_space(line[i]))
        ++i;
    return i;
}

// The value of a run of ASCII digits, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> digits_value(std::u32string_view digits) {
    std::uint64_t value = 0;
    for (char32_t c : digits) {
        std::uint64_t d = c - U'0';
        // Tested before multiplying, since the product itself could wrap. After
        // 1844674407370955161 a digit 5 still fits, being exactly UINT64_MAX, and a 6 is refused.
        if (value > (UINT64_MAX - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// Reads "  120 PRINT" as 120. None means either that no digit follows the leading space or that
// the value needs more than 32 bits; a caller that must tell these apart looks at the first
// character itself.
std::optional<std::uint32_t> number_of(std::u32string_view line) {
    std::size_t i = skip_space(line);
    std::size_t j = i;
    while (j < line.size() && is_digit(line[j]))
        ++j;
    if (j == i)
        return std::nullopt;
    auto value = digits_value(line.substr(i, j - i));
    if (!value || *value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// Folds just a to z and only in `word`, so the keyword has to be given in capitals.
bool upper_equals(std::u32string_view word, std::string_view keyword) {
    if (word.size() != keyword.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char32_t c = word[k];
        if (c >= U'a' && c <= U'z')
            c -= 32;
        if (c != static_cast<unsigned char>(keyword[k]))
            return false;
    }
    return true;
}

bool is_jump(std::u32string_view word, const Dialect& dialect) {
    for (std::string_view jump : dialect.jump_keywords) {
        if (upper_equals(word, jump))
            return true;
    }
    return false;
}

// Rewrites the statements after a line's number.
void rewrite_rest(std::u32string_view rest, std::size_t line_index, const Dialect& dialect,
                  const std::map<std::uint32_t, std::uint32_t>& renumbered, Renumbered& result, std::string& out) {
    // `targets` is set while a number would be a jump target; `after_go` is set after GO, while a
    // TO may still complete it.
    bool targets = false;
    bool after_go = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        char32_t c = rest[i];
        if (c == U'"') {
            std::size_t close = rest.find(U'"', i + 1);
            // A string without a closing quote runs to the end of the line. Digits inside quotes
            // are never targets, and the string ends any target list.
            std::size_t end = close == std::u32string_view::npos ? rest.size() : close + 1;
            append(out, rest.substr(i, end - i));
            i = end;
            targets = after_go = false;
            continue;
        }
        if (auto length = lang::basic::syntax::keyword_at(rest, i, dialect.keywords)) {
            std::u32string_view word = rest.substr(i, *length);
            append(out, word);
            i += *length;
            // Everything after REM is a remark, so it is copied unread, colons and numbers
            // included.
            if (upper_equals(word, "REM")) {
                append(out, rest.substr(i));
                return;
            }
            if (upper_equals(word, "DATA")) {
                bool quoted = false;
                std::size_t j = i;
                // DATA items are copied as they stand up to the colon that ends the statement; a
                // colon inside quotes belongs to an item.
                while (j < rest.size() && (quoted || rest[j] != U':')) {
                    if (rest[j] == U'"')
                        quoted = !quoted;
                    ++j;
                }
                append(out, rest.substr(i, j - i));
                i = j;
                targets = after_go = false;
                continue;
            }
            // TO counts as a jump only after GO. In FOR I=1 TO 10 no GO comes first, so the 10
            // stays.
            targets = is_jump(word, dialect) || (after_go && upper_equals(word, "TO"));
            after_go = upper_equals(word, "GO");
            continue;
        }
        if (is_digit(c) && targets) {
            std::size_t j = i;
            while (j < rest.size() && is_digit(rest[j]))
                ++j;
            std::u32string_view digits = rest.substr(i, j - i);
            auto value = digits_value(digits);
            auto found =
                value && *value <= UINT32_MAX ? renumbered.find(static_cast<std::uint32_t>(*value)) : renumbered.end();
            if (found != renumbered.end()) {
                out += std::to_string(found->second);
            } else {
                // No such line exists, so the digits stay as written and the jump is reported with
                // its zero-based line index. A number too big for 64 bits is kept but has no value
                // to report.
                append(out, digits);
                if (value)
                    result.dangling.emplace_back(line_index, *value);
            }
            // `targets` stays set, so the next number of a list is rewritten too.
            i = j;
            continue;
        }
        append_utf8(out, c);
        ++i;
        // Spaces and commas leave both flags alone: in ON X GOTO 100, 200 both numbers are
        // targets. Another character ends the list, so the 5 in THEN A=5 is left alone.
        if (c == U' ' || c == U',')
            continue;
        targets = false;
        after_go = after_go && is_ascii_letter(c);
    }
}

} // namespace

const Dialect& basic_v2() {
    static const Dialect dialect{lang::basic::syntax::keywords_v2(), kJumpsV2};
    return dialect;
}

const Dialect& basic_65() {
    static const Dialect dialect{lang::basic::syntax::keywords_basic65(), kJumps65};
    return dialect;
}

// Any id other than "basic-65" gets the V2 dialect.
const Dialect& dialect_for_language(std::string_view language_id) {
    return language_id == "basic-65" ? basic_65() : basic_v2();
}

std::string NoRoom::message() const {
    if (above && below)
        return fmt::format("no free line number between {} and {}", *above, *below);
    if (above)
        return fmt::format("no line number after {}: {} is the highest BASIC accepts", *above, kHighestLine);
    if (below)
        return fmt::format("no free line number above {}", *below);
    return "no free line number";
}

std::string RenumberError::message() const {
    struct Visitor {
        std::string operator()(NoNumbers) const { return "no line numbers to renumber"; }
        // Line indexes count from 0 in the code and from 1 in messages.
        std::string operator()(MissingNumber e) const { return fmt::format("line {} has no line number", e.line + 1); }
        std::string operator()(OutOfOrder e) const {
            return fmt::format("line {} is numbered {}, out of order \u2014 renumber expects a listing", e.line + 1,
                               e.number);
        }
        std::string operator()(PastLimit e) const {
            return fmt::format("would reach line {}, past BASIC's limit of {}", e.number, kHighestLine);
        }
        std::string operator()(ZeroStep) const { return "a step of 0 would give every line the same number"; }
    };
    return std::visit(Visitor{}, kind);
}

std::optional<std::uint32_t> line_number(std::string_view line) {
    return number_of(to_chars(line));
}

// Continues the spacing of the two numbered lines above the insertion point: after 10 and 20 it
// tries 30. If the next numbered line is 25, that is too far and the midpoint (20 + 25) / 2 = 22
// is used. With 21 below, the midpoint rounds down to 20, which is taken, so there is no room.
// Lines without a number are passed over.
std::expected<std::uint32_t, NoRoom> number_inserted_at(std::string_view text, std::size_t line_index) {
    std::vector<std::uint32_t> above;
    std::optional<std::uint32_t> below;
    auto lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto number = line_number(lines[i]);
        if (!number)
            continue;
        if (i < line_index) {
            above.push_back(*number);
        } else if (!below) {
            below = *number;
        }
    }
    std::uint64_t prev = above.empty() ? 0 : above.back();
    std::uint64_t candidate;
    if (above.empty()) {
        candidate = 10;
    } else if (above.size() == 1) {
        candidate = prev + 10;
    } else {
        // Signed, because the listing may be out of order here; a gap of zero or less becomes a
        // step of 1.
        std::int64_t gap = static_cast<std::int64_t>(prev) - static_cast<std::int64_t>(above[above.size() - 2]);
        candidate = prev + static_cast<std::uint64_t>(gap > 0 ? gap : 1);
    }
    bool room = true;
    if (below && candidate >= *below) {
        // With nothing above, `prev` is 0, so a first line numbered 10 gives 5 and one numbered 1
        // leaves no room.
        candidate = (prev + *below) / 2;
        if (candidate <= prev)
            room = false;
    }
    if (room && candidate <= kHighestLine)
        return static_cast<std::uint32_t>(candidate);
    NoRoom none;
    if (!above.empty())
        none.above = static_cast<std::uint32_t>(prev);
    none.below = below;
    return std::unexpected(none);
}

// Nothing is written until the whole listing has passed, so an error leaves no half-renumbered
// text. The map must also be complete before any line is rewritten, as a jump may lead to a later
// line.
std::expected<Renumbered, RenumberError> renumber_with(std::string_view text, std::uint32_t start, std::uint32_t step,
                                                       const Dialect& dialect) {
    if (step == 0)
        return std::unexpected(RenumberError{RenumberError::ZeroStep{}});
    auto lines = split_lines(text);
    std::vector<std::u32string> chars;
    chars.reserve(lines.size());
    for (auto line : lines)
        chars.push_back(to_chars(line));

    std::map<std::uint32_t, std::uint32_t> renumbered;
    std::uint64_t next = start;
    std::optional<std::uint32_t> previous;
    std::size_t numbered = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::u32string_view line = chars[i];
        std::size_t at = skip_space(line);
        if (at == line.size())
            continue;
        if (!is_digit(line[at]))
            return std::unexpected(RenumberError{RenumberError::MissingNumber{i}});
        auto number = number_of(line);
        // A digit was seen, so the value did not fit in 32 bits; the error carries 0 in place of a
        // number.
        if (!number)
            return std::unexpected(RenumberError{RenumberError::OutOfOrder{i, 0}});
        // Numbers must rise strictly, which also keeps the keys of the map unique.
        if (previous && *number <= *previous) {
            return std::unexpected(RenumberError{RenumberError::OutOfOrder{i, *number}});
        }
        // Checked before the number is used: passing the limit after the last numbered line does
        // no harm.
        if (next > kHighestLine)
            return std::unexpected(RenumberError{RenumberError::PastLimit{next}});
        renumbered[*number] = static_cast<std::uint32_t>(next);
        next += step;
        previous = number;
        ++numbered;
    }
    if (numbered == 0)
        return std::unexpected(RenumberError{RenumberError::NoNumbers{}});

    Renumbered result;
    result.lines = numbered;
    std::string& out = result.text;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::u32string_view line = chars[i];
        std::size_t at = skip_space(line);
        if (at == line.size()) {
            out.append(lines[i]);
        } else {
            append(out, line.substr(0, at));
            std::size_t digits_end = at;
            while (digits_end < line.size() && is_digit(line[digits_end]))
                ++digits_end;
            // The first pass put the number of each line that isn't blank into the map, so neither
            // lookup can fail here.
            out += std::to_string(renumbered.at(*number_of(line)));
            rewrite_rest(line.substr(digits_end), i, dialect, renumbered, result, out);
        }
        bool had_cr =
            lines[i].data() + lines[i].size() < text.data() + text.size() && lines[i].data()[lines[i].size()] == '\r';
        if (had_cr)
            out.push_back('\r');
        out.push_back('\n');
    }
    // Each line was given a newline above; the last one goes when the input did not end in one.
    if (!text.empty() && text.back() != '\n' && !out.empty())
        out.pop_back();
    if (text.empty() && !out.empty())
        out.clear();
    return result;
}

} // namespace text::renumber
