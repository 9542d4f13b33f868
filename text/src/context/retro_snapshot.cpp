/*
 * Tokenizes retro source line by line for the requested ranges and tells from the stored tokens
 * whether an offset lies in code, a comment or a string. Its checkpoints map a line to whether
 * that line begins inside a block comment, so that prepare can start in the middle of a text.
 * ranges_ records which parts are fully tokenized, and context_at consults tokens_ only inside
 * them. After edit the shifted tokens still answer queries, but the next prepare takes over only
 * the checkpoints.
 */
#include "text/context/retro_snapshot.hpp"

#include "context/token_shift.hpp"
#include "lang/utf.hpp"
#include "text/lang/asm65xx/syntax.hpp"
#include "text/lang/asm68000/syntax.hpp"
#include "text/lang/basic/syntax.hpp"
#include "text/context/ranges.hpp"

#include <core/fatal.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace text::context {
namespace {

constexpr std::size_t MAX_TOKENS = 100000;
constexpr std::size_t LINE_CAP = 50000;
constexpr std::size_t CHECKPOINT_EVERY = 256;

lang::LineTokens tokenize(lang::RetroDialect dialect, std::u32string_view line, bool in_comment) {
    using lang::RetroDialect;
    switch (dialect) {
    case RetroDialect::Asm6502:
        return lang::asm65xx::tokenize_line_with_state(line, in_comment, lang::asm65xx::ASM6502);
    case RetroDialect::Asm45gs02:
        return lang::asm65xx::tokenize_line_with_state(line, in_comment, lang::asm65xx::ASM45GS02);
    case RetroDialect::Acme6502:
        return lang::asm65xx::tokenize_line_with_state(line, in_comment, lang::asm65xx::ACME6502);
    case RetroDialect::Asm68000:
        // This tokenizer and the BASIC ones take no carried state, so their lines never count as
        // ending inside a block comment.
        return {lang::asm68000::syntax::tokenize_line(line), false};
    case RetroDialect::BasicV2:
        return {lang::basic::syntax::tokenize(line, lang::basic::syntax::keywords_v2()), false};
    case RetroDialect::Basic65:
        return {lang::basic::syntax::tokenize(line, lang::basic::syntax::keywords_basic65()), false};
    }
    return {};
}

} // namespace

