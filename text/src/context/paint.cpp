#include "context/token_shift.hpp"
#include "context/ts_text.hpp"
#include "text/context/grammar_snapshot.hpp"

#include <algorithm>

namespace text::context {
namespace {

int priority(TokenKind kind) {
    switch (kind) {
    case TokenKind::Function:
        return 5;
    case TokenKind::Constant:
        return 4;
    case TokenKind::Property:
        return 2;
    case TokenKind::Variable:
        return 1;
    default:
        return 3;
    }
}

std::size_t length(const SemanticToken& t) {
    return t.end - t.start;
}

bool move_range(std::size_t& s, std::size_t& e, const CharEdit& edit) {
    if (s <= edit.start && e >= edit.old_end) {
        e = e - edit.old_end + edit.new_end;
        return s < e;
    }
    return move_token(s, e, edit);
}

} // namespace

std::optional<SemanticToken> winning_span(const std::vector<const SemanticToken*>& tokens) {
    if (tokens.empty())
        return std::nullopt;
    std::uint32_t deepest = 0;
    for (const SemanticToken* t : tokens)
        deepest = std::max(deepest, t->depth);
    const SemanticToken* string_like = nullptr;
    const SemanticToken* other = nullptr;
    for (const SemanticToken* t : tokens) {
        if (t->depth != deepest)
            continue;
        if (t->kind == TokenKind::Escape)
            return *t;
    }
    for (const SemanticToken* t : tokens) {
        if (t->depth != deepest)
            continue;
        if (t->kind == TokenKind::Comment || t->kind == TokenKind::String) {
            if (!string_like || length(*t) >= length(*string_like))
                string_like = t;
        } else if (!other ||
                   std::pair(priority(t->kind), length(*t)) >= std::pair(priority(other->kind), length(*other))) {
            other = t;
        }
    }
    if (string_like && other)
        return length(*other) < length(*string_like) ? *string_like : *other;
    if (string_like)
        return *string_like;
    if (other)
        return *other;
    return std::nullopt;
}

std::expected<std::vector<Token>, std::string> flatten_paint(const std::vector<SemanticToken>& tokens,
                                                             const ScalarRanges& ranges,
                                                             GrammarSnapshot::Deadline deadline) {
    std::vector<Token> paint;
    struct Candidate {
        const SemanticToken* token;
        std::size_t start, end;
    };
    for (const ScalarRange& range : ranges) {
        std::vector<Candidate> candidates;
        for (const SemanticToken& t : tokens) {
            const std::size_t s = std::max(t.start, range.start);
            const std::size_t e = std::min(t.end, range.end);
            if (s < e)
                candidates.push_back({&t, s, e});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
        std::vector<std::size_t> bounds{range.start, range.end};
        for (const Candidate& c : candidates) {
            bounds.push_back(c.start);
            bounds.push_back(c.end);
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

        // The active set keeps candidate order (list order decides ties in winning_span).
        std::vector<std::size_t> active;
        std::size_t next = 0;
        for (std::size_t segment = 0; segment + 1 < bounds.size(); ++segment) {
            if (segment % 1024 == 0 && std::chrono::steady_clock::now() >= deadline)
                return std::unexpected(std::string("paint flattening exceeded its bounded deadline"));
            const std::size_t m = bounds[segment], l = bounds[segment + 1];
            while (next < candidates.size() && candidates[next].start <= m)
                active.push_back(next++);
            std::erase_if(active, [&](std::size_t i) { return candidates[i].end < l; });
            std::vector<const SemanticToken*> covering;
            covering.reserve(active.size());
            std::vector<std::size_t> ordered = active;
            std::sort(ordered.begin(), ordered.end(),
                      [&](std::size_t a, std::size_t b) { return candidates[a].token < candidates[b].token; });
            for (std::size_t i : ordered)
                covering.push_back(candidates[i].token);
            const auto winner = winning_span(covering);
            if (!winner)
                continue;
            if (!paint.empty() && paint.back().end.value == m && paint.back().kind == winner->kind)
                paint.back().end = CharOffset(l);
            else
                paint.push_back(Token{CharOffset(m), CharOffset(l), winner->kind});
        }
    }
    return paint;
}

std::optional<Token> GrammarSnapshot::token_at(std::size_t offset) const {
    bool prepared = false;
    for (const ScalarRange& r : ranges_)
        prepared = prepared || (r.start <= offset && offset + 1 <= r.end);
    if (!prepared)
        return std::nullopt;
    std::vector<const SemanticToken*> covering;
    for (const SemanticToken& t : semantic_)
        if (t.start <= offset && offset < t.end)
            covering.push_back(&t);
    const auto winner = winning_span(covering);
    if (!winner)
        return std::nullopt;
    return Token{CharOffset(winner->start), CharOffset(winner->end), winner->kind};
}

SyntaxContext GrammarSnapshot::context_at(std::size_t offset) const {
    const SyntaxContext unknown{std::nullopt, std::nullopt, 0, ContextKind::Unknown};
    bool prepared = false;
    for (const ScalarRange& r : ranges_)
        prepared = prepared || (r.start <= offset && offset + 1 <= r.end);
    if (!prepared)
        return unknown;
    SyntaxContext answer = unknown;
    const ContextSpan* best = nullptr;
    for (const ContextSpan& span : contexts_)
        if (span.start <= offset && offset < span.end && (!best || span.depth >= best->depth))
            best = &span;
    if (best)
        answer = SyntaxContext{best->depth, best->language, best->layer, best->kind};
    std::vector<const SemanticToken*> covering;
    for (const SemanticToken& t : semantic_)
        if (t.start <= offset && offset < t.end)
            covering.push_back(&t);
    if (const auto winner = winning_span(covering))
        answer = SyntaxContext{winner->depth, winner->language, winner->layer, winner->context};
    return answer;
}

void GrammarSnapshot::edit(const ParserEdit& e, const CharEdit& edit) {
    if (tree_) {
        auto tree = adopt_tree(ts_tree_copy(tree_.get()));
        const TSInputEdit input{e.start_byte,
                                e.old_end_byte,
                                e.new_end_byte,
                                TSPoint{e.start_row, e.start_column},
                                TSPoint{e.old_end_row, e.old_end_column},
                                TSPoint{e.new_end_row, e.new_end_column}};
        ts_tree_edit(tree.get(), &input);
        tree_ = std::move(tree);
    }
    std::erase_if(paint_, [&](Token& t) {
        std::size_t s = t.start.value, en = t.end.value;
        const bool keep = move_token(s, en, edit);
        t.start = CharOffset(s);
        t.end = CharOffset(en);
        return !keep;
    });
    std::erase_if(semantic_, [&](SemanticToken& t) { return !move_token(t.start, t.end, edit); });
    std::erase_if(contexts_, [&](ContextSpan& t) { return !move_token(t.start, t.end, edit); });
    std::erase_if(ranges_, [&](ScalarRange& r) { return !move_range(r.start, r.end, edit); });
}

ParserEdit parser_edit_for(const Rope& before, std::size_t start, std::size_t old_end, std::string_view inserted) {
    const std::size_t start_byte = before.char_to_byte(CharOffset(start)).value;
    const std::size_t old_end_byte = before.char_to_byte(CharOffset(old_end)).value;
    const std::size_t new_end_byte = start_byte + inserted.size();
    const TSPoint start_point = byte_point(before, start_byte);
    const TSPoint old_end_point = byte_point(before, old_end_byte);
    const auto feeds = static_cast<std::uint32_t>(std::count(inserted.begin(), inserted.end(), '\n'));
    const auto last_feed = inserted.rfind('\n');
    const auto new_row = start_point.row + feeds;
    const auto new_column = last_feed == std::string_view::npos
                                ? start_point.column + static_cast<std::uint32_t>(inserted.size())
                                : static_cast<std::uint32_t>(inserted.size() - last_feed - 1);
    return ParserEdit{static_cast<std::uint32_t>(start_byte),
                      static_cast<std::uint32_t>(old_end_byte),
                      static_cast<std::uint32_t>(new_end_byte),
                      start_point.row,
                      start_point.column,
                      old_end_point.row,
                      old_end_point.column,
                      new_row,
                      new_column};
}

} // namespace text::context
