/*
 * Pulls a string value, or an array of strings, out of JSON text by scanning for the quoted key
 * instead of parsing a tree. The scan knows nothing of nesting, so a key matches at whatever depth
 * it stands first. Both lookups return nullopt when the expected shape is not there, but they
 * differ in two ways: the single-value lookup tries later occurrences of the key and returns the
 * raw text, while the array lookup judges the first occurrence alone and resolves escapes.
 */
#include "transfer/ultimate/json.hpp"

namespace transfer::json {

namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns text.size() when nothing but space is left, which is why callers test the position
// before reading a character.
std::size_t skip_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_json_space(text[at]))
        ++at;
    return at;
}

// With both quotes in the needle, a search for name cannot match inside "product_name".
std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

} // namespace

std::optional<std::string> string_field(std::string_view text, std::string_view key) {
    const auto needle = quoted(key);
    std::size_t from = 0;
    for (;;) {
        const auto found = text.find(needle, from);
        if (found == std::string_view::npos)
            return std::nullopt;
        auto at = skip_space(text, found + needle.size());
        if (at >= text.size() || text[at] != ':') {
            // The key's name stood as a value somewhere; the real key may come later.
            from = found + needle.size();
            continue;
        }
        at = skip_space(text, at + 1);
        if (at >= text.size() || text[at] != '"')
            return std::nullopt;
        const auto close = text.find('"', at + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        // An empty value "" has close == at + 1 and comes back as an empty string, distinct from
        // nullopt.
        return std::string(text.substr(at + 1, close - at - 1));
    }
}

std::optional<std::vector<std::string>> string_array(std::string_view text, std::string_view key) {
    const auto needle = quoted(key);
    const auto found = text.find(needle);
    if (found == std::string_view::npos)
        return std::nullopt;
    auto at = skip_space(text, found + needle.size());
    if (at >= text.size() || text[at] != ':')
        return std::nullopt;
    at = skip_space(text, at + 1);
    if (at >= text.size() || text[at] != '[')
        return std::nullopt;
    const auto open = at;
    const auto close = text.find(']', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;

    std::vector<std::string> strings;
    std::size_t i = open + 1;
    while (i < close) {
        // Commas, numbers and words such as true are passed over one character at a time, so [1,
        // "a", true] yields just a.
        if (text[i] != '"') {
            ++i;
            continue;
        }
        std::string value;
        ++i;
        while (i < close && text[i] != '"') {
            // The bound keeps an escape pair inside the brackets. \n and \t become control
            // characters; after another backslash the next character is kept as it is, so \" gives
            // a quote.
            if (text[i] == '\\' && i + 1 < close) {
                const char next = text[i + 1];
                value.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
                i += 2;
                continue;
            }
            value.push_back(text[i]);
            ++i;
        }
        strings.push_back(std::move(value));
        ++i;
    }
    return strings;
}

} // namespace transfer::json
