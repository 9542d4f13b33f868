/*
 * Works out, from the part of a line before an offset, the indentation for what follows.
 * opening_indent copies the line's leading blanks, finds its first code to learn the language
 * there, then walks back from the offset to the last character that is neither blank nor comment.
 * If that character, the first word or the last word opens a block, one level is added. Strings
 * and comments are told apart through the buffer's syntax state, when it has one.
 */
#include <text/indent.hpp>

#include <text/context/syntax_state.hpp>
#include <text/lang/language.hpp>
#include <text/text_document.hpp>

#include <algorithm>

namespace text::indent {

namespace {

using context::ContextKind;
using context::SyntaxState;

// Also bounds the scans for a word; a longer entry in a language's word lists could never match.
constexpr std::size_t kLongestWord = 12;

bool is_blank(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The syntax answers of a document; a document without a syntax state is plain text.
struct Syntax {
    const SyntaxState* state;

    context::SyntaxContext context_at(CharOffset at) const {
        // Nothing then counts as comment or string and no language is named, so only a final brace
        // can open a block.
        if (state == nullptr)
            return context::SyntaxContext{0, std::nullopt, 0, ContextKind::Text};
        return state->context_at(at.value);
    }
    std::optional<context::Token> token_at(CharOffset at) const {
        if (state == nullptr)
            return std::nullopt;
        return state->token_at(at.value);
    }
};

bool is_string(ContextKind kind) {
    return kind == ContextKind::String || kind == ContextKind::RawString;
}

std::u32string chars_between(const TextBuffer& buffer, CharOffset from, CharOffset to) {
    std::u32string out;
    for (CharOffset at = from; at < to; ++at)
        out.push_back(buffer.char_at(at));
    return out;
}

bool word_in(std::u32string_view word, std::span<const std::string_view> words) {
    for (std::string_view candidate : words) {
        if (candidate.size() != word.size())
            continue;
        // The cast keeps a byte above 127 from turning negative where char is signed.
        if (std::equal(word.begin(), word.end(), candidate.begin(),
                       [](char32_t a, char b) { return a == static_cast<unsigned char>(b); })) {
            return true;
        }
    }
    return false;
}

} // namespace

// Takes the word ending at `last`, inclusive, back to a blank, a semicolon or the line start, and
// looks it up whole.
bool trailing_word_opens(const TextDocument& document, CharOffset line_start, CharOffset last,
                         std::span<const std::string_view> words) {
    if (words.empty())
        return false;
    const TextBuffer& buffer = document.buffer();
    CharOffset first = last;
    while (first > line_start) {
        char32_t c = buffer.char_at(first - 1);
        if (is_blank(c) || c == U';')
            break;
        --first;
        if (last - first + 1 > kLongestWord)
            return false;
    }
    std::u32string word = chars_between(buffer, first, last + 1);
    if (word.size() > kLongestWord || !word_in(word, words))
        return false;
    Syntax syntax{SyntaxState::of(buffer)};
    // Inside a string the word counts only if the string token begins with it; a word further in
    // is mere text.
    if (is_string(syntax.context_at(first).kind)) {
        auto token = syntax.token_at(first);
        return token && token->start >= first;
    }
    return true;
}

Opening opening_indent(const TextDocument& document, CharOffset offset, std::size_t width) {
    const TextBuffer& buffer = document.buffer();
    // An offset equal to the length is valid; one beyond it must leave before the position is
    // dereferenced below.
    if (offset.value > buffer.len_chars())
        return Opening{};
    Syntax syntax{SyntaxState::of(buffer)};
    CharOffset start = buffer.line_extent(buffer.position_at(offset)->line).start;

    std::string base;
    CharOffset first = start;
    // Stops at the offset, so with eight leading spaces and the offset after four, the base is
    // four.
    while (first < offset && is_blank(buffer.char_at(first))) {
        base.push_back(static_cast<char>(buffer.char_at(first)));
        ++first;
    }
    Opening plain{base, std::nullopt};

    // The first character of code, past any painted comments.
    for (;;) {
        while (first < offset && is_blank(buffer.char_at(first)))
            ++first;
        if (first >= offset)
            return plain;
        ContextKind kind = syntax.context_at(first).kind;
        if (is_string(kind))
            return plain;
        if (kind != ContextKind::Comment)
            break;
        auto token = syntax.token_at(first);
        // A token that does not end past `first` would keep this loop from advancing.
        if (!token || token->end <= first)
            return plain;
        first = token->end;
    }

    auto named = syntax.context_at(first).language;
    const lang::Language* language = named ? lang::language(*named) : nullptr;
    std::span<const std::string_view> opening_words;
    std::span<const std::string_view> block_keywords;
    bool indented_blocks = false;
    if (language != nullptr) {
        opening_words = language->opening_words;
        block_keywords = language->block_keywords;
        indented_blocks = language->indented_blocks;
    }

    bool starts_block = false;
    if (!block_keywords.empty()) {
        CharOffset end = first;
        while (end < offset && !is_blank(buffer.char_at(end)) && buffer.char_at(end) != U';')
            ++end;
        if (end - first <= kLongestWord)
            starts_block = word_in(chars_between(buffer, first, end), block_keywords);
    }

    bool opens = false;
    bool brace = false;
    bool found = false;
    // `p` is an exclusive end. For "x = { // note" with the offset at 13, the comment takes p to
    // 6, the blank to 5, and the brace at 4 decides.
    for (CharOffset p = offset; p > start;) {
        CharOffset at = p - 1;
        char32_t ch = buffer.char_at(at);
        if (is_blank(ch)) {
            --p;
            continue;
        }
        ContextKind kind = syntax.context_at(at).kind;
        if (kind == ContextKind::Comment) {
            auto token = syntax.token_at(at);
            if (!token || token->start < start)
                break;
            p = token->start;
            continue;
        }
        found = true;
        if (!is_string(kind)) {
            brace = ch == U'{';
            opens = brace || starts_block || (ch == U':' && indented_blocks) ||
                    trailing_word_opens(document, start, at, opening_words);
        } else {
            // A brace or colon within a string is text, so neither is tested here.
            opens = starts_block || trailing_word_opens(document, start, at, opening_words);
        }
        break;
    }
    if (!found)
        opens = starts_block;
    if (!opens)
        return plain;

    Opening opened;
    // One tab anywhere in the base makes the added level a tab; otherwise it is `width` spaces.
    bool tabbed = base.find('\t') != std::string::npos;
    opened.indent = base + (tabbed ? std::string("\t") : std::string(width, ' '));
    // With a base of two spaces and width 4, a closing brace right at the offset gives indent six
    // and closing two.
    if (brace && offset.value < buffer.len_chars() && buffer.char_at(offset) == U'}')
        opened.closing = base;
    return opened;
}

} // namespace text::indent
