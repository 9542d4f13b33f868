/*
 * Splits Markdown source into text, strong, emphasis, code and link runs in one walk from left to
 * right. Ordinary characters gather in a pending buffer, which is flushed as a text run before
 * each styled run and once more at the end, so the runs keep their order. Finders look up the
 * closing delimiters; an opening one without a partner stays in the text as written. Runs do not
 * nest, so delimiters inside a styled run are kept as plain characters.
 */
#include <ui/markdown/markdown.hpp>

#include "markdown/characters.hpp"

namespace ui::markdown {

namespace {

constexpr std::size_t none = std::u32string::npos;

// First position at or after `from` where `matches` holds. Queries from one walk only move forward, so
// the last answer is remembered and every character is examined at most once per finder: unmatched
// delimiters never cause rescans to the end of the text.
template <typename Predicate> class ForwardFinder {
  public:
    ForwardFinder(std::u32string_view text, Predicate matches) : text_(text), matches_(matches) {}

    std::size_t find(std::size_t from) {
        // No match lies between the last start and the last answer, so the answer holds for any
        // start in that range. When nothing was found, found_ is the largest value and covers all
        // later starts too.
        if (searched_ && from >= searched_from_ && from <= found_)
            return found_;
        std::size_t at = none;
        for (std::size_t p = from; p < text_.size(); ++p)
            if (matches_(text_, p)) {
                at = p;
                break;
            }
        searched_ = true;
        searched_from_ = from;
        found_ = at;
        return at;
    }

  private:
    std::u32string_view text_;
    Predicate matches_;
    bool searched_ = false;
    std::size_t searched_from_ = 0;
    std::size_t found_ = 0;
};

template <typename Predicate> ForwardFinder<Predicate> finder(std::u32string_view text, Predicate p) {
    return ForwardFinder<Predicate>(text, p);
}

auto char_is(char32_t c) {
    return [c](std::u32string_view t, std::size_t p) { return t[p] == c; };
}

} // namespace

std::vector<Inline> parse_inline(std::string_view source) {
    const std::u32string text = detail::decode(source);
    const std::u32string_view t = text;
    std::vector<Inline> out;
    std::u32string pending;
    auto flush = [&] {
        if (!pending.empty())
            out.push_back(inl::Text{detail::encode(pending)});
        pending.clear();
    };
    // The range is half open: the character at `to` is left out.
    auto slice = [&](std::size_t from, std::size_t to) { return detail::encode(t.substr(from, to - from)); };

    auto star_pair = finder(
        t, [](std::u32string_view s, std::size_t p) { return s[p] == U'*' && p + 1 < s.size() && s[p + 1] == U'*'; });
    auto star = finder(t, char_is(U'*'));
    auto underscore = finder(t, char_is(U'_'));
    auto close_bracket = finder(t, char_is(U']'));
    auto close_paren = finder(t, char_is(U')'));
    auto backtick = finder(t, char_is(U'`'));

    std::size_t i = 0;
    while (i < t.size()) {
        const char32_t c = t[i];
        // Double stars are tried before single ones. Without a closing pair the star falls through
        // to the next test: "**a*" becomes the text "*" and then the emphasis "a".
        if (c == U'*' && i + 1 < t.size() && t[i + 1] == U'*') {
            if (std::size_t k = star_pair.find(i + 2); k != none) {
                flush();
                out.push_back(inl::Strong{slice(i + 2, k)});
                i = k + 2;
                continue;
            }
        }
        if (c == U'*' || c == U'_') {
            std::size_t j = (c == U'*' ? star : underscore).find(i + 1);
            // An empty emphasis is refused, so the delimiter stays literal.
            if (j != none && j != i + 1) {
                flush();
                out.push_back(inl::Emphasis{slice(i + 1, j)});
                i = j + 1;
                continue;
            }
        } else if (c == U'[') {
            std::size_t j = close_bracket.find(i + 1);
            // The bracket must be followed at once by a parenthesis. In "[a](b)" j is 2 and m is
            // 5, which gives the text "a" and the target "b".
            if (j != none && j + 1 < t.size() && t[j + 1] == U'(') {
                if (std::size_t m = close_paren.find(j + 2); m != none) {
                    flush();
                    out.push_back(inl::Link{slice(i + 1, j), slice(j + 2, m)});
                    i = m + 1;
                    continue;
                }
            }
        } else if (c == U'`') {
            // Unlike emphasis, an empty pair of backticks is accepted and gives an empty code run.
            if (std::size_t j = backtick.find(i + 1); j != none) {
                flush();
                out.push_back(inl::Code{slice(i + 1, j)});
                i = j + 1;
                continue;
            }
        }
        pending.push_back(c);
        ++i;
    }
    flush();
    return out;
}

std::string inline_to_plain(std::string_view text) {
    std::string plain;
    for (const Inline& run : parse_inline(text)) {
        // Needs a text member in each kind of run. For a link this keeps the label and drops the
        // target.
        std::visit([&](const auto& r) { plain += r.text; }, run);
    }
    return plain;
}

} // namespace ui::markdown
