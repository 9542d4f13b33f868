/*
 * Completes the word before the caret from other words near it in the same document. chord turns a
 * key press into a direction, and run either continues the session stored on the pane or has
 * new_session collect candidates. Each run replaces the text between the word's start and the
 * caret with the next choice, then records the caret, revision and document. The next press
 * continues only if all three still match, so an edit or a caret move in between starts afresh.
 */
#include <editor/modes/complete.hpp>
#include <editor/modes/edit_context.hpp>
#include <editor/modes/standard.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace editor::modes::complete {

// Control must be the only modifier held. With vim keys on, the chord counts only while the pane
// is in insert mode, leaving Ctrl+N and Ctrl+P free elsewhere.
std::optional<Direction> chord(const ui::keys::KeyPress& key, bool vim, bool pane_in_insert) {
    const gui::Modifiers& held = key.held;
    if (!held.control || held.shift || held.alt || held.meta)
        return std::nullopt;
    if (vim && !pane_in_insert)
        return std::nullopt;
    char letter = key.chord_letter();
    if (letter == 'n')
        return Direction::Next;
    if (letter == 'p')
        return Direction::Previous;
    return std::nullopt;
}

namespace {

// Half-open range in document characters, not in window positions; subtract from to index the
// window.
struct Word {
    std::size_t start = 0;
    std::size_t end = 0;
};

// Searches at most kWindow characters on each side of the caret, which bounds the cost in a large
// file. In "foo food fo fog" with the caret after "fo", the prefix is "fo" and the candidates are
// food, foo, fog.
std::optional<Session> new_session(EditContext& ctx) {
    const text::TextBuffer& buffer = ctx.buffer();
    std::size_t length = buffer.len_chars();
    std::size_t c = std::min(ctx.caret().value, length);
    // The comparison guards the unsigned subtraction near the start of the document.
    std::size_t from = c > kWindow ? c - kWindow : 0;
    std::size_t to = std::min(length, c + kWindow);
    std::u32string window = core::utf8::decode(buffer.text().slice(text::CharOffset(from), text::CharOffset(to)));
    std::size_t prefix_start = c;
    while (prefix_start > from && standard::word_char(window[prefix_start - 1 - from]))
        --prefix_start;
    std::u32string prefix = window.substr(prefix_start - from, c - prefix_start);
    std::vector<Word> before, after;
    for (std::size_t i = 0; i < window.size();) {
        if (!standard::word_char(window[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < window.size() && standard::word_char(window[j]))
            ++j;
        Word w{from + i, from + j};
        i = j;
        // A word touching the window's edge while the document goes on beyond it may be only part
        // of a word, so it is not offered.
        bool cut = (w.end == to && to < length) || (w.start == from && from > 0);
        // Leaves out the word being typed, including any part of it to the right of the caret.
        bool at_caret = !(w.start >= c || w.end <= prefix_start);
        std::size_t size = w.end - w.start;
        if (cut || at_caret || size <= prefix.size())
            continue;
        if (window.compare(w.start - from, prefix.size(), prefix) != 0)
            continue;
        (w.start < c ? before : after).push_back(w);
    }
    Session session;
    session.prefix = core::utf8::encode(prefix);
    std::set<std::u32string> seen;
    auto add = [&](const Word& w) {
        std::u32string word = window.substr(w.start - from, w.end - w.start);
        if (seen.insert(word).second)
            session.candidates.push_back(core::utf8::encode(word));
    };
    // Words before the caret are added nearest first and those after it farthest first. The list
    // thus runs backwards from the caret and wraps around the end of the window, which lets one
    // index serve both directions. A repeated word keeps its first place.
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        add(*it);
    for (auto it = after.rbegin(); it != after.rend(); ++it)
        add(*it);
    if (session.candidates.empty()) {
        ctx.status = app::Status::neutral(prefix.empty() ? std::string("No words in this file to complete")
                                                         : fmt::format("No completion for \"{}\"", session.prefix));
        return std::nullopt;
    }
    session.word_start = text::CharOffset(prefix_start);
    return session;
}

} // namespace

void run(EditContext& ctx, Direction direction) {
    if (ctx.document.is_bytes()) {
        ctx.pane.completion.reset();
        ctx.status = app::Status::attention("Byte view is read-only");
        return;
    }
    if (ctx.read_only()) {
        ctx.pane.completion.reset();
        ctx.status = app::Status::attention("This document is read-only");
        return;
    }
    if (ctx.pane.block_insert) {
        ctx.pane.completion.reset();
        ctx.status = app::Status::attention("Completion: not while a column insert is open");
        return;
    }
    // The session is taken off the pane, so a return before the end leaves none behind.
    std::optional<Session> session = std::exchange(ctx.pane.completion, std::nullopt);
    text::TextDocument& doc = ctx.doc();
    bool continues = session && session->document == doc.id() && session->revision == doc.revision() &&
                     session->caret == ctx.caret();
    if (!continues) {
        session = new_session(ctx);
        if (!session)
            return;
    }
    std::size_t n = session->candidates.size();
    bool previous = direction == Direction::Previous;
    std::optional<std::size_t> choice;
    // The choices form a ring with the typed prefix as one stop, shown by an empty choice. With
    // candidates food, foo, fog, Previous gives food, foo, fog and then the prefix; Next gives
    // fog, foo, food and then the prefix.
    if (!session->current)
        choice = previous ? 0 : n - 1;
    else if (previous && *session->current + 1 < n)
        choice = *session->current + 1;
    else if (!previous && *session->current > 0)
        choice = *session->current - 1;
    const std::string& chosen = choice ? session->candidates[*choice] : session->prefix;
    doc.begin_undo_group();
    if (!ctx.edit(session->word_start, ctx.caret(), chosen)) {
        ctx.status = app::Status::failure("Completion: the document rejected the edit");
        return;
    }
    ctx.extend = false;
    // Offsets count characters, so the UTF-8 byte length would put the caret too far along after a
    // word such as "é".
    text::CharOffset caret = session->word_start + core::utf8::char_count(chosen);
    ctx.select(caret, caret);
    session->current = choice;
    // Recorded after the edit and the selection, since the values from before them would make the
    // next press look like a fresh start.
    session->caret = ctx.caret();
    session->revision = doc.revision();
    session->document = doc.id();
    ctx.status =
        app::Status::neutral(choice ? fmt::format("Completion {} of {} \u2014 {}", *choice + 1, n, chosen)
                                    : fmt::format("Completion 0 of {} \u2014 what you typed ({})", n, session->prefix));
    ctx.pane.completion = std::move(session);
}

} // namespace editor::modes::complete
