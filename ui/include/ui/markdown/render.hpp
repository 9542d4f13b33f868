/*
 * Turns Markdown text into a column of widgets. `render` parses the whole text into blocks, then
 * walks them in order and pushes one element for each, so the page keeps the source order. Inline
 * runs become coloured spans through `inline_spans`, and the spans of a paragraph or list item are
 * drawn as one selectable text. Gaps, padding and text sizes derive from the base size `s`, so a
 * page scales with that one number. Nothing is kept between calls: each call parses the text again
 * and builds new elements.
 */
#pragma once

#include <ui/markdown/markdown.hpp>
#include <core/theme/theme.hpp>
#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/selectable_text.hpp>

#include <gui/gui.hpp>

#include <cmath>
#include <functional>
#include <optional>

// Markdown pages drawn with the shared components: every piece of running text is selectable, links show
// but do nothing, and the renderer emits no messages of its own.
namespace ui::markdown {

using HeadingAnchor = std::function<gui::Id(std::uint32_t line)>;

// A heading passes its bold face for both fonts along with its own size; the other blocks pass the
// page's font, its bold form and `s`.
std::vector<gui::Span> inline_spans(const std::vector<Inline>& runs, const gui::Font& regular, const gui::Font& bold,
                                    gui::Color base, const core::theme::Theme& theme, float size);

// The text of a table drawn with box-drawing characters: the head part and the body part.
struct TableText {
    // `render` sets head and body next to each other as two spans of one text and adds nothing
    // between them, so a line break between the two has to be in these strings.
    std::string head;
    std::string body;
};
TableText render_table(const block::Table& table);

// The marker text of a list item: indentation, then the number or the bullet of its depth.
std::string list_marker_text(const ListItem& item, std::uint32_t number);

// Halves go away from zero. With `s` = 12 the gap between blocks is 0.6 × 12 = 7.2, so 7, and a
// rule's box is 1.3 × 12 = 15.6, so 16.
inline float rounded(float value) {
    return std::round(value);
}

// With `prose_width`, running text (headings, paragraphs, lists, quotes) keeps to that reading width while
// tables and code blocks take the page's whole width, so that a wide table shows as much as the page has room for.
template <class Message>
gui::Element<Message> render(std::string_view text, const core::theme::Theme& theme, const gui::Font& font,
                             const std::optional<HeadingAnchor>& heading_anchor, float s,
                             std::optional<float> prose_width = std::nullopt) {
    using ui::selectable_text;
    using ui::SelectableTextData;
    const gui::Font bold = font.bold();
    const gui::Color selection = to_gui(theme.accent).scale_alpha(0.35f);
    // `wrap` is false for code and tables, whose columns would break if lines were folded; those
    // go into `horizontal_scroll` instead.
    auto selectable = [&](std::vector<gui::Span> spans, const gui::Font& face, float size, bool wrap) {
        return selectable_text<Message>(
            SelectableTextData{face, std::move(spans), to_gui(theme.fg), selection, size, wrap});
    };
    // A rule is a line across the room it has, in the border colour, in the middle of a text line's height: a
    // fixed run of box-drawing characters would be cut in a narrow tab.
    auto rule_text = [&] {
        gui::Element<Message> line(gui::container(gui::Element<Message>(gui::space()))
                                       .width(gui::Length::fill())
                                       .height(gui::Length::fixed(1))
                                       .style(gui::ContainerStyle{.background = to_gui(theme.border)}));
        return gui::Element<Message>(gui::container(std::move(line))
                                         .width(gui::Length::fill())
                                         .height(gui::Length::fixed(rounded(1.3f * s)))
                                         .align_y(gui::Align::Center));
    };
    // The style function leaves `render` inside the returned element, so it holds copies of the
    // two colours and no reference to `theme`.
    auto horizontal_scroll = [&](gui::Element<Message> content) {
        return gui::Element<Message>(
            gui::scrollable(std::move(content))
                .direction(gui::ScrollDirection::Horizontal)
                .width(gui::Length::fill())
                .scrollbar_width(10)
                .style([fg = to_gui(theme.fg), accent = to_gui(theme.accent)](gui::ScrollableStatus status) {
                    return ui::scrollbar(fg, accent, status);
                }));
    };

    // Without a `prose_width` the content passes through unchanged; with one it fills the room it
    // has up to that width.
    auto prose = [&](gui::Element<Message> content) {
        if (!prose_width)
            return content;
        return gui::Element<Message>(
            gui::container(std::move(content)).width(gui::Length::fill()).max_width(*prose_width));
    };

    auto page = gui::column<Message>().spacing(rounded(0.6f * s)).width(gui::Length::fill());
    for (const Block& b : parse(text)) {
        if (const auto* heading = std::get_if<block::Heading>(&b)) {
            const bool major = heading->level <= 2;
            // With `s` = 12, level 1 is drawn at 15, level 2 at 13.5 and deeper levels at 12.
            const float size = heading->level == 1 ? s + 3 : heading->level == 2 ? s + 1.5f : s;
            auto spans = inline_spans(heading->inlines, bold, bold,
                                      major ? to_gui(theme.accent) : to_gui(theme.accent_2), theme, size);
            gui::Element<Message> element = selectable(std::move(spans), bold, size, true);
            if (major)
                element = gui::column<Message>({element, rule_text()}).spacing(1);
            // The id is set after the rule was added, so it covers the heading together with its
            // rule. An optional that is set must hold a callable function: calling an empty one
            // throws.
            if (heading_anchor)
                element = gui::container(element).id((*heading_anchor)(heading->line));
            page.push(prose(element));
        } else if (const auto* paragraph = std::get_if<block::Paragraph>(&b)) {
            page.push(prose(
                selectable(inline_spans(paragraph->inlines, font, bold, to_gui(theme.fg), theme, s), font, s, true)));
        } else if (const auto* list = std::get_if<block::List>(&b)) {
            auto items = gui::column<Message>().spacing(rounded(0.25f * s)).width(gui::Length::fill());
            // One running number for each depth, started afresh for each list.
            std::vector<std::uint32_t> counters;
            for (const ListItem& item : list->items) {
                // Going deeper adds counters at 0, and coming back up drops the deeper ones, so a
                // later nested list starts at 1 again. Depths 0, 1, 1, 0, 1 give the numbers 1, 1,
                // 2, 2, 1. Bulleted items advance the counter too.
                counters.resize(item.depth + 1, 0);
                ++counters[item.depth];
                gui::Span marker(list_marker_text(item, counters[item.depth]));
                marker.font = font;
                marker.color = to_gui(theme.muted);
                std::vector<gui::Span> spans{marker};
                for (auto& span : inline_spans(item.inlines, font, bold, to_gui(theme.fg), theme, s))
                    spans.push_back(std::move(span));
                items.push(selectable(std::move(spans), font, s, true));
            }
            page.push(prose(items));
        } else if (const auto* code = std::get_if<block::CodeBlock>(&b)) {
            std::string joined;
            // A line break goes before each line but the first, so the text has none at its end.
            for (std::size_t i = 0; i < code->lines.size(); ++i)
                joined += (i ? "\n" : "") + code->lines[i];
            gui::Span span(joined);
            span.font = font;
            span.color = to_gui(theme.fg);
            span.size = s;
            // The scroll area sits inside the framed container, so the frame stays in place while
            // the code moves sideways.
            page.push(gui::container(horizontal_scroll(selectable({span}, font, s, false)))
                          .width(gui::Length::fill())
                          .padding(0.5f * s)
                          .style(gui::ContainerStyle{
                              .background = to_gui(theme.surface_2),
                              .border = gui::Border{to_gui(theme.border), 1.0f, gui::Radius::all(4.0f)}}));
        } else if (const auto* table = std::get_if<block::Table>(&b)) {
            TableText parts = render_table(*table);
            gui::Span head(parts.head), body(parts.body);
            head.font = body.font = font;
            head.size = body.size = s;
            head.color = to_gui(theme.accent);
            body.color = to_gui(theme.fg);
            // Left out of `prose`, as code blocks are, so a table may use the page's whole width.
            page.push(horizontal_scroll(selectable({head, body}, font, s, false)));
        } else if (const auto* quote = std::get_if<block::Quote>(&b)) {
            auto lines = gui::column<Message>().spacing(rounded(0.2f * s)).width(gui::Length::fill());
            for (const auto& line : quote->lines) {
                // Each quoted line is a text of its own that opens with this bar, in the accent
                // colour against the muted words.
                gui::Span bar("\u258F ");
                bar.font = font;
                bar.color = to_gui(theme.accent);
                std::vector<gui::Span> spans{bar};
                for (auto& span : inline_spans(line, font, bold, to_gui(theme.muted), theme, s))
                    spans.push_back(std::move(span));
                lines.push(selectable(std::move(spans), font, s, true));
            }
            page.push(prose(lines));
        } else {
            // Only a rule is left here; a block type added to `Block` without a branch above would
            // also be drawn as a rule.
            page.push(prose(rule_text()));
        }
    }
    return page;
}

} // namespace ui::markdown
