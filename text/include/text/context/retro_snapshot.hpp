#pragma once

// The prepared colouring of a document in a retro dialect: painted tokens of the requested parts of the
// text, the ranges they cover, and line checkpoints from which a later preparation can resume.

#include "text/context/grammar_snapshot.hpp"
#include "text/lang/language.hpp"

#include <map>

namespace text::context {

class RetroSnapshot {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    static std::expected<RetroSnapshot, std::string> prepare(lang::RetroDialect dialect, const Rope& text,
                                                             const RetroSnapshot* prior, const ScalarRanges& requested,
                                                             Deadline deadline);

    // Moves tokens and ranges across an edit whose start lies on line `line`.
    void edit(std::size_t line, const CharEdit& edit);
    SyntaxContext context_at(std::string_view language, std::size_t offset) const;

    const ScalarRanges& ranges() const { return ranges_; }
    const std::vector<Token>& tokens() const { return tokens_; }
    const std::map<std::size_t, bool>& checkpoints() const { return checkpoints_; }
    bool stale() const { return stale_; }
    lang::RetroDialect dialect() const { return dialect_; }

  private:
    ScalarRanges ranges_;
    std::vector<Token> tokens_;
    std::map<std::size_t, bool> checkpoints_{{0, false}};
    bool stale_ = false;
    lang::RetroDialect dialect_ = lang::RetroDialect::Asm6502;
};

} // namespace text::context
