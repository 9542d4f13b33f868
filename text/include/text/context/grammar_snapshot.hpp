#pragma once

// The prepared colouring of a document in one of the thirteen grammar languages: its syntax tree, the
// classified tokens of every layer, the context spans and the flat painted tokens.

#include "text/context/token.hpp"
#include "text/rope.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

struct TSTree;

namespace text::context {

struct ParseProgress;

// The parser's description of an edit, in bytes and (line feed, byte column) points.
struct ParserEdit {
    std::uint32_t start_byte = 0;
    std::uint32_t old_end_byte = 0;
    std::uint32_t new_end_byte = 0;
    std::uint32_t start_row = 0, start_column = 0;
    std::uint32_t old_end_row = 0, old_end_column = 0;
    std::uint32_t new_end_row = 0, new_end_column = 0;
};

struct CharEdit {
    std::size_t start = 0;
    std::size_t old_end = 0;
    std::size_t new_end = 0;
};

// Builds both descriptions of replacing [start, old_end) of `before` by `inserted`.
ParserEdit parser_edit_for(const Rope& before, std::size_t start, std::size_t old_end, std::string_view inserted);

class GrammarSnapshot {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    // With `progress`, the top-level parse is kept there across calls over the same text: a call that stops
    // at its deadline leaves `progress` marked to resume, and a later call goes on from where it stopped.
    static std::expected<GrammarSnapshot, std::string> prepare(std::string_view name, const Rope& text,
                                                               const ScalarRanges& ranges, const GrammarSnapshot* prior,
                                                               Deadline deadline, ParseProgress* progress = nullptr);

    const ScalarRanges& ranges() const { return ranges_; }
    const std::vector<Token>& paint() const { return paint_; }
    const std::vector<SemanticToken>& semantic() const { return semantic_; }
    const std::vector<ContextSpan>& contexts() const { return contexts_; }
    const std::string& language() const { return language_; }
    const std::shared_ptr<TSTree>& tree() const { return tree_; }

    std::optional<Token> token_at(std::size_t offset) const;
    SyntaxContext context_at(std::size_t offset) const;
    // Moves everything across an applied edit; the snapshot must not be shared.
    void edit(const ParserEdit& parser_edit, const CharEdit& edit);

  private:
    ScalarRanges ranges_;
    std::vector<Token> paint_;
    std::vector<SemanticToken> semantic_;
    std::vector<ContextSpan> contexts_;
    std::string language_;
    std::shared_ptr<TSTree> tree_;
};

// Picks the token that decides a place: the deepest layer, then escapes, then comments and strings against
// the widest other capture.
std::optional<SemanticToken> winning_span(const std::vector<const SemanticToken*>& tokens);

std::expected<std::vector<Token>, std::string>
flatten_paint(const std::vector<SemanticToken>& tokens, const ScalarRanges& ranges, GrammarSnapshot::Deadline deadline);

} // namespace text::context
