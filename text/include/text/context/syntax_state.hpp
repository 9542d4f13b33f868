#pragma once

// Per-document syntax preparation: which language a text is coloured as, the installed snapshot, the one
// preparation under way and the last failure. The interface thread owns it; workers only fill the
// completion cell of a job.

#include "text/buffer_syntax.hpp"
#include "text/context/grammar_snapshot.hpp"
#include "text/context/retro_snapshot.hpp"
#include "text/lang/language.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace text {
class TextBuffer;
}

namespace text::context {

struct SyntaxIdentity {
    std::string language;
    std::uint64_t document = 0;
    Revision revision;
    std::uint64_t generation = 0;
    friend bool operator==(const SyntaxIdentity&, const SyntaxIdentity&) = default;
};

using PreparedSnapshot = std::variant<GrammarSnapshot, RetroSnapshot>;
using SharedSnapshot = std::shared_ptr<PreparedSnapshot>;
using SharedMessage = std::shared_ptr<const std::string>;
// A job that stopped at its deadline with its work kept for the next job over the same text.
struct Unfinished {
    friend bool operator==(const Unfinished&, const Unfinished&) = default;
};
using PreparationResult = std::variant<SharedSnapshot, SharedMessage, Unfinished>;

// Where a worker leaves its result; the interface thread only tries the lock, never waits on it.
struct CompletionCell {
    std::mutex lock;
    std::optional<std::pair<SyntaxIdentity, PreparationResult>> content;
};

struct PendingPreparation {
    ScalarRanges ranges;
    SyntaxIdentity identity;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<CompletionCell> cell;
};

struct SyntaxStatus {
    enum class Kind : std::uint8_t { Off, Idle, Pending, Ready, Failed };
    Kind kind = Kind::Off;
    std::string message; // Failed only
    friend bool operator==(const SyntaxStatus&, const SyntaxStatus&) = default;
};

class SyntaxService;

class SyntaxState final : public BufferSyntax {
  public:
    explicit SyntaxState(std::uint64_t document) : document_(document) {}
    SyntaxState(const SyntaxState& other) = default; // keeps the pending preparation, sharing flag and cell
    SyntaxState& operator=(const SyntaxState&) = default;

    // The state of a buffer, when the buffer has one.
    static SyntaxState* of(TextBuffer& buffer);
    static const SyntaxState* of(const TextBuffer& buffer);

    SyntaxStatus status() const;
    bool select(const lang::Language* language);
    void cancel_pending();
    bool is_prepared_for(const SyntaxIdentity& identity, const ScalarRanges& ranges) const;
    std::optional<std::vector<Token>> tokens_in(std::size_t start, std::size_t end) const;
    SyntaxContext context_at(std::size_t offset) const;
    std::optional<Token> token_at(std::size_t offset) const;

    // BufferSyntax
    std::unique_ptr<BufferSyntax> historical_clone() override;
    std::unique_ptr<BufferSyntax> clone() const override;
    void apply_edit(const Rope& before, CharOffset start, CharOffset old_end, std::string_view inserted) override;

    std::uint64_t document() const { return document_; }
    const lang::Language* language() const { return language_; }
    std::uint64_t generation() const { return generation_; }
    const SharedSnapshot& prepared() const { return prepared_; }
    const std::optional<SyntaxIdentity>& prepared_identity() const { return prepared_identity_; }
    const SharedMessage& error() const { return error_; }
    const std::optional<SyntaxIdentity>& error_identity() const { return error_identity_; }
    const std::optional<PendingPreparation>& pending() const { return pending_; }

  private:
    friend class SyntaxService;
    static std::size_t line_of(const Rope& text, std::size_t offset);

    std::optional<PendingPreparation> pending_;
    std::uint64_t document_ = 0;
    const lang::Language* language_ = nullptr;
    std::uint64_t generation_ = 0;
    SharedSnapshot prepared_;
    std::optional<SyntaxIdentity> prepared_identity_;
    SharedMessage error_;
    std::optional<SyntaxIdentity> error_identity_;
    // The parse of the text named by progress_identity_, carried across jobs until it is done.
    std::shared_ptr<ParseProgress> progress_;
    std::optional<SyntaxIdentity> progress_identity_;
};

} // namespace text::context
