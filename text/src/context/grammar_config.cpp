/*
 * Turns a language name into a shared, read-only configuration: the tree-sitter grammar, its
 * compiled highlight query, and tables indexed by capture, pattern and symbol. A lookup goes to a
 * process-wide cache first; on a miss the grammar and the query text are chosen by name, the query
 * is compiled, and the GrammarConfig constructor fills the tables. Failures come back as error
 * strings and are not cached, so the next request tries again. The cache's lock is held for the
 * lookup and the insertion, not for the compilation between them.
 */
#include "text/context/grammar_config.hpp"

#include <core/fatal.hpp>
#include <core/quoting.hpp>

#include <fmt/format.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>

extern "C" {
// A grammar declared here also needs a branch in grammar_for() and a query text from
// highlight_query(), or grammar_config() reports the language as unknown.
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_css(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_php(void);
const TSLanguage* tree_sitter_html(void);
const TSLanguage* tree_sitter_perl(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_json(void);
const TSLanguage* tree_sitter_yaml(void);
const TSLanguage* tree_sitter_zsh(void);
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_rust(void);
}

namespace text::context {

extern const std::string_view C_HIGHLIGHT_QUERY;
std::optional<std::string_view> published_highlight_query(std::string_view name);

namespace {

// Own patterns after the published Rust query: constants by their capitalised name (the published pattern
// carries a stray quote and never matches) and loop labels.
constexpr std::string_view RUST_ADDITIONS =
    "\n((identifier) @constant\n (#match? @constant \"^[A-Z][A-Z\\\\d_]+$\"))\n(label) @label\n";

// Tree-sitter hands out a pattern's predicates as one flat list of steps, each predicate closed by
// a Done step, and leaves testing them to the caller. For (#eq? @a "x") the steps are the string
// eq?, the capture a, the string x, then Done. Predicates with an unknown name or too few operands
// are dropped, so they filter nothing.
std::vector<QueryPredicate> parse_predicates(const TSQuery* query, std::uint32_t pattern) {
    std::vector<QueryPredicate> out;
    std::uint32_t count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &count);
    std::uint32_t i = 0;
    while (i < count) {
        std::uint32_t end = i;
        while (end < count && steps[end].type != TSQueryPredicateStepTypeDone)
            ++end;
        auto string_at = [&](std::uint32_t k) {
            std::uint32_t length = 0;
            const char* s = ts_query_string_value_for_id(query, steps[k].value_id, &length);
            return std::string(s, length);
        };
        if (end > i && steps[i].type == TSQueryPredicateStepTypeString) {
            const std::string name = string_at(i);
            QueryPredicate predicate;
            bool known = true;
            if (name == "eq?" || name == "not-eq?") {
                predicate.kind = QueryPredicate::Kind::Eq;
                predicate.negated = name == "not-eq?";
            } else if (name == "match?" || name == "not-match?" || name == "lua-match?") {
                predicate.kind = QueryPredicate::Kind::Match;
                predicate.negated = name == "not-match?";
            } else if (name == "any-of?" || name == "not-any-of?") {
                predicate.kind = QueryPredicate::Kind::AnyOf;
                predicate.negated = name == "not-any-of?";
            } else {
                known = false; // #set!, #is?, #is-not?: properties for other tools, not filters
            }
            // Name, capture and one operand are the least a filter needs; the test also keeps the
            // reads of steps i + 1 and i + 2 inside this predicate.
            if (known && end >= i + 3 && steps[i + 1].type == TSQueryPredicateStepTypeCapture) {
                predicate.capture = steps[i + 1].value_id;
                if (predicate.kind == QueryPredicate::Kind::Eq) {
                    if (steps[i + 2].type == TSQueryPredicateStepTypeCapture)
                        predicate.other_capture = steps[i + 2].value_id;
                    else
                        predicate.literal = string_at(i + 2);
                } else if (predicate.kind == QueryPredicate::Kind::Match) {
                    std::string pattern_text = string_at(i + 2);
                    // For example, %d+ turns into \d+.
                    if (name == "lua-match?") {
                        // Lua patterns escape with %; the ones the queries use map onto ECMAScript directly.
                        for (std::size_t k = 0; k + 1 < pattern_text.size(); ++k)
                            if (pattern_text[k] == '%')
                                pattern_text[k] = '\\';
                    }
                    // Throws std::regex_error on a bad pattern; grammar_config() turns that into
                    // an error string. The shared pointer lets copies of the predicate use one
                    // compiled regex.
                    predicate.pattern = std::make_shared<const std::regex>(pattern_text, std::regex::ECMAScript);
                } else {
                    for (std::uint32_t k = i + 2; k < end; ++k)
                        predicate.words.push_back(string_at(k));
                }
                out.push_back(std::move(predicate));
            }
        }
        i = end + 1;
    }
    return out;
}

using ConfigMap = std::map<std::string, std::shared_ptr<const GrammarConfig>, std::less<>>;

struct ConfigCache {
    std::mutex lock;
    // Guarded by `lock`. std::less<> lets find() take a string_view without building a string.
    ConfigMap configs;
};

// Never destroyed: a syntax worker a dropped service left to finish may still look a grammar up as the program
// exits.
ConfigCache& configs() {
    static ConfigCache& cache = *new ConfigCache; // CONFIGS
    return cache;
}

// The class of a node kind by its name; the names are those of every grammar the editor colours.
NodeClass fixed_node_class(std::string_view kind) {
    auto one_of = [&](std::initializer_list<std::string_view> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    // The names must match exactly, and no name stands in two lists, so the order of the tests
    // does not matter.
    if (one_of({"true", "null", "false", "boolean"}))
        return NodeClass::Literal;
    if (one_of({"comment", "line_comment", "block_comment"}))
        return NodeClass::Comment;
    if (one_of({"string", "string_content", "string_literal", "string_fragment", "template_string", "encapsed_string",
                "heredoc", "heredoc_body", "quoted_scalar", "double_quote_scalar", "single_quote_scalar"}))
        return NodeClass::String;
    if (one_of({"nowdoc", "nowdoc_body", "raw_string_literal"}))
        return NodeClass::RawString;
    if (kind == "escape_sequence")
        return NodeClass::Escape;
    return NodeClass::Other;
}

} // namespace

// Works out once, per capture, pattern and symbol, what would otherwise be looked up for each
// match or node. The position in each table is tree-sitter's own id, so an entry must be pushed
// even when there is nothing to say about it.
GrammarConfig::GrammarConfig(std::string language, const TSLanguage* grammar, TSQuery* query)
    : language_(std::move(language)), grammar_(grammar), query_(query) {
    const std::uint32_t captures = ts_query_capture_count(query);
    kinds_.reserve(captures);
    for (std::uint32_t i = 0; i < captures; ++i) {
        std::uint32_t length = 0;
        const char* name = ts_query_capture_name_for_id(query, i, &length);
        kinds_.push_back(tables::scope(language_, std::string_view(name, length)));
    }
    const std::uint32_t patterns = ts_query_pattern_count(query);
    predicates_.reserve(patterns);
    for (std::uint32_t p = 0; p < patterns; ++p)
        predicates_.push_back(parse_predicates(query, p));
    const std::uint32_t symbols = ts_language_symbol_count(grammar);
    node_classes_.reserve(symbols);
    for (std::uint32_t symbol = 0; symbol < symbols; ++symbol) {
        const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
        // A symbol without a name gets an empty one, which is in none of the lists and so gives
        // Other.
        node_classes_.push_back(fixed_node_class(name != nullptr ? std::string_view(name) : std::string_view{}));
    }
}

// The query belongs to this object; the grammar is static data and is not freed.
GrammarConfig::~GrammarConfig() {
    ts_query_delete(query_);
}

// Names are compared exactly. fish has no branch, as it has no grammar to load, so
// grammar_config("fish") is an error.
const TSLanguage* grammar_for(std::string_view language) {
    if (language == "c")
        return tree_sitter_c();
    if (language == "css")
        return tree_sitter_css();
    if (language == "javascript")
        return tree_sitter_javascript();
    if (language == "php")
        return tree_sitter_php();
    if (language == "html")
        return tree_sitter_html();
    if (language == "perl")
        return tree_sitter_perl();
    if (language == "python")
        return tree_sitter_python();
    if (language == "json")
        return tree_sitter_json();
    if (language == "yaml")
        return tree_sitter_yaml();
    if (language == "zsh")
        return tree_sitter_zsh();
    if (language == "bash")
        return tree_sitter_bash();
    if (language == "rust")
        return tree_sitter_rust();
    return nullptr;
}

std::optional<std::string> highlight_query(std::string_view language) {
    if (language == "c")
        return std::string(C_HIGHLIGHT_QUERY);
    auto published = published_highlight_query(language);
    if (!published)
        return std::nullopt;
    // RUST_ADDITIONS starts with a line break, so it cannot run on from a last line of the
    // published text that lacks one.
    if (language == "rust") {
        // RUST_HIGHLIGHTS, assembled once.
        static const std::string RUST_HIGHLIGHTS = std::string(*published) + std::string(RUST_ADDITIONS);
        return RUST_HIGHLIGHTS;
    }
    return std::string(*published);
}

std::expected<std::shared_ptr<const GrammarConfig>, std::string> grammar_config(std::string_view language) {
    ConfigCache& cache = configs();
    {
        // This block ends the lock before the slow part, so compiling one language does not hold
        // up lookups of others.
        std::lock_guard guard(cache.lock);
        if (auto found = cache.configs.find(language); found != cache.configs.end())
            return found->second;
    }
    const TSLanguage* grammar = grammar_for(language);
    const auto query_text = highlight_query(language);
    if (!grammar || !query_text)
        return std::unexpected(
            fmt::format("unknown grammar language {}", core::quoting::quoted(language, core::quoting::quotes_only)));

    std::uint32_t error_offset = 0;
    TSQueryError error = TSQueryErrorNone;
    TSQuery* query = ts_query_new(grammar, query_text->data(), static_cast<std::uint32_t>(query_text->size()),
                                  &error_offset, &error);
    if (!query) {
        // Indexed by TSQueryError, so the order must follow that enum: 2, TSQueryErrorNodeType,
        // reads "unknown node type". A value past the end gives "query error".
        static constexpr std::string_view kinds[] = {
            "no error",        "invalid syntax",    "unknown node type",    "unknown field",
            "unknown capture", "invalid structure", "incompatible language"};
        const auto kind = static_cast<std::size_t>(error) < std::size(kinds) ? kinds[error] : "query error";
        return std::unexpected(
            fmt::format("failed to compile {} highlight query: {} at byte {}", language, kind, error_offset));
    }
    std::shared_ptr<const GrammarConfig> made;
    // ts_query_new() does not look inside the patterns of match predicates, so a bad regular
    // expression shows up first here.
    try {
        made = std::make_shared<const GrammarConfig>(std::string(language), grammar, query);
    } catch (const std::regex_error& e) {
        return std::unexpected(fmt::format("failed to compile {} highlight query: {}", language, e.what()));
    }
    std::lock_guard guard(cache.lock);
    // If another thread stored this language meanwhile, emplace() keeps the stored object and
    // `made` is dropped, so callers share one configuration.
    auto [slot, inserted] = cache.configs.emplace(std::string(language), made);
    return slot->second;
}

} // namespace text::context
