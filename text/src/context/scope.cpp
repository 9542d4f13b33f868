/*
 * Turns a grammar's capture name into a token kind. scope first checks that the language is in
 * GRAMMAR_LANGUAGES, then searches the rows own_rows picks for it and last the COMMON ones; the
 * first exact match wins. A language's row therefore overrides a common row of the same name.
 * Nothing falls back to a shorter name, so a capture without a row gives no kind.
 */
#include "text/context/grammar_config.hpp"

#include <array>
#include <span>
#include <utility>

namespace text::context::tables {
namespace {

using namespace std::string_view_literals;
using K = TokenKind;

struct Row {
    std::string_view capture;
    TokenKind kind;
};

// COMMON has none of these names, only shorter ones such as "constant", so without these rows the
// captures would get no kind.
constexpr std::array C_RUST{Row{"constant.macro", K::Constant}, Row{"type.enum.variant", K::Constant},
                            Row{"variable.field", K::Property}};
// Spellings that differ from the common ones: "conditional" beside "keyword.conditional",
// "string.regex" beside "string.regexp". As matching is exact, each needs its own row.
constexpr std::array PERL{Row{"conditional", K::Keyword},     Row{"repeat", K::Keyword},
                          Row{"exception", K::Keyword},       Row{"keyword.phaser", K::Keyword},
                          Row{"string.regex", K::String},     Row{"variable.scalar", K::Variable},
                          Row{"variable.array", K::Variable}, Row{"variable.hash", K::Variable}};
constexpr std::array WEB{Row{"property.definition", K::Property}, Row{"variable.other.member", K::Property}};
// "string.special.key" gives Property although "string.special" in COMMON gives String, which
// tells keys apart from string values.
constexpr std::array DATA{Row{"property.definition", K::Property}, Row{"string.special.key", K::Property},
                          Row{"constant.macro", K::Constant}};
// "property" is in COMMON too, as Property; the shell languages get Variable because their own
// rows are searched first. It is the one language row that overrides a common one.
constexpr std::array SHELL{Row{"variable.special", K::Variable}, Row{"property", K::Variable}};

// The dots mean nothing to the lookup: "string" gives String but "string.escape" gives Escape, and
// "tag" gives Directive but "tag.attribute" gives Property.
constexpr std::array COMMON{Row{"comment", K::Comment},
                            Row{"comment.documentation", K::Comment},
                            Row{"string", K::String},
                            Row{"string.documentation", K::String},
                            Row{"string.regexp", K::String},
                            Row{"string.special", K::String},
                            Row{"string.special.path", K::String},
                            Row{"string.special.symbol", K::String},
                            Row{"string.special.url", K::String},
                            Row{"character", K::String},
                            Row{"number", K::Number},
                            Row{"float", K::Number},
                            Row{"preproc", K::Directive},
                            Row{"include", K::Directive},
                            Row{"tag", K::Directive},
                            Row{"punctuation.special", K::Directive},
                            Row{"label", K::Label},
                            Row{"keyword", K::Keyword},
                            Row{"keyword.conditional", K::Keyword},
                            Row{"keyword.coroutine", K::Keyword},
                            Row{"keyword.directive", K::Keyword},
                            Row{"keyword.directive.define", K::Keyword},
                            Row{"keyword.exception", K::Keyword},
                            Row{"keyword.function", K::Keyword},
                            Row{"keyword.import", K::Keyword},
                            Row{"keyword.modifier", K::Keyword},
                            Row{"keyword.operator", K::Keyword},
                            Row{"keyword.repeat", K::Keyword},
                            Row{"keyword.return", K::Keyword},
                            Row{"keyword.type", K::Keyword},
                            Row{"function", K::Function},
                            Row{"function.builtin", K::Function},
                            Row{"function.call", K::Function},
                            Row{"function.macro", K::Function},
                            Row{"function.special", K::Function},
                            Row{"function.method", K::Function},
                            Row{"method", K::Function},
                            Row{"method.call", K::Function},
                            Row{"type", K::Type},
                            Row{"type.builtin", K::Type},
                            Row{"constructor", K::Type},
                            Row{"module", K::Type},
                            Row{"namespace", K::Type},
                            Row{"variable", K::Variable},
                            Row{"variable.builtin", K::Variable},
                            Row{"variable.member", K::Variable},
                            Row{"variable.parameter", K::Variable},
                            Row{"constant", K::Constant},
                            Row{"constant.builtin", K::Constant},
                            Row{"boolean", K::Constant},
                            Row{"property", K::Property},
                            Row{"field", K::Property},
                            Row{"attribute", K::Property},
                            Row{"tag.attribute", K::Property},
                            Row{"string.escape", K::Escape},
                            Row{"escape", K::Escape}};
// Adding or removing a row stops the build until this count is changed as well.
static_assert(COMMON.size() == 56);

// A language missing here gets no kinds at all, not even the common ones, so a new grammar needs
// an entry here whether or not own_rows knows it.
constexpr std::array GRAMMAR_LANGUAGES{"c"sv,    "css"sv,  "javascript"sv, "php"sv, "html"sv, "perl"sv, "python"sv,
                                       "json"sv, "yaml"sv, "fish"sv,       "zsh"sv, "bash"sv, "rust"sv};

// The tables differ in size, hence a span; they live as long as the program, so it stays valid
// after the return. An empty span just sends the search on to COMMON.
std::span<const Row> own_rows(std::string_view language) {
    if (language == "c" || language == "rust")
        return C_RUST;
    if (language == "perl")
        return PERL;
    if (language == "html" || language == "php" || language == "css" || language == "javascript" ||
        language == "python")
        return WEB;
    if (language == "yaml" || language == "json")
        return DATA;
    if (language == "bash" || language == "fish" || language == "zsh")
        return SHELL;
    return {};
}

} // namespace

// No value means either an unknown language or a capture without a row, and the caller cannot tell
// which. For example, "constant.macro" is Constant for "c" and "yaml" but has no kind for
// "python".
std::optional<TokenKind> scope(std::string_view language, std::string_view capture) {
    bool known = false;
    for (auto id : GRAMMAR_LANGUAGES)
        known = known || id == language;
    if (!known)
        return std::nullopt;
    for (const Row& row : own_rows(language))
        if (row.capture == capture)
            return row.kind;
    for (const Row& row : COMMON)
        if (row.capture == capture)
            return row.kind;
    return std::nullopt;
}

} // namespace text::context::tables
