/*
 * Supports line numbers in BASIC files: numbering a freshly opened line, parsing the renumber
 * command and running it. The numbering rules come from text::renumber; the code here checks that
 * the document qualifies, applies the result and words the status. opened_line only reports what
 * to insert, while run_renumber edits the document itself, line by line through
 * replace_changed_lines. Both refuse a document that has no text or whose language is not BASIC.
 */
#include <editor/modes/basic.hpp>

#include <text/renumber.hpp>

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <vector>

namespace editor::modes::basic {

namespace {

// An empty id stands for a document without a language, which is_basic then rejects.
std::string language_id(const app::DocumentState& document) {
    return document.language ? std::string(document.language->id) : std::string();
}

// Accepts digits with at most one leading plus: "+10" gives 10, while "+", "++10" and "-5" give
// nothing. A value above 4294967295 does not fit and is refused rather than wrapped.
std::optional<std::uint32_t> parse_line_number(std::string_view word) {
    if (word.starts_with('+'))
        word.remove_prefix(1);
    if (word.empty())
        return std::nullopt;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::string capitalised(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Renumbering changes what lines say, never where they break: only the changed lines' text is replaced, last
// first, as one undo step, so each line keeps its own ending (a CRLF line among LF lines stays CRLF).
bool replace_changed_lines(text::TextDocument& doc, std::string_view renumbered) {
    std::vector<std::string_view> lines;
    // Splits on each newline, so text ending in one yields a last empty line: "10 A\n20 B\n" gives
    // three entries.
    for (std::size_t start = 0;;) {
        const std::size_t end = renumbered.find('\n', start);
        lines.push_back(renumbered.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const text::TextBuffer& buffer = doc.buffer();
    // Lines are matched by index, so a different count would put text on the wrong lines. This
    // check comes before the undo group opens, leaving the document untouched.
    if (lines.size() != buffer.len_lines())
        return false;
    doc.begin_undo_group();
    bool applied = true;
    // Going from the last line up means a replacement that changes a line's length does not shift
    // the lines still to be done. The loop stops at the first rejected edit, and the undo group is
    // closed either way.
    for (std::size_t line = lines.size(); line-- > 0 && applied;) {
        const auto extent = buffer.line_extent(text::LineNo(line));
        if (buffer.text().slice(extent.start, extent.end) == lines[line])
            continue;
        applied = doc.replace(text::CharRange::ordered(extent.start, extent.end), lines[line]).has_value();
    }
    doc.end_undo_group();
    return applied;
}

} // namespace

bool is_basic(const app::DocumentState& document) {
    std::string id = language_id(document);
    return id == "basic" || id == "basic-65";
}

// Returns the number to put on a new line, a message when no number fits, or monostate when
// nothing should happen. Unless statement is set, the line it was opened from must have a number
// itself, so unnumbered files stay unnumbered.
OpenedLine opened_line(bool automatic, const app::DocumentState& document, std::size_t line, bool above,
                       bool statement) {
    const text::TextDocument* doc = document.text();
    if (!automatic || doc == nullptr || !is_basic(document))
        return std::monostate{};
    const text::TextBuffer& buffer = doc->buffer();
    if (line >= buffer.len_lines())
        return std::monostate{};
    if (!statement) {
        std::string content = buffer.line_content(text::LineNo(line)).to_string();
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        if (!text::renumber::line_number(content))
            return std::monostate{};
    }
    std::string whole = buffer.text().to_string();
    auto number = text::renumber::number_inserted_at(whole, above ? line : line + 1);
    if (!number)
        return opened::Message{capitalised(number.error().message()) +
                               " \u2014 Edit \u25B8 Renumber BASIC Lines makes room"};
    return opened::Number{fmt::format("{} ", *number)};
}

// Returns nullopt when the command is not a renumber at all, so the caller can tell that from a
// string, which is an error to show. "renumber 100 10" gives start 100 and step 10; words left out
// keep the defaults of RenumberArgs.
std::optional<std::variant<RenumberArgs, std::string>> parse_command(std::string_view command) {
    std::string_view rest;
    // The longer name is tested first; otherwise "renumber 10" would match "renum" and leave "ber
    // 10" as arguments.
    if (command.starts_with("renumber"))
        rest = command.substr(8);
    else if (command.starts_with("renum"))
        rest = command.substr(5);
    else
        return std::nullopt;
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i])))
            ++i;
        std::size_t start = i;
        while (i < rest.size() && !std::isspace(static_cast<unsigned char>(rest[i])))
            ++i;
        if (i > start)
            words.push_back(rest.substr(start, i - start));
    }
    if (words.size() > 2)
        return std::variant<RenumberArgs, std::string>(
            fmt::format("Renumber: takes a start and a step, not '{}'", words[2]));
    RenumberArgs args;
    const char* names[] = {"start", "step"};
    for (std::size_t w = 0; w < words.size(); ++w) {
        auto value = parse_line_number(words[w]);
        if (!value)
            return std::variant<RenumberArgs, std::string>(
                fmt::format("Renumber: {} '{}' is not a line number", names[w], words[w]));
        (w == 0 ? args.start : args.step) = *value;
    }
    return std::variant<RenumberArgs, std::string>(args);
}

// The new text is worked out in full from a copy before any edit, so an error from renumber_with
// leaves the document as it was.
app::Status run_renumber(app::DocumentState& document, std::uint32_t start, std::uint32_t step) {
    text::TextDocument* doc = document.text();
    if (doc == nullptr || !is_basic(document))
        return app::Status::attention("Renumber applies to BASIC files");
    std::string old_text = doc->buffer().text().to_string();
    auto result = text::renumber::renumber_with(old_text, start, step,
                                                text::renumber::dialect_for_language(language_id(document)));
    if (!result)
        return app::Status::failure(fmt::format("Renumber: {}", result.error().message()));
    // Stopping here avoids an undo step that changes nothing.
    if (result->text == old_text)
        return app::Status::neutral(
            fmt::format("Already numbered from {} by {} \u2014 nothing to change", start, step));
    if (!replace_changed_lines(*doc, result->text))
        return app::Status::failure("Renumber: the document rejected the edit");
    // The renumbering has already been applied at this point; the failure tone only draws
    // attention to references whose target line does not exist. Line indexes count from zero,
    // hence the + 1.
    if (!result->dangling.empty()) {
        std::string list;
        for (const auto& [line, target] : result->dangling) {
            if (!list.empty())
                list += ", ";
            list += fmt::format("{} (line {})", target, line + 1);
        }
        return app::Status::failure(
            fmt::format("Renumbered {} lines; {} reference(s) point at no line and were left alone: {}", result->lines,
                        result->dangling.size(), list));
    }
    return app::Status::neutral(fmt::format("Renumbered {} lines from {} by {}", result->lines, start, step));
}

} // namespace editor::modes::basic
