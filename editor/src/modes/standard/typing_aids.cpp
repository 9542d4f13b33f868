// Auto-pairing, Enter with indentation, opened lines and indenting.

#include <editor/modes/basic.hpp>
#include <editor/modes/standard.hpp>

#include <core/utf8.hpp>
#include <text/context/syntax_state.hpp>
#include <text/indent.hpp>
#include <text/lang/language.hpp>

#include <algorithm>
#include <array>
#include <span>

namespace editor::modes::standard {

namespace {

// Used when there is no syntax state, no language at the caret, or a language that lists no
// quotes. It must outlive the spans that point to it.
constexpr std::array<char32_t, 1> kDefaultQuotes{U'"'};

// `quotes` is a view of kDefaultQuotes or of the language's own table, so a RegionAt owns nothing.
struct RegionAt {
    text::context::ContextKind kind = text::context::ContextKind::Unknown;
    std::span<const char32_t> quotes = kDefaultQuotes;
};

RegionAt region_at(const text::TextDocument& document, text::CharOffset caret) {
    RegionAt region;
    const auto* state = text::context::SyntaxState::of(document.buffer());
    if (state == nullptr)
        return region;
    // Asks about the character before the caret, so a caret at 5 looks up offset 4. At the start
    // of the text there is none, and offset 0 is used.
    std::size_t at = caret.value == 0 ? 0 : caret.value - 1;
    text::context::SyntaxContext context = state->context_at(at);
    region.kind = context.kind;
    if (context.language)
        if (const auto* language = text::lang::language(*context.language); language && !language->quotes.empty())
            region.quotes = language->quotes;
    return region;
}

bool is_quote(char32_t c, std::span<const char32_t> quotes) {
    return std::find(quotes.begin(), quotes.end(), c) != quotes.end();
}

// A quote is its own closer, so it passes both this and closes_something; auto_pair relies on that
// to step over a quote or to pair it.
std::optional<char32_t> closer_of(char32_t c, std::span<const char32_t> quotes) {
    switch (c) {
    case U'(':
        return U')';
    case U'[':
        return U']';
    case U'{':
        return U'}';
    default:
        break;
    }
    if (is_quote(c, quotes))
        return c;
    return std::nullopt;
}

bool closes_something(char32_t c, std::span<const char32_t> quotes) {
    return c == U')' || c == U']' || c == U'}' || is_quote(c, quotes);
}

std::string utf8_of(char32_t c) {
    std::string out;
    core::utf8::append(out, c);
    return out;
}

// Decodes the text only if it is as long as its first byte announces, so longer input makes
// auto_pair decline. For "é", bytes C3 A9, the size is 2, the lead keeps 3, and 3 * 64 + 0x29
// gives 233. Continuation bytes are not checked.
std::optional<char32_t> single_character(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() != size)
        return std::nullopt;
    if (size == 1)
        return lead;
    char32_t c = lead & (0xFF >> (size + 1));
    for (std::size_t i = 1; i < size; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

bool blank(char32_t c) {
    return c == U' ' || c == U'\t';
}

} // namespace

// Nothing at the start of the text or for an offset past its end.
std::optional<char32_t> char_before(const text::TextDocument& document, text::CharOffset offset) {
    if (offset.value == 0 || offset.value > document.buffer().len_chars())
        return std::nullopt;
    return document.buffer().char_at(offset - 1);
}

std::optional<char32_t> char_after(const text::TextDocument& document, text::CharOffset offset) {
    if (offset.value >= document.buffer().len_chars())
        return std::nullopt;
    return document.buffer().char_at(offset);
}

bool word_char(char32_t c) {
    return text::word_class_of(c) == text::WordClass::Word;
}

// Either steps over a closer that is already there, inserts a pair, or returns false so that
// handle_key inserts the character plainly.
bool auto_pair(EditContext& ctx, std::string_view typed_text) {
    auto c = single_character(typed_text);
    if (!c)
        return false;
    const text::TextDocument& doc = ctx.doc();
    text::CharOffset caret = ctx.caret();
    RegionAt region = region_at(doc, caret);
    using Kind = text::context::ContextKind;
    auto closer = closer_of(*c, region.quotes);
    if (!closer && !closes_something(*c, region.quotes))
        return false;
    // An odd run of backslashes before the caret escapes the character, so it is inserted plainly;
    // in a run of two, the second is itself escaped and pairing goes on. Raw strings skip the
    // test.
    if (region.kind != Kind::RawString) {
        std::size_t slashes = 0;
        for (std::size_t at = caret.value; at > 0 && doc.buffer().char_at(text::CharOffset(at - 1)) == U'\\'; --at)
            ++slashes;
        if (slashes % 2 == 1)
            return false;
    }
    auto after = char_after(doc, caret);
    // Typing ")" in front of ")" only moves the caret. This comes before the string test below, so
    // that a string's closing quote can still be stepped over.
    if (after && *after == *c && closes_something(*c, region.quotes) && region.kind != Kind::Comment) {
        ctx.set_caret(caret + 1);
        return true;
    }
    if (region.kind == Kind::String || region.kind == Kind::RawString || region.kind == Kind::Comment || !closer)
        return false;
    // In front of a word, an opener is most likely meant to wrap it, so no closer is put between
    // them.
    if (after && word_char(*after))
        return false;
    // After a word character a quote may be an apostrophe or an end, and after another quote it
    // may belong to a longer run; neither gets a partner.
    if (is_quote(*c, region.quotes)) {
        auto before = char_before(doc, caret);
        if (before && (word_char(*before) || is_quote(*before, region.quotes)))
            return false;
    }
    if (ctx.edit(caret, caret, utf8_of(*c) + utf8_of(*closer)))
        ctx.set_caret(caret + 1);
    // True even if the edit was refused, so handle_key does not try a second insertion.
    return true;
}

// Removes both halves when the caret stands directly between them, as in "(|)". False leaves the
// deletion of a single character to backspace_one.
bool auto_pair_backspace(EditContext& ctx) {
    const text::TextDocument& doc = ctx.doc();
    text::CharOffset caret = ctx.caret();
    auto before = char_before(doc, caret);
    auto after = char_after(doc, caret);
    if (!before || !after)
        return false;
    RegionAt region = region_at(doc, caret);
    bool pair = (*before == U'(' && *after == U')') || (*before == U'[' && *after == U']') ||
                (*before == U'{' && *after == U'}') || (*before == *after && is_quote(*before, region.quotes));
    if (!pair)
        return false;
    if (ctx.edit(caret - 1, caret + 1, ""))
        ctx.set_caret(caret - 1);
    return true;
}

// Tries a numbered BASIC line first and falls back to a break with indentation. A caret without a
// position in the buffer gets a bare break.
void insert_newline(EditContext& ctx) {
    text::TextDocument& doc = ctx.doc();
    text::CharOffset caret = ctx.caret();
    auto position = doc.buffer().position_at(caret);
    if (!position) {
        if (ctx.edit(caret, caret, "\n"))
            ctx.set_caret(caret + 1);
        return;
    }
    std::size_t line = position->line.value;
    text::LineExtent extent = doc.buffer().line_extent(position->line);
    bool only_blanks_before = true;
    for (text::CharOffset at = extent.start; at < caret; ++at)
        if (text::word_class_of(doc.buffer().char_at(at)) != text::WordClass::Space)
            only_blanks_before = false;
    // Stays unset when the caret splits the line's content, and then no number is asked for. The
    // end of the line is tested first, so an empty line opens below, not above.
    std::optional<bool> above;
    if (caret == extent.end)
        above = false;
    else if (only_blanks_before)
        above = true;
    if (above) {
        auto answer = basic::opened_line(ctx.basic_auto_line_numbers, ctx.document, line, *above, false);
        if (auto* number = std::get_if<basic::opened::Number>(&answer)) {
            if (!*above) {
                if (ctx.edit(caret, caret, "\n" + number->text))
                    ctx.set_caret(caret + 1 + number->text.size());
            } else if (ctx.edit(extent.start, extent.start, number->text + "\n")) {
                // The new line goes in front of the current one, which moves down, and the caret
                // stops after the new number.
                ctx.set_caret(extent.start + number->text.size());
            }
            return;
        }
        // A message is only shown; the indented break below still happens.
        if (auto* message = std::get_if<basic::opened::Message>(&answer))
            ctx.status = app::Status::neutral(message->text);
    }
    text::indent::Opening opening = text::indent::opening_indent(doc, caret, ctx.indent_width);
    std::string inserted = "\n" + opening.indent;
    // The closing text gets a line of its own after the caret's, so the caret ends up on the
    // indented line between.
    if (opening.closing)
        inserted += "\n" + *opening.closing;
    // A line of only spaces and tabs is replaced whole, so its old blanks neither stay behind nor
    // add to the new indentation.
    bool line_blank = true;
    for (text::CharOffset at = extent.start; at < extent.end; ++at)
        if (!blank(doc.buffer().char_at(at)))
            line_blank = false;
    text::CharOffset from = line_blank ? extent.start : caret;
    text::CharOffset to = line_blank ? extent.end : caret;
    // Measured from the start of the replaced span: with `from` at 10 and an indentation of 4, the
    // caret goes to 15, ahead of any closing text.
    if (ctx.edit(from, to, inserted))
        ctx.set_caret(from + 1 + core::utf8::char_count(opening.indent));
}

// Asks for the indentation that Enter would give at the end of a line: the current line for
// `below`, the one before it otherwise. The first line has none before it, so its own leading
// blanks are copied.
std::string opened_line_indent(const text::TextDocument& document, std::size_t width, text::CharOffset offset,
                               bool below) {
    const text::TextBuffer& buffer = document.buffer();
    auto position = buffer.position_at(clamp_to(buffer, offset));
    std::size_t line = position ? position->line.value : 0;
    if (below)
        return text::indent::opening_indent(document, buffer.line_extent(text::LineNo(line)).end, width).indent;
    if (line == 0) {
        std::string leading;
        text::LineExtent first = buffer.line_extent(text::LineNo(0));
        for (text::CharOffset at = first.start; at < first.end && blank(buffer.char_at(at)); ++at)
            leading += static_cast<char>(buffer.char_at(at));
        return leading;
    }
    return text::indent::opening_indent(document, buffer.line_extent(text::LineNo(line - 1)).end, width).indent;
}

// Empty when no number applies, which open_line takes as the sign to indent instead. May also set
// the status.
std::string opened_line_number(EditContext& ctx, bool below, bool statement) {
    auto answer =
        basic::opened_line(ctx.basic_auto_line_numbers, ctx.document, ctx.line_of(ctx.caret()), !below, statement);
    if (auto* number = std::get_if<basic::opened::Number>(&answer))
        return number->text;
    if (auto* message = std::get_if<basic::opened::Message>(&answer))
        ctx.status = app::Status::neutral(message->text);
    return {};
}

void open_line(EditContext& ctx, bool below) {
    text::TextDocument& doc = ctx.doc();
    // Taken before the edit, which goes to the line's end or start, so the line is not split
    // wherever the caret stands.
    text::LineExtent extent = ctx.extent(ctx.line_of(ctx.caret()));
    std::string prefix = opened_line_number(ctx, below, true);
    if (prefix.empty())
        prefix = opened_line_indent(doc, ctx.indent_width, ctx.caret(), below);
    std::size_t prefix_chars = core::utf8::char_count(prefix);
    if (below) {
        if (ctx.edit(extent.end, extent.end, "\n" + prefix))
            ctx.set_caret(extent.end + 1 + prefix_chars);
    } else if (ctx.edit(extent.start, extent.start, prefix + "\n")) {
        ctx.set_caret(extent.start + prefix_chars);
    }
}

// Forward without a selection adds spaces at the caret; otherwise whole lines are shifted, and
// going backward without a selection works on the caret's line.
void indent(EditContext& ctx, bool forward) {
    text::TextDocument& doc = ctx.doc();
    std::size_t width = ctx.indent_width;
    text::CharOffset start = std::min(ctx.anchor(), ctx.caret());
    text::CharOffset end = std::max(ctx.anchor(), ctx.caret());
    if (forward && start == end) {
        // Opens a group only if none is open, so a group begun by a caller is not closed here.
        bool opened = !doc.undo_group_open();
        if (opened)
            doc.begin_undo_group();
        if (ctx.edit(start, start, std::string(width, ' ')))
            ctx.set_caret(start + width);
        if (opened)
            doc.end_undo_group();
        return;
    }
    std::size_t first = ctx.line_of(start), last = ctx.line_of(end);
    // Noted before the edits, so the selection returns to the same columns rather than the same
    // characters: with width 4, an end at column 6 stays at 6 while its character moves to 10.
    std::size_t first_column = ctx.column_of(start), last_column = ctx.column_of(end);
    // Makes the change to all the lines one undo step.
    doc.begin_undo_group();
    for (std::size_t line = last + 1; line-- > first;) {
        text::LineExtent extent = ctx.extent(line);
        if (forward) {
            // Empty lines are passed over, so they don't gain trailing spaces.
            if (extent.end > extent.start)
                ctx.edit(extent.start, extent.start, std::string(width, ' '));
        } else {
            // Takes at most one width of leading spaces: with width 4, a line starting with two
            // loses two. A tab stops the count and is kept.
            std::size_t spaces = 0;
            while (spaces < width && extent.start + spaces < extent.end &&
                   doc.buffer().char_at(extent.start + spaces) == U' ')
                ++spaces;
            if (spaces > 0)
                ctx.edit(extent.start, extent.start + spaces, "");
        }
    }
    doc.end_undo_group();
    text::CharOffset new_start = ctx.at_column(first, first_column);
    text::CharOffset new_end = ctx.at_column(last, last_column);
    ctx.select(new_start, new_end);
}

} // namespace editor::modes::standard
