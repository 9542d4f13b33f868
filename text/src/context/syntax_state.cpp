/*
 * Answers questions about a buffer's syntax from the last prepared snapshot and carries that
 * snapshot across edits. The snapshot is either a grammar or a retro one, and the token and
 * context queries branch on which it is. A language change through select() drops it, while
 * apply_edit() moves it with the text, so queries can still be answered before a new one is
 * prepared. Both cancel the pending job and raise the generation.
 */
#include "text/context/syntax_state.hpp"

#include "text/context/ranges.hpp"
#include "text/text_buffer.hpp"

#include <algorithm>

namespace text::context {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes: "é" is C3 A9, and A9 & C0 is 80, so it
// counts once.
std::size_t scalar_length(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

const ScalarRanges& snapshot_ranges(const PreparedSnapshot& snapshot) {
    return std::visit([](const auto& s) -> const ScalarRanges& { return s.ranges(); }, snapshot);
}

} // namespace

SyntaxState* SyntaxState::of(TextBuffer& buffer) {
    return dynamic_cast<SyntaxState*>(buffer.syntax());
}
const SyntaxState* SyntaxState::of(const TextBuffer& buffer) {
    return dynamic_cast<const SyntaxState*>(buffer.syntax());
}

// The order of the tests ranks states that overlap: a kept snapshot with a job running reports
// Pending, and one moved by an edit still reports Ready.
SyntaxStatus SyntaxState::status() const {
    using K = SyntaxStatus::Kind;
    if (!language_)
        return {K::Off, {}};
    if (error_)
        return {K::Failed, *error_};
    if (pending_)
        return {K::Pending, {}};
    if (prepared_)
        return {K::Ready, {}};
    return {K::Idle, {}};
}

bool SyntaxState::select(const lang::Language* language) {
    // Languages are compared by id, so another object with the same id keeps the snapshot.
    if ((!language && !language_) || (language && language_ && language->id == language_->id))
        return false;
    cancel_pending();
    language_ = language;
    ++generation_;
    prepared_.reset();
    prepared_identity_.reset();
    error_.reset();
    return true;
}

void SyntaxState::cancel_pending() {
    if (pending_)
        pending_->cancel->store(true, std::memory_order_release);
    pending_.reset();
}

// An empty list of ranges needs only a snapshot with the matching identity.
bool SyntaxState::is_prepared_for(const SyntaxIdentity& identity, const ScalarRanges& ranges) const {
    if (!prepared_identity_ || *prepared_identity_ != identity || !prepared_)
        return false;
    const ScalarRanges& prepared = snapshot_ranges(*prepared_);
    for (const ScalarRange& r : ranges)
        if (!contained(prepared, r.start, r.end))
            return false;
    return true;
}

// An empty list means there is nothing to colour; nullopt means the span is not prepared. The span
// must fit in one prepared range: with only [0, 10) prepared, 5 to 12 gives nullopt.
std::optional<std::vector<Token>> SyntaxState::tokens_in(std::size_t start, std::size_t end) const {
    if (!language_)
        return std::vector<Token>{};
    if (!prepared_)
        return std::nullopt;
    const ScalarRanges& prepared = snapshot_ranges(*prepared_);
    bool covered = false;
    for (const ScalarRange& r : prepared)
        covered = covered || (start == end ? (r.start <= start && start <= r.end) : (r.start <= start && end <= r.end));
    if (!covered)
        return std::nullopt;
    const std::vector<Token>& source = std::visit(
        [](const auto& s) -> const std::vector<Token>& {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, GrammarSnapshot>)
                return s.paint();
            else
                return s.tokens();
        },
        *prepared_);
    std::vector<Token> out;
    for (const Token& t : source) {
        // Clips each token to the span: a token 3 to 9 asked for from 5 to 20 comes out as 5 to 9,
        // and one outside it fails s < e.
        const std::size_t s = std::max(t.start.value, start), e = std::min(t.end.value, end);
        if (s < e)
            out.push_back(Token{CharOffset(s), CharOffset(e), t.kind});
    }
    return out;
}

SyntaxContext SyntaxState::context_at(std::size_t offset) const {
    if (!language_)
        return SyntaxContext{0, std::nullopt, 0, ContextKind::Text};
    if (prepared_) {
        if (const auto* grammar = std::get_if<GrammarSnapshot>(prepared_.get()))
            return grammar->context_at(offset);
        return std::get<RetroSnapshot>(*prepared_).context_at(language_->id, offset);
    }
    return SyntaxContext{std::nullopt, std::nullopt, 0, ContextKind::Unknown};
}

std::optional<Token> SyntaxState::token_at(std::size_t offset) const {
    if (!language_ || !prepared_)
        return std::nullopt;
    if (const auto* grammar = std::get_if<GrammarSnapshot>(prepared_.get()))
        return grammar->token_at(offset);
    const RetroSnapshot& retro = std::get<RetroSnapshot>(*prepared_);
    // The character at the offset must itself be prepared, hence the one-character span.
    if (!contained(retro.ranges(), offset, offset + 1))
        return std::nullopt;
    for (const Token& t : retro.tokens())
        if (t.start.value <= offset && offset < t.end.value)
            return t;
    return std::nullopt;
}

std::unique_ptr<BufferSyntax> SyntaxState::historical_clone() {
    if (pending_)
        pending_->cancel->store(true, std::memory_order_release);
    auto copy = std::make_unique<SyntaxState>(*this);
    copy->pending_.reset();
    return copy;
}

std::unique_ptr<BufferSyntax> SyntaxState::clone() const {
    return std::make_unique<SyntaxState>(*this);
}

std::size_t SyntaxState::line_of(const Rope& text, std::size_t offset) {
    return text.breaks_before(CharOffset(offset));
}

void SyntaxState::apply_edit(const Rope& before, CharOffset start, CharOffset old_end, std::string_view inserted) {
    cancel_pending();
    if (prepared_) {
        // A snapshot shared with another holder is copied first, so that the edit does not move
        // the other's tokens.
        if (prepared_.use_count() > 1)
            prepared_ = std::make_shared<PreparedSnapshot>(*prepared_);
        // Offsets count characters: replacing 4 to 7 with "ab" gives a new end of 6. Lines and
        // points are taken from the text before the edit.
        const CharEdit edit{start.value, old_end.value, start.value + scalar_length(inserted)};
        if (auto* retro = std::get_if<RetroSnapshot>(prepared_.get())) {
            retro->edit(line_of(before, start.value), edit);
        } else {
            auto& grammar = std::get<GrammarSnapshot>(*prepared_);
            grammar.edit(parser_edit_for(before, start.value, old_end.value, inserted), edit);
        }
    }
    ++generation_;
    // The moved snapshot still serves tokens, but without an identity is_prepared_for() refuses
    // it.
    prepared_identity_.reset();
    error_.reset();
}

} // namespace text::context
