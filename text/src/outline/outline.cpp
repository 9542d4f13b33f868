/*
 * Builds the outline of a buffer: headings for Markdown, functions for C, labels for assembly and
 * REM comments for BASIC. A language is matched to its collector by grammar or dialect, and one
 * without a collector yields its name in place of an outline. The collectors written here read the
 * buffer line by line, carrying over only what later lines depend on, such as an open fence or
 * comment. Lines are counted from 0 while reading and from 1 in the items, and level 0 is the
 * outermost.
 */
#include "text/outline/outline.hpp"

#include "lang/chars.hpp"
#include "lang/utf.hpp"
#include "text/lang/asm65xx/syntax.hpp"
#include "text/lang/asm68000/syntax.hpp"
#include "text/text_buffer.hpp"

#include <array>

namespace text::outline {
namespace {

using context::TokenKind;
using lang::chars::is_space;

std::string line_text(const TextBuffer& buffer, std::size_t line) {
    return buffer.line_content(LineNo(line)).to_string();
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\f' || s.front() == '\v'))
        s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_start(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\f' || s.back() == '\v'))
        s.remove_suffix(1);
    return s;
}

// A local label goes one level down only once something global is listed for it to sit under: .a,
// main, .loop get the levels 0, 0 and 1. The caller keeps one flag for the whole buffer, starting
// at false.
void add(std::vector<OutlineItem>& items, std::string title, std::size_t line, bool local, bool& global_listed) {
    items.push_back(OutlineItem{std::move(title), line + 1, local && global_listed ? 1u : 0u});
    if (!local)
        global_listed = true;
}

} // namespace

std::variant<Outline, std::string> of_language(const lang::Language& language, const TextBuffer& buffer) {
    using lang::RetroDialect;
    if (!language.syntax.is_retro()) {
        if (language.syntax.grammar == "c")
            return Outline{c::functions(buffer), OutlineKind::Functions};
        return std::string(language.name);
    }
    switch (language.syntax.dialect) {
    case RetroDialect::Asm6502:
        return Outline{asm65xx::labels(buffer, &lang::asm6502::syntax::tokenize_line_with_state), OutlineKind::Labels};
    case RetroDialect::Asm45gs02:
        return Outline{asm65xx::labels(buffer, &lang::asm45gs02::syntax::tokenize_line_with_state),
                       OutlineKind::Labels};
    case RetroDialect::Acme6502:
        return Outline{asm65xx::labels(buffer, &lang::acme6502::syntax::tokenize_line_with_state), OutlineKind::Labels};
    case RetroDialect::Asm68000:
        return Outline{asm68000::labels(buffer), OutlineKind::Labels};
    case RetroDialect::BasicV2:
    case RetroDialect::Basic65:
        return Outline{basic::rem_lines(buffer), OutlineKind::RemLines};
    }
    return std::string(language.name);
}

Outline of_markdown(const TextBuffer& buffer) {
    return Outline{markdown::headings(buffer), OutlineKind::Headings};
}

namespace markdown {
std::vector<OutlineItem> headings(const TextBuffer& buffer) {
    std::vector<OutlineItem> items;
    bool fenced = false;
    for (std::size_t i = 0; i < buffer.len_lines(); ++i) {
        const std::string raw = line_text(buffer, i);
        const std::string_view line = trim_start(raw);
        // A fence marker is itself no heading, and inside a fence a line such as "# install" is
        // sample text.
        if (line.starts_with("```") || line.starts_with("~~~")) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        std::size_t hashes = 0;
        while (hashes < line.size() && line[hashes] == '#')
            ++hashes;
        // "## Setup" has two hashes, giving the title Setup at level 1, while "#tag" is skipped.
        // The size check drops a bare "#" and keeps the index in range.
        if (hashes < 1 || hashes > 6 || hashes >= line.size() || line[hashes] != ' ')
            continue;
        const std::string_view title = trim(line.substr(hashes));
        if (!title.empty())
            items.push_back(OutlineItem{std::string(title), i + 1, static_cast<std::uint32_t>(hashes - 1)});
    }
    return items;
}
} // namespace markdown

namespace basic {
std::vector<OutlineItem> rem_lines(const TextBuffer& buffer) {
    std::vector<OutlineItem> items;
    for (std::size_t i = 0; i < buffer.len_lines(); ++i) {
        const std::string raw = line_text(buffer, i);
        std::string_view line = trim_start(raw);
        std::size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        const std::string_view number = line.substr(0, digits);
        line = trim_start(line.substr(digits));
        // REM must come first after the optional line number, in either case, and needs no space
        // behind it. 10 rem INIT gives the title 10 INIT; without a number the comment stands
        // alone.
        if (line.size() < 3 || lang::chars::upper_ascii(line.substr(0, 3)) != "REM")
            continue;
        const std::string_view comment = trim(line.substr(3));
        if (comment.empty())
            continue;
        items.push_back(OutlineItem{
            number.empty() ? std::string(comment) : std::string(number) + " " + std::string(comment), i + 1, 0});
    }
    return items;
}
} // namespace basic

namespace asm65xx {
std::vector<OutlineItem> labels(const TextBuffer& buffer, lang::LineTokenizer tokenizer) {
    std::vector<OutlineItem> items;
    bool in_comment = false;
    bool global_listed = false;
    for (std::size_t i = 0; i < buffer.len_lines(); ++i) {
        const std::u32string line = lang::to_u32(line_text(buffer, i));
        const lang::LineTokens tokens = tokenizer(line, in_comment);
        // This has to be stored before the skips below, or a block comment opened on a skipped
        // line would be forgotten by the next.
        in_comment = tokens.ends_in_block_comment;
        std::size_t k = 0;
        std::size_t after_comment = 0;
        // Comments may stand ahead of a label, so the first token after them is the candidate. It
        // counts only if nothing but whitespace lies between the last of them and itself; other
        // text there means it does not open the line.
        while (k < tokens.tokens.size() && tokens.tokens[k].kind == TokenKind::Comment)
            after_comment = tokens.tokens[k++].end.value;
        if (k == tokens.tokens.size())
            continue;
        const context::Token& candidate = tokens.tokens[k];
        bool blank_before = true;
        for (std::size_t c = after_comment; c < candidate.start.value; ++c)
            blank_before = blank_before && is_space(line[c]);
        if (!blank_before)
            continue;
        const std::u32string_view text =
            std::u32string_view(line).substr(candidate.start.value, candidate.end.value - candidate.start.value);
        if (candidate.kind == TokenKind::Label) {
            std::u32string_view name = text;
            while (!name.empty() && name.back() == U':')
                name.remove_suffix(1);
            // A name needs a letter or underscore, which drops labels made of signs alone, such as
            // + or --. It also rules out an empty name, so front() below is valid.
            bool named = false;
            for (char32_t c : name)
                named = named || lang::chars::is_letter(c) || c == U'_';
            if (!named)
                continue;
            std::size_t next = candidate.end.value;
            while (next < line.size() && is_space(line[next]))
                ++next;
            // A name followed by an equals sign is an assignment, not a place in the code.
            if (next < line.size() && line[next] == U'=')
                continue;
            const bool local = name.front() == U'.' || name.front() == U'@' || name.front() == U'!';
            add(items, lang::to_utf8(name), i, local, global_listed);
        } else if (candidate.kind == TokenKind::Directive) {
            const std::string directive = lang::chars::lower_ascii(text);
            // Case is ignored in the comparison but kept in the title: .Macro Add(x) gives .Macro
            // Add, as the name stops at the parenthesis. The entry is global, so local labels
            // after it nest beneath it.
            if (directive != ".pseudocommand" && directive != ".function" && directive != "!macro" &&
                directive != ".macro")
                continue;
            std::size_t j = candidate.end.value;
            while (j < line.size() && is_space(line[j]))
                ++j;
            std::size_t e = j;
            while (e < line.size() && (lang::chars::is_letter(line[e]) || lang::chars::is_digit(line[e]) ||
                                       line[e] == U'.' || line[e] == U'_'))
                ++e;
            if (e == j)
                continue;
            add(items, lang::to_utf8(text) + " " + lang::to_utf8(std::u32string_view(line).substr(j, e - j)), i, false,
                global_listed);
        }
    }
    return items;
}
} // namespace asm65xx

namespace asm68000 {

// Takes the next field off the front of the line, or gives an empty view once nothing is left. An
// equals sign is a field by itself even without blanks around it: size=4 yields size, = and 4.
std::string_view Fields::next_field() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t'))
        rest_.remove_prefix(1);
    if (rest_.empty())
        return {};
    if (rest_.front() == '=') {
        const std::string_view field = rest_.substr(0, 1);
        rest_.remove_prefix(1);
        return field;
    }
    std::size_t n = 0;
    while (n < rest_.size() && rest_[n] != ' ' && rest_[n] != '\t' && rest_[n] != '=')
        ++n;
    const std::string_view field = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return field;
}

std::vector<OutlineItem> labels(const TextBuffer& buffer) {
    using lang::asm68000::syntax::is_directive;
    using lang::asm68000::syntax::is_mnemonic;
    static constexpr std::array<std::string_view, 13> SYMBOL_DEFINITIONS{
        "rs", "so", "fo", "equ", "set", "reg", "iif", "fequ", "equr", "freg", "equrl", "fequr", "fequrl"};
    std::vector<OutlineItem> items;
    bool in_rem = false;
    bool global_listed = false;
    for (std::size_t i = 0; i < buffer.len_lines(); ++i) {
        const std::string raw = line_text(buffer, i);
        if (raw.starts_with('*'))
            continue;
        const std::string_view code = std::string_view(raw).substr(0, raw.find(';'));
        const bool indented = !code.empty() && (code.front() == ' ' || code.front() == '\t');
        Fields fields(code);
        const std::string_view f1 = fields.next_field();
        std::string_view label, operation;
        // A trailing colon marks a label even when indented. Without one, the word is a label only
        // if the line is not indented and the word is no known mnemonic or directive; otherwise it
        // is the operation. A blank line leaves both empty and adds nothing.
        if (f1.empty()) {
        } else if (f1.ends_with(':')) {
            label = f1;
            while (label.ends_with(':'))
                label.remove_suffix(1);
            operation = fields.next_field();
        } else if (!indented && !is_mnemonic(f1) && !is_directive(f1)) {
            label = f1;
            operation = fields.next_field();
        } else {
            operation = f1;
        }
        const std::string_view operand = fields.next_field();
        const std::string op = lang::chars::lower_ascii(operation);
        // Between rem and erem nothing is listed, but the line is split first because erem is
        // recognised by its place as the operation.
        if (in_rem) {
            if (op == "erem")
                in_rem = false;
            continue;
        }
        if (op == "rem") {
            in_rem = true;
            continue;
        }
        if (!label.empty()) {
            // A suffix is cut off for the lookup, so fequ.x is found as fequ. An equals sign
            // arrives as the operation too, so size=4 is dropped like size equ 4.
            const std::string base = op.starts_with('.') ? std::string() : op.substr(0, op.find('.'));
            bool defines_symbol = base.starts_with('=');
            for (auto word : SYMBOL_DEFINITIONS)
                defines_symbol = defines_symbol || base == word;
            if (defines_symbol)
                continue;
            // The macro's name may stand before the keyword as a label or after it as the operand;
            // both forms give the same title.
            if (op == "macro") {
                add(items, "macro " + std::string(label), i, false, global_listed);
                continue;
            }
            const char first = label.front();
            if (!lang::chars::is_letter(static_cast<unsigned char>(first)) && first != '_' && first != '.')
                continue;
            // A leading dot or a trailing dollar sign makes the label local, as in .loop and
            // loop$.
            add(items, std::string(label), i, first == '.' || label.back() == '$', global_listed);
        } else if (op == "macro" && !operand.empty()) {
            add(items, "macro " + std::string(operand), i, false, global_listed);
        }
    }
    return items;
}

} // namespace asm68000

} // namespace text::outline
