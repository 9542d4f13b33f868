#pragma once

// A tree-sitter grammar with its compiled highlight query, cached for the life of the process, and the
// table that turns a query's capture names into token kinds.

#include "text/context/token.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

struct TSLanguage;
struct TSQuery;

namespace text::context {

// A text predicate of one query pattern, evaluated against the node texts of a match.
struct QueryPredicate {
    enum class Kind : std::uint8_t { Eq, Match, AnyOf };
    Kind kind = Kind::Eq;
    bool negated = false;
    std::uint32_t capture = 0;
    std::optional<std::uint32_t> other_capture; // Eq against a second capture
    std::string literal;                        // Eq against a string
    std::vector<std::string> words;             // AnyOf
    std::shared_ptr<const std::regex> pattern;  // Match
};

// What the fixed node kinds of a grammar colour as, whatever the query says: literals such as true and null,
// comments, strings, raw strings and escapes.
enum class NodeClass : std::uint8_t { Other, Literal, Comment, String, RawString, Escape };

class GrammarConfig {
  public:
    GrammarConfig(std::string language, const TSLanguage* grammar, TSQuery* query);
    ~GrammarConfig();
    GrammarConfig(const GrammarConfig&) = delete;
    GrammarConfig& operator=(const GrammarConfig&) = delete;

    const std::string& language() const { return language_; }
    const TSLanguage* grammar() const { return grammar_; }
    const TSQuery* query() const { return query_; }
    // The kind a capture paints as, or none for captures such as operators and punctuation.
    std::optional<TokenKind> capture_kind(std::uint32_t capture) const { return kinds_[capture]; }
    const std::vector<QueryPredicate>& predicates(std::uint32_t pattern) const { return predicates_[pattern]; }
    // Looked up by a node's symbol, so that walking the visible nodes compares no names.
    NodeClass node_class(std::uint16_t symbol) const {
        return symbol < node_classes_.size() ? node_classes_[symbol] : NodeClass::Other;
    }

  private:
    std::string language_;
    const TSLanguage* grammar_;
    TSQuery* query_;
    std::vector<std::optional<TokenKind>> kinds_;
    std::vector<std::vector<QueryPredicate>> predicates_;
    std::vector<NodeClass> node_classes_;
};

std::expected<std::shared_ptr<const GrammarConfig>, std::string> grammar_config(std::string_view language);

// The grammar of a language id (the thirteen grammar languages except fish), or null.
const TSLanguage* grammar_for(std::string_view language);

// The highlight query a language uses: the own C query, the published one, or the published Rust query
// with the own additions.
std::optional<std::string> highlight_query(std::string_view language);

namespace tables {
// Capture name to kind for a language id: its own rows first, then the common rows.
std::optional<TokenKind> scope(std::string_view language, std::string_view capture);
} // namespace tables

} // namespace text::context