std::expected<RetroSnapshot, std::string> RetroSnapshot::prepare(lang::RetroDialect dialect, const Rope& text,
                                                                 const RetroSnapshot* prior,
                                                                 const ScalarRanges& requested, Deadline deadline) {
    RetroSnapshot next;
    next.dialect_ = dialect;
    if (prior && prior->dialect_ == dialect) {
        next.checkpoints_ = prior->checkpoints_;
        // A stale prior's tokens were only shifted by edits, not read again from the text, so just
        // its checkpoints are reused; edit has already cut those back to lines before the change.
        if (!prior->stale_) {
            next.ranges_ = prior->ranges_;
            next.tokens_ = prior->tokens_;
        }
    }
    const std::size_t length = text.len_chars();
    const std::size_t lines = text.len_breaks() + 1;
    auto line_start = [&](std::size_t line) { return text.char_after_break(line).value; };
    auto line_end = [&](std::size_t line) {
        return line + 1 < lines ? text.char_after_break(line + 1).value - 1 : length;
    };

    const std::size_t count = std::min(requested.size(), MAX_RANGES);
    for (std::size_t k = 0; k < count; ++k) {
        const ScalarRange range = requested[k];
        if (range.end < range.start || range.end > length)
            return std::unexpected(fmt::format("requested scalar range {}..{} is outside document length {}",
                                               range.start, range.end, length));
        if (contained(next.ranges_, range.start, range.end))
            continue;
        const std::size_t first_line = text.breaks_before(CharOffset(range.start));
        const std::size_t last_line = text.breaks_before(CharOffset(std::min(range.end, length)));
        auto checkpoint = next.checkpoints_.upper_bound(first_line);
        if (checkpoint == next.checkpoints_.begin())
            core::fatal("line zero checkpoint always exists");
        --checkpoint;
        const std::size_t from = checkpoint->first;
        bool in_comment = checkpoint->second;
        std::size_t limit = last_line < from ? from + 1 : from + std::min(last_line - from + 1, LINE_CAP);
        bool stopped = false;
        for (std::size_t i = from; i < limit && i < lines; ++i) {
            // At the deadline the lines done so far stay as a checkpoint and the range stays unrecorded, as
            // at the line cap: the next preparation goes on from there. Every call does at least one line.
            if (i > from && std::chrono::steady_clock::now() >= deadline) {
                limit = i;
                stopped = true;
                break;
            }
            if (i % CHECKPOINT_EVERY == 0)
                next.checkpoints_[i] = in_comment;
            const std::size_t start = line_start(i);
            const std::u32string chars = lang::to_u32(text.slice(CharOffset(start), CharOffset(line_end(i))));
            lang::LineTokens tokens = tokenize(dialect, chars, in_comment);
            in_comment = tokens.ends_in_block_comment;
            for (const Token& t : tokens.tokens)
                next.tokens_.push_back(Token{t.start + start, t.end + start, t.kind});
        }
        // The state after the last line done is the state at the start of line `limit`, which a
        // stop at the deadline has moved to the first line not done.
        next.checkpoints_[limit] = in_comment;
        if (stopped)
            break;
        if (last_line < limit)
            next.ranges_.push_back(range);
    }

    std::sort(next.ranges_.begin(), next.ranges_.end(),
              [](const ScalarRange& a, const ScalarRange& b) { return a.start < b.start; });
    ScalarRanges merged;
    for (const ScalarRange& r : next.ranges_) {
        if (!merged.empty() && r.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    if (merged.size() > MAX_RANGES)
        merged.erase(merged.begin(), merged.end() - MAX_RANGES);
    next.ranges_ = std::move(merged);

    std::stable_sort(next.tokens_.begin(), next.tokens_.end(), [](const Token& a, const Token& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    // Ranges that share lines or a checkpoint tokenize the same lines more than once; the sort
    // puts equal tokens side by side, so the repeats can be removed here.
    next.tokens_.erase(std::unique(next.tokens_.begin(), next.tokens_.end()), next.tokens_.end());
    if (next.tokens_.size() > MAX_TOKENS)
        next.tokens_.erase(next.tokens_.begin(), next.tokens_.end() - MAX_TOKENS);
    next.stale_ = false;
    return next;
}

void RetroSnapshot::edit(std::size_t line, const CharEdit& e) {
    checkpoints_.erase(checkpoints_.lower_bound(line), checkpoints_.end());
    checkpoints_.try_emplace(0, false);
    std::erase_if(tokens_, [&](Token& t) {
        std::size_t a = t.start.value, b = t.end.value;
        const bool keep = move_token(a, b, e);
        t.start = CharOffset(a);
        t.end = CharOffset(b);
        return !keep;
    });
    std::erase_if(ranges_, [&](ScalarRange& r) {
        // A range around the whole edit grows or shrinks with it: {10,50} with 20..25 replaced by
        // 20..22 becomes {10,47}. Subtracting old_end first cannot wrap, since r.end is at least
        // old_end.
        if (r.start <= e.start && r.end >= e.old_end) {
            r.end = r.end - e.old_end + e.new_end;
            return r.start >= r.end;
        }
        return !move_token(r.start, r.end, e);
    });
    stale_ = true;
}

SyntaxContext RetroSnapshot::context_at(std::string_view language, std::size_t offset) const {
    // Outside the tokenized ranges a missing token proves nothing, so the answer is Unknown;
    // inside them it means Code.
    if (!contained(ranges_, offset, offset + 1))
        return SyntaxContext{std::nullopt, std::nullopt, 0, ContextKind::Unknown};
    ContextKind kind = ContextKind::Code;
    for (const Token& t : tokens_) {
        if (t.start.value <= offset && offset < t.end.value) {
            if (t.kind == TokenKind::Comment)
                kind = ContextKind::Comment;
            else if (t.kind == TokenKind::String)
                kind = ContextKind::String;
            break;
        }
    }
    return SyntaxContext{0, std::string(language), 0, kind};
}

} // namespace text::context
