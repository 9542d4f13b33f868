/*
 * Produces the colour runs of a text line and the character spans to mark for search hits and
 * matching brackets. token_runs turns document offsets into display columns and yields ordered
 * runs that do not overlap, the form carve_bg_highlight needs to lay a background over them. The
 * units differ: search spans are characters counted from the line start, bracket spans are
 * document offsets, and carving works in columns, so spans must be converted before they are
 * carved.
 */
#include <editor/render/highlight.hpp>

#include <editor/render/geometry.hpp>
#include <editor/modes/search.hpp>

#include <ui/color.hpp>

#include <core/utf8.hpp>
#include <text/context/syntax_state.hpp>

#include <algorithm>

namespace editor::render {

namespace {

using text::context::TokenKind;

// Applies in each direction, so one lookup decodes at most 40,001 characters.
constexpr std::size_t kBracketReach = 20000;

// Zero doubles as the answer for a character that is no bracket, and callers test for it.
char32_t partner_of(char32_t c) {
    switch (c) {
    case U'(':
        return U')';
    case U')':
        return U'(';
    case U'[':
        return U']';
    case U']':
        return U'[';
    case U'{':
        return U'}';
    case U'}':
        return U'{';
    default:
        return 0;
    }
}

bool opens(char32_t c) {
    return c == U'(' || c == U'[' || c == U'{';
}

// An unknown context is treated as compatible with every other when brackets are paired.
bool is_context_none(const text::context::SyntaxContext& context) {
    return context.kind == text::context::ContextKind::Unknown;
}

// The partner of the bracket at `p`, searched within 20,000 characters.
std::optional<std::size_t> bracket_partner(const text::TextDocument& doc, std::size_t p) {
    const auto& buffer = doc.buffer();
    const std::size_t length = buffer.len_chars();
    const std::size_t from = p > kBracketReach ? p - kBracketReach : 0;
    const std::size_t to = std::min(length, p + kBracketReach + 1);
    const std::u32string window = core::utf8::decode(buffer.text().slice(text::CharOffset(from), text::CharOffset(to)));
    // Requires p to be below the document length; otherwise this index runs past the window.
    const char32_t self = window[p - from];
    const char32_t partner = partner_of(self);
    if (!partner)
        return std::nullopt;
    const auto* syntax = text::context::SyntaxState::of(buffer);
    const auto context_of = [&](std::size_t at) {
        return syntax ? syntax->context_at(at) : text::context::SyntaxContext{};
    };
    const auto start = context_of(p);
    const bool start_none = !syntax || is_context_none(start);
    // Brackets in a known context other than the starting one are passed over, so they neither
    // nest nor match. Without syntax, or from an unknown context, all brackets count.
    const auto counts = [&](std::size_t at) {
        if (start_none)
            return true;
        const auto here = context_of(at);
        return is_context_none(here) || here == start;
    };
    std::size_t depth = 1;
    // Gives a value only at the partner; depth is the number of brackets still open. In "(a(b)c)"
    // from 0, the bracket at 2 raises depth to 2, the one at 4 lowers it to 1 and the one at 6
    // matches. As self raises and partner lowers, the same step serves both scan directions.
    const auto step = [&](std::size_t at) -> std::optional<bool> {
        const char32_t c = window[at - from];
        if (c != self && c != partner)
            return std::nullopt;
        // Asked after the character test, so the context is looked up only at brackets of this
        // pair.
        if (!counts(at))
            return std::nullopt;
        if (c == self) {
            ++depth;
            return std::nullopt;
        }
        if (depth == 1)
            return true;
        --depth;
        return std::nullopt;
    };
    if (opens(self)) {
        for (std::size_t at = p + 1; at < to; ++at)
            if (step(at))
                return at;
    } else {
        // The decrement sits in the test, so the scan covers p - 1 down to from inclusive and the
        // unsigned index is not used after passing zero.
        for (std::size_t at = p; at-- > from;)
            if (step(at))
                return at;
    }
    return std::nullopt;
}

} // namespace

// The flags after the colour are bold, then italic. Several kinds share a theme colour: keywords
// use the mnemonic's, functions the label's, types the directive's and constants the number's.
TokenLook token_look(const core::theme::Theme& theme, TokenKind kind) {
    const auto& s = theme.syntax;
    switch (kind) {
    case TokenKind::Comment:
        return {ui::to_gui(s.comment), false, true};
    case TokenKind::String:
        return {ui::to_gui(s.string)};
    case TokenKind::Number:
        return {ui::to_gui(s.number)};
    case TokenKind::Mnemonic:
        return {ui::to_gui(s.mnemonic)};
    case TokenKind::IllegalMnemonic:
        return {ui::to_gui(s.illegal_mnemonic), true, false};
    case TokenKind::Directive:
        return {ui::to_gui(s.directive)};
    case TokenKind::Label:
        return {ui::to_gui(s.label), true, false};
    case TokenKind::Keyword:
        return {ui::to_gui(s.mnemonic)};
    case TokenKind::Function:
        return {ui::to_gui(s.label), true, false};
    case TokenKind::Type:
        return {ui::to_gui(s.directive)};
    case TokenKind::Variable:
        return {ui::to_gui(theme.fg)};
    case TokenKind::Constant:
        return {ui::to_gui(s.number)};
    case TokenKind::Property:
        return {ui::to_gui(theme.fg)};
    case TokenKind::Escape:
        return {ui::to_gui(s.string), true, false};
    }
    // Reached only by a value outside the kinds handled above.
    return {ui::to_gui(theme.fg)};
}

ColorRuns token_runs(const core::theme::Theme& theme, const std::vector<text::context::Token>& tokens,
                     std::size_t line_start, std::size_t line_end, const LineWindow& shown,
                     std::size_t expanded_length) {
    ColorRuns runs;
    std::size_t last_end = 0;
    for (const auto& token : tokens) {
        if (token.end.value <= line_start || token.start.value >= line_end)
            continue;
        // Takes Escape as the highest kind; a kind added after it would be dropped here until this
        // test changes.
        if (static_cast<unsigned>(token.kind) > static_cast<unsigned>(TokenKind::Escape))
            continue;
        // A token may begin or end on another line and is cut to this one: for a line at 100 to
        // 140, a token at 90 to 110 becomes 0 to 10.
        const std::size_t from = token.start.value > line_start ? token.start.value - line_start : 0;
        const std::size_t to = std::min(line_end, token.end.value) - line_start;
        std::size_t a = std::min(shown.column_of(from), expanded_length);
        const std::size_t b = std::min(shown.column_of(to), expanded_length);
        a = std::max(a, last_end); // overlapping tokens from the model keep the earlier one
        // Drops a token that is covered by earlier ones or lies wholly past the expanded length.
        // Tokens at columns 2-8 and 5-12 give runs 2-8 and 8-12.
        if (a >= b)
            continue;
        const auto look = token_look(theme, token.kind);
        runs.push_back({a, b, look.color, std::nullopt, look.bold, look.italic});
        last_end = b;
    }
    return runs;
}

// Needs runs in order and without overlap. Carving 2 to 8 out of runs 0-4 and 6-10 gives 0-2, 2-4,
// 4-6, 6-8 and 8-10, the middle three highlighted. Pieces cut from a run keep its bold and italic;
// the filled gap 4-6 is plain.
ColorRuns carve_bg_highlight(ColorRuns runs, std::size_t a, std::size_t b, gui::Color foreground,
                             gui::Color background) {
    if (a >= b)
        return runs;
    ColorRuns out;
    out.reserve(runs.size() + 3);
    // Everything from a up to the cursor already has the background.
    std::size_t cursor = a;
    for (const auto& run : runs) {
        if (run.end <= a || run.start >= b) {
            out.push_back(run);
            continue;
        }
        const std::size_t s = std::max(a, run.start);
        if (cursor < s)
            out.push_back({cursor, s, foreground, background, false, false});
        if (run.start < a) {
            auto left = run;
            left.end = a;
            out.push_back(left);
        }
        auto middle = run;
        middle.start = s;
        middle.end = std::min(b, run.end);
        middle.foreground = foreground;
        middle.background = background;
        out.push_back(middle);
        if (b < run.end) {
            auto right = run;
            right.start = b;
            out.push_back(right);
        }
        cursor = std::min(b, run.end);
    }
    // Covers the stretch after the last run that was touched, or the whole span when no run was.
    if (cursor < b)
        out.push_back({cursor, b, foreground, background, false, false});
    // Runs beyond b are already in the output when the tail is appended, so the order has to be
    // restored.
    std::stable_sort(out.begin(), out.end(), [](const ColorRun& x, const ColorRun& y) { return x.start < y.start; });
    return out;
}

std::vector<CharSpan> line_match_spans(const std::vector<CharSpan>& matches, std::size_t line_start,
                                       std::size_t line_end) {
    std::vector<CharSpan> spans;
    // Both ends are exclusive tests: for a line at 100 to 140, a match at 95 to 105 becomes 0 to
    // 5, and one ending at 100 is left out.
    for (const auto& [s, e] : matches)
        if (s < line_end && e > line_start)
            spans.emplace_back(s > line_start ? s - line_start : 0, std::min(line_end - line_start, e - line_start));
    return spans;
}

std::vector<CharSpan> search_match_spans(const app::EditorApp& editor, const app::EditorPane& pane,
                                         std::size_t line_start, std::size_t line_end, std::size_t from,
                                         std::size_t to) {
    // The test is on the document, so another pane showing the active document is marked as well.
    if (!editor.search_highlight || editor.tabs.empty() || editor.active_is_host_tab() ||
        editor.active_pane().document != pane.document)
        return {};
    const auto* doc = pane_text(editor, pane);
    if (!doc)
        return {};
    // An open find bar decides alone: with an empty query nothing is marked, even if an earlier
    // search exists.
    if (editor.find_bar) {
        const auto& matches = editor.find_bar->matches;
        if (editor.find_bar->query.empty())
            return {};
        // Matches are in document order: only those that can touch the line are clipped.
        auto first = std::ranges::lower_bound(matches, line_start + 1, {}, &modes::search::Match::end);
        std::vector<CharSpan> near;
        for (auto it = first; it != matches.end() && it->start < line_end; ++it)
            near.emplace_back(it->start, it->end);
        return line_match_spans(near, line_start, line_end);
    }
    if (!editor.last_search || editor.last_search->empty())
        return {};
    const std::string& query = *editor.last_search;
    const std::size_t query_chars = core::utf8::char_count(query);
    // from and to count characters from the line start. The window is widened by the query length
    // on both sides so that matches crossing its edges are found: line start 1000, from 50, to 130
    // and a 4 character query search 1046 to 1134.
    const std::size_t lo = line_start + (from > query_chars ? from - query_chars : 0);
    const std::size_t hi = std::min(line_end, line_start + to + query_chars);
    if (lo >= hi)
        return {};
    const std::string window = doc->buffer().text().slice(text::CharOffset(lo), text::CharOffset(hi));
    std::vector<CharSpan> spans;
    // Matches count from the window start, so lo - line_start (46 in that example) makes them
    // relative to the line.
    for (const auto& m : modes::search::find_all(window, query, modes::search::kMatchCase))
        spans.emplace_back(m.start + (lo - line_start), m.end + (lo - line_start));
    return spans;
}

std::vector<CharSpan> bracket_match_spans(const app::EditorApp& editor, const app::EditorPane& pane) {
    const auto* doc = pane_text(editor, pane);
    if (!doc)
        return {};
    const std::size_t length = doc->buffer().len_chars();
    const std::size_t caret = std::min(pane.caret().value, length);
    std::vector<std::size_t> candidates;
    // In Vim modes other than Insert the caret stands on a character, so only that one is tried.
    // Otherwise it stands between two, and the one before it has priority.
    const bool vim_block = editor.keymap_profile == app::KeymapProfile::Vim && pane.vim_mode != app::VimMode::Insert;
    if (vim_block) {
        if (caret < length)
            candidates.push_back(caret);
    } else {
        if (caret > 0)
            candidates.push_back(caret - 1);
        if (caret < length)
            candidates.push_back(caret);
    }
    for (std::size_t p : candidates) {
        // Rejects ordinary characters before bracket_partner decodes its large window.
        if (!partner_of(doc->buffer().char_at(text::CharOffset(p))))
            continue;
        // A bracket without a partner in reach does not end the search; the next candidate still
        // gets its turn.
        if (auto m = bracket_partner(*doc, p)) {
            const std::size_t lo = std::min(p, *m);
            const std::size_t hi = std::max(p, *m);
            return {{lo, lo + 1}, {hi, hi + 1}};
        }
    }
    return {};
}

} // namespace editor::render
