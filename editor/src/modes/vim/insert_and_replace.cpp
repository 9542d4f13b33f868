// Entering insert mode from normal mode, opening lines and the ":s" substitution.

#include <editor/modes/search.hpp>
#include <editor/modes/standard.hpp>
#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace editor::modes::vim {

namespace {

void open_insert_group(EditContext& ctx) {
    ctx.doc().begin_undo_group();
    ctx.pane.vim_mode = app::VimMode::Insert;
}

// Empty parts are kept, and there is at least one part: "/a/b/g" gives "", "a", "b", "g". The
// views point into text, which must outlive them.
std::vector<std::string_view> split_at_slashes(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running one past the last character pushes the tail after the final slash like the others;
    // the size test comes first, so that index is not read.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '/') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

} // namespace

bool enter_insert(EditContext& ctx) {
    if (ctx.read_only())
        return false;
    open_insert_group(ctx);
    return true;
}

void enter_append(EditContext& ctx) {
    if (ctx.read_only())
        return;
    text::CharOffset caret = ctx.caret();
    text::CharOffset end = ctx.extent(ctx.line_of(caret)).end;
    // Steps past the character under the caret but not past the line's end: in a three-letter line
    // the caret goes from 2 to 3, and on an empty line it stays.
    ctx.set_caret(std::min(caret + 1, std::max(end, caret)));
    open_insert_group(ctx);
}

void enter_insert_at_line_edge(EditContext& ctx, bool end) {
    if (ctx.read_only())
        return;
    text::LineExtent e = ctx.extent(ctx.line_of(ctx.caret()));
    // The end also serves when the line holds nothing but spaces and tabs, so the caret then goes
    // after the blanks.
    text::CharOffset target = e.end;
    if (!end) {
        for (text::CharOffset at = e.start; at < e.end; ++at) {
            char32_t c = ctx.buffer().char_at(at);
            if (c != U' ' && c != U'\t') {
                target = at;
                break;
            }
        }
    }
    ctx.set_caret(target);
    open_insert_group(ctx);
}

void open_line_as(EditContext& ctx, bool above, bool statement) {
    if (ctx.read_only())
        return;
    text::LineExtent e = ctx.extent(ctx.line_of(ctx.caret()));
    std::string prefix = standard::opened_line_number(ctx, !above, statement);
    if (prefix.empty())
        prefix = standard::opened_line_indent(ctx.doc(), ctx.indent_width, ctx.caret(), !above);
    // Offsets count characters, not bytes. Below, with the line ending at 10 and a prefix of 4,
    // the caret lands at 15, the extra one being the newline; above, the prefix precedes the
    // newline, so nothing is added for it.
    std::size_t prefix_chars = core::utf8::char_count(prefix);
    ctx.doc().begin_undo_group();
    if (!above) {
        if (ctx.edit(e.end, e.end, "\n" + prefix))
            ctx.select(e.end + 1 + prefix_chars, e.end + 1 + prefix_chars);
    } else if (ctx.edit(e.start, e.start, prefix + "\n")) {
        ctx.select(e.start + prefix_chars, e.start + prefix_chars);
    }
    ctx.pane.vim_mode = app::VimMode::Insert;
}

void handle_replace(EditContext& ctx, std::string_view substitution, std::size_t first_line, std::size_t last_line) {
    if (ctx.read_only())
        return;
    // Text before the first slash is ignored, so "/a/b" and "s/a/b" act alike; a third slash is
    // needed only to give flags.
    std::vector<std::string_view> parts = split_at_slashes(substitution);
    if (parts.size() < 3)
        return;
    bool global = parts.size() >= 4 && parts[3].find('g') != std::string_view::npos;
    std::string pattern(parts[1]);
    if (pattern.empty()) {
        if (!ctx.last_search || ctx.last_search->empty())
            return;
        pattern = *ctx.last_search;
    }
    std::string replacement(parts[2]);
    const std::uint32_t flags = search::kMatchCase | search::kRegex;
    last_line = std::min(last_line, ctx.line_count() - 1);
    // All matches are gathered before the first edit, so a failure on any line returns with the
    // text untouched.
    std::vector<search::Replacement> collected;
    auto compiled = search::compile(pattern, flags);
    if (!compiled) {
        ctx.status = app::Status::failure(fmt::format("Bad pattern: {}", compiled.error()));
        return;
    }
    for (std::size_t line = first_line; line <= last_line; ++line) {
        text::LineExtent e = ctx.extent(line);
        if (e.end == e.start)
            continue;
        std::string content = ctx.slice(e.start, e.end);
        auto found = search::replacements_with(*compiled, content, replacement);
        if (!found) {
            ctx.status = app::Status::failure(fmt::format("Bad pattern: {}", found.error()));
            return;
        }
        for (auto& r : *found) {
            // Matches are relative to their line: 3 to 5 in a line starting at 40 becomes 43 to
            // 45.
            collected.push_back({r.start + e.start.value, r.end + e.start.value, std::move(r.text)});
            if (!global)
                break;
        }
    }
    if (collected.empty())
        return;
    text::TextDocument& doc = ctx.doc();
    bool was_open = doc.undo_group_open();
    doc.end_undo_group();
    doc.begin_undo_group();
    // Back to front, so that a replacement of another length does not shift the offsets still to
    // be used.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
        if (it->end >= it->start)
            ctx.edit(text::CharOffset(it->start), text::CharOffset(it->end), it->text);
    doc.end_undo_group();
    (void)was_open;
    ctx.select(clamp_to(ctx.buffer(), ctx.anchor()), clamp_to(ctx.buffer(), ctx.caret()));
}

} // namespace editor::modes::vim
