// The find and replace bar.

#include <editor/app/editor_app.hpp>
#include <editor/modes/find_bar.hpp>

#include <core/utf8.hpp>
#include <core/utf8_edit.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace editor::modes {

// Passed to the search and the replacement calls alike, so both work from the same switches.
std::uint32_t FindBar::flags() const {
    return (match_case ? search::kMatchCase : 0) | (whole_word ? search::kWholeWord : 0) | (regex ? search::kRegex : 0);
}

// The checks run from most to least urgent: an empty query says nothing, an error hides the
// counts, and a position is shown only when there are matches.
std::string FindBar::status() const {
    if (query.empty())
        return {};
    // The pattern is compiled again here because refresh returns before searching when the range
    // is empty, which leaves error unset even for a broken pattern.
    if (regex)
        if (auto compiled = search::compile(query, flags()); !compiled)
            return compiled.error();
    if (error)
        return *error;
    if (matches.empty())
        return "no matches";
    // The stored index starts at 0 and the shown one at 1: index 2 of 5 matches reads "3 of 5".
    if (current)
        return fmt::format("{} of {}", *current + 1, matches.size());
    return fmt::format("{} matches", matches.size());
}

namespace find_bar {

namespace {

// The order matters: the active document is asked for only once a tab exists and is not a host
// page.
bool text_active(const app::EditorApp& app) {
    return !app.tabs.empty() && !app.active_is_host_tab() && app.active_document().text() != nullptr;
}

// The searched range: the scope's lines with the in-selection toggle, else the whole text.
std::pair<text::CharOffset, text::CharOffset> search_range(const text::TextBuffer& buffer,
                                                           std::optional<std::pair<std::size_t, std::size_t>> scope) {
    if (!scope)
        return {text::CharOffset(0), text::CharOffset(buffer.len_chars())};
    std::size_t lines = buffer.len_lines();
    // The scope was taken when the bar opened and the text may have shrunk since. With 5 lines
    // left, a scope of 3 to 9 becomes 3 to 4.
    std::size_t first = std::min(scope->first, lines - 1), last = std::min(scope->second, lines - 1);
    return {buffer.line_extent(text::LineNo(first)).start, buffer.line_extent(text::LineNo(last)).end};
}

// Empty also when the toggle is on but no scope was stored, and the search then covers the whole
// text.
std::optional<std::pair<std::size_t, std::size_t>> active_scope(const FindBar& bar) {
    return bar.in_selection ? bar.scope : std::nullopt;
}

void select_current(app::EditorApp& app) {
    FindBar& bar = *app.find_bar;
    if (!bar.current || *bar.current >= bar.matches.size())
        return;
    modes::EditContext ctx = app.context();
    const search::Match& m = bar.matches[*bar.current];
    ctx.select(text::CharOffset(m.start), text::CharOffset(m.end));
    app.auto_scroll();
}

// Fields longer than this take no more text: a pasted megabyte would be searched on every key.
constexpr std::size_t kFieldLimit = 64 * 1024;

} // namespace

// Builds a fresh bar from the selection and the previous bar, then searches at once. A selection
// within one line becomes the query; one across lines becomes the scope.
void open(app::EditorApp& app, bool show_replace) {
    std::optional<std::string> seed;
    std::optional<std::pair<std::size_t, std::size_t>> scope;
    if (text_active(app)) {
        modes::EditContext ctx = app.context();
        text::CharOffset start = std::min(ctx.anchor(), ctx.caret()), end = std::max(ctx.anchor(), ctx.caret());
        if (start != end) {
            seed = ctx.slice(start, end);
            std::size_t first = ctx.line_of(start), last = ctx.line_of(end);
            if (first != last)
                scope = std::pair(first, last);
        }
    }
    FindBar bar;
    // Only the replacement and three of the switches carry over. Matches and the scope belong to
    // the old search and are left behind.
    if (app.find_bar) {
        bar.replacement = app.find_bar->replacement;
        bar.match_case = app.find_bar->match_case;
        bar.whole_word = app.find_bar->whole_word;
        bar.regex = app.find_bar->regex;
    }
    // Without a selection, or with one across lines, the query comes from the open bar, or from
    // the last search when no bar is open.
    if (scope || !seed)
        bar.query = app.find_bar ? app.find_bar->query : app.last_search.value_or("");
    else
        bar.query = *seed;
    bar.scope = scope;
    bar.in_selection = scope.has_value();
    bar.show_replace = show_replace;
    // The bar must be stored before refresh, which reads it from app.
    app.find_bar = std::move(bar);
    refresh(app);
}

void close(app::EditorApp& app) {
    app.find_bar.reset();
    app.search_highlight = false;
}

void toggle(app::EditorApp& app, int which) {
    if (!app.find_bar)
        return;
    FindBar& bar = *app.find_bar;
    switch (which) {
    case 0:
        bar.match_case = !bar.match_case;
        break;
    case 1:
        bar.whole_word = !bar.whole_word;
        break;
    case 2:
        bar.in_selection = !bar.in_selection;
        break;
    default:
        bar.regex = !bar.regex;
        break;
    }
    refresh(app);
}

// Searches again from scratch after any change to the query, the switches or the text. Old results
// are cleared before the early return below, so an emptied query leaves no stale matches.
void refresh(app::EditorApp& app) {
    if (!app.find_bar || !text_active(app))
        return;
    FindBar& bar = *app.find_bar;
    app.search_highlight = true;
    bar.matches.clear();
    bar.current.reset();
    bar.error.reset();
    const text::TextBuffer& buffer = app.active_document().text()->buffer();
    auto [start, end] = search_range(buffer, active_scope(bar));
    if (end <= start || bar.query.empty())
        return;
    std::string text = buffer.text().slice(start, end);
    auto found = search::find_all_checked(text, bar.query, bar.flags());
    if (!found) {
        bar.error = found.error();
        return;
    }
    bar.matches = std::move(*found);
    // The search saw only the slice, so its offsets count from the slice's start. In a scope
    // starting at 100, a match at 4 to 7 becomes 104 to 107.
    for (auto& m : bar.matches) {
        m.start += start.value;
        m.end += start.value;
    }
    if (bar.matches.empty())
        return;
    std::size_t caret = app.active_pane().caret().value;
    // Picks the first match starting at or after the caret; this needs the matches sorted by
    // start. With starts 3, 10 and 20, a caret at 10 gives index 1, and a caret at 25 wraps to
    // index 0.
    auto at = std::lower_bound(bar.matches.begin(), bar.matches.end(), caret,
                               [](const search::Match& m, std::size_t c) { return m.start < c; });
    bar.current = at == bar.matches.end() ? 0 : static_cast<std::size_t>(at - bar.matches.begin());
}

void step(app::EditorApp& app, bool forward) {
    if (!app.find_bar || !text_active(app))
        return;
    FindBar& bar = *app.find_bar;
    // Remembered even when nothing matches, so that open can offer the query again after the bar
    // is closed.
    app.last_search = bar.query;
    app.search_highlight = true;
    std::size_t n = bar.matches.size();
    if (n == 0)
        return;
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: from index 0
    // of 3, going back gives (0 + 3 - 1) % 3 = 2.
    if (!bar.current)
        bar.current = 0;
    else
        bar.current = forward ? (*bar.current + 1) % n : (*bar.current + n - 1) % n;
    select_current(app);
}

// Offsets in the result refer to the text as it is now, so they hold only until the first edit. A
// failed search gives an empty list, the same as no match.
std::vector<search::Replacement> replacements_in(const app::EditorApp& app, std::string_view query,
                                                 std::string_view replacement, std::uint32_t flags,
                                                 std::optional<std::pair<std::size_t, std::size_t>> scope) {
    if (!text_active(app))
        return {};
    const text::TextBuffer& buffer = app.active_document().text()->buffer();
    auto [start, end] = search_range(buffer, scope);
    if (end <= start)
        return {};
    std::string text = buffer.text().slice(start, end);
    auto found = search::find_all_replacements(text, query, replacement, flags);
    if (!found)
        return {};
    for (auto& r : *found) {
        r.start += start.value;
        r.end += start.value;
    }
    return std::move(*found);
}

void replace_current(app::EditorApp& app) {
    if (!app.find_bar || !text_active(app) || app.active_document().read_only || !app.find_bar->current)
        return;
    FindBar& bar = *app.find_bar;
    auto triples = replacements_in(app, bar.query, bar.replacement, bar.flags(), active_scope(bar));
    // The index was chosen in bar.matches but is used in a newly computed list, so it is checked
    // against that list's size.
    if (*bar.current >= triples.size())
        return;
    const search::Replacement& r = triples[*bar.current];
    modes::EditContext ctx = app.context();
    if (ctx.edit(text::CharOffset(r.start), text::CharOffset(r.end), r.text)) {
        // With extend left on, set_caret would select from the old anchor. The caret goes behind
        // the inserted text so that refresh finds the next match, not one inside the replacement:
        // "a" at 5 replaced by "aa" puts it at 7. The length is counted in characters, as offsets
        // are, not in bytes.
        ctx.extend = false;
        ctx.set_caret(text::CharOffset(r.start + core::utf8::char_count(r.text)));
    }
    refresh(app);
    if (app.find_bar && app.find_bar->current)
        select_current(app);
}

void replace_all(app::EditorApp& app) {
    if (!app.find_bar || !text_active(app) || app.active_document().read_only)
        return;
    FindBar& bar = *app.find_bar;
    auto triples = replacements_in(app, bar.query, bar.replacement, bar.flags(), active_scope(bar));
    if (triples.empty())
        return;
    modes::EditContext ctx = app.context();
    text::TextDocument& doc = ctx.doc();
    // Closing the open group first keeps earlier typing out of this one, so a single undo takes
    // back all the replacements and nothing more.
    doc.end_undo_group();
    doc.begin_undo_group();
    // Works from the last match to the first, since an edit shifts only what follows it. With
    // matches at 2 and 10, changing 10 first leaves offset 2 valid.
    for (auto it = triples.rbegin(); it != triples.rend(); ++it)
        if (it->end >= it->start)
            ctx.edit(text::CharOffset(it->start), text::CharOffset(it->end), it->text);
    doc.end_undo_group();
    // The text may now be shorter, and select clamps both ends into it.
    ctx.select(ctx.anchor(), ctx.caret());
    refresh(app);
}

void handle_key(app::EditorApp& app, const ui::keys::KeyPress& key) {
    if (!app.find_bar)
        return;
    FindBar& bar = *app.find_bar;
    // Alt with a letter flips a switch; any other Alt key falls through to the handling below.
    if (key.held.alt && !key.named()) {
        std::string lowered = key.shifted;
        if (lowered.size() == 1) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
            // These numbers are the cases of toggle, where 3 is reached through its default
            // branch.
            int which = c == 'c' ? 0 : c == 'w' ? 1 : c == 'i' ? 2 : c == 'r' ? 3 : -1;
            if (which >= 0) {
                toggle(app, which);
                return;
            }
        }
    }
    if (key.is(gui::NamedKey::Enter)) {
        if (key.held.control || key.mods.command)
            replace_all(app);
        else if (bar.show_replace && bar.replace_focused)
            replace_current(app);
        else
            step(app, !key.held.shift);
        return;
    }
    if (key.is(gui::NamedKey::Tab)) {
        if (bar.show_replace)
            bar.replace_focused = !bar.replace_focused;
        return;
    }
    std::string& field = bar.replace_focused ? bar.replacement : bar.query;
    if (key.is(gui::NamedKey::Backspace)) {
        core::utf8::drop_last_char(field);
        refresh(app);
        return;
    }
    if (key.is(gui::NamedKey::Escape)) {
        close(app);
        return;
    }
    std::string text = key.text.empty() && !key.named() ? key.shifted : key.text;
    // The limit counts bytes, and text that would pass it is refused whole rather than cut.
    if (text.empty() || ui::keys::has_control_character(text) || field.size() + text.size() > kFieldLimit)
        return;
    field += text;
    refresh(app);
}

} // namespace find_bar

} // namespace editor::modes
