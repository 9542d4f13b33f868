/*
 * Turns the tree of panes into GUI elements. render_pane_tree follows the splits down to the
 * leaves, and render_pane picks the view for a leaf from the state and kind of its document: a
 * notice, a Markdown page, a byte view or a text pane. The editor is only read here; pointer,
 * scroll and wheel events leave as app messages that carry the pane's id. byte_view_rows works out
 * the visible rows as plain data, and byte_view colours them. The scroll operations find a page
 * through the same id builders that name it here.
 */
#include <editor/render/pane_tree.hpp>

#include <editor/render/geometry.hpp>
#include <editor/render/text_pane.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/decorations.hpp>
#include <ui/hex/rows.hpp>
#include <ui/markdown/render.hpp>
#include <ui/wrappers.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace editor::render {

namespace {

using app::EditorApp;
using app::EditorPane;

// Centres a title over a muted body in a pane that has no document view to show. Line height and
// the gap between the two both come from the editor's cell height, so the notice keeps the
// editor's line rhythm.
Element notice(const EditorApp& editor, const std::string& title, gui::Color title_color, const std::string& body) {
    const gui::Color muted = ui::to_gui(editor.theme.muted);
    const float h = editor.cell_size.second;
    auto line = [&](const std::string& text, gui::Color color) {
        return Element(gui::text(text)
                           .font(gui::Font{})
                           .size(editor.font_size)
                           .line_height(gui::LineHeight::pixels(h))
                           .color(color)
                           .align_x(gui::Align::Center));
    };
    gui::ContainerStyle style;
    style.background = ui::to_gui(editor.theme.bg);
    return gui::container<app::Message>(gui::column<app::Message>({line(title, title_color), line(body, muted)})
                                            .spacing(h / 2)
                                            .align_items(gui::Align::Center))
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .center()
        .clip()
        .padding(kPanePadding)
        .style(style);
}

// What a built page is remembered by: gui::lazy keeps the old page while the new key compares
// equal. The pane's id belongs here because the heading anchors inside the page are named after
// it. A document without text is keyed by id 0 and a default revision.
struct PageKey {
    app::PaneId pane = 0;
    std::uint64_t document = 0;
    text::Revision revision;
    std::string theme;
    float font_size = 0;
    bool operator==(const PageKey&) const = default;
};

Element page_pane(const EditorApp& editor, const EditorPane& pane, const app::DocumentState& doc) {
    const auto* text = doc.text();
    PageKey key{pane.id, text ? text->id() : 0, text ? text->revision() : text::Revision{}, editor.theme.name,
                editor.font_size};
    // The page is parsed and laid out again only when its text, theme or size changes.
    Element page = gui::lazy<app::Message>(key, [&editor, &doc](const PageKey& k) {
        const auto* t = doc.text();
        // The whole rope is flattened into one string, a cost paid when the key changes and not on
        // every frame.
        const std::string source = t ? t->buffer().text().to_string() : std::string();
        ui::markdown::HeadingAnchor anchor = [pane = k.pane](std::uint32_t line) { return page_anchor_id(pane, line); };
        // Running text keeps to a reading width of 80 cells; a table takes the tab's whole width.
        return ui::markdown::render<app::Message>(source, editor.theme, gui::Font{}, anchor, editor.font_size,
                                                  editor.cell_size.first * 80);
    });
    const app::PaneId id = pane.id;
    auto scroll = gui::scrollable<app::Message>(
                      gui::container<app::Message>(std::move(page)).padding(kPanePadding).width(gui::Length::fill()))
                      .id(page_scroll_id(pane.id))
                      .width(gui::Length::fill())
                      .height(gui::Length::fill())
                      .scrollbar_width(10)
                      .style([fg = ui::to_gui(editor.theme.fg), accent = ui::to_gui(editor.theme.accent)](
                                 gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); })
                      .on_scroll([id](gui::Viewport v) {
                          // The reported offset is held to what can really be scrolled: content
                          // 900 high in an area of 600 has a range of 300, so 340 is reported as
                          // 300. A page shorter than its area has range 0, which also keeps the
                          // clamp's bounds in order.
                          const double range = std::max(v.content.height() - v.bounds.height(), 0.0);
                          const double y = std::clamp(v.offset.y(), 0.0, range);
                          return app::Message(app::msg::MarkdownScrolled{id, static_cast<float>(y)});
                      });
    // A notched wheel glides the page by the editor's own lines, as in a text pane; Shift leaves the turn to the
    // scroll area.
    Element wheel = ui::wheel_notches<app::Message>(
        Element(std::move(scroll)),
        [id](float, float lines) {
            return app::Message(app::msg::PaneWheel{false, lines, id});
        },
        editor.modifiers.shift);
    // The page's padding lies inside the scroll area, so it scrolls with the content and none is
    // added here.
    return pane_area(editor, std::move(wheel), gui::Padding{});
}

} // namespace

// Takes the part of a row already scrolled away off the first side, so the rows slide up by that
// much. The value turns negative once smooth_offset passes kPanePadding; pane_area clips what then
// sticks out.
gui::Padding text_padding(const EditorPane& pane) {
    return {kPanePadding - pane.smooth_offset, kPanePadding, kPanePadding, kPanePadding};
}

Element pane_area(const EditorApp& editor, Element content, gui::Padding padding) {
    gui::ContainerStyle area;
    area.background = ui::to_gui(editor.theme.bg);
    return gui::container<app::Message>(std::move(content))
        .padding(padding)
        .width(gui::Length::fill())
        .height(gui::Length::fill())
        .align_x(gui::Align::Start)
        .align_y(gui::Align::Start)
        .clip()
        .style(area);
}

// Lays a 40% scrim over the finished content instead of recolouring it, so a view needs no dimmed
// colours of its own.
Element dimmed(const EditorApp& editor, Element content) {
    gui::ContainerStyle dim;
    dim.background = ui::to_gui(editor.theme.scrim).with_alpha(0.4f);
    return gui::stack<app::Message>(
        {std::move(content),
         gui::container<app::Message>(gui::space()).width(gui::Length::fill()).height(gui::Length::fill()).style(dim)});
}

namespace {

// Draws a pane of raw bytes as a cell grid. The document lookup is dereferenced unchecked:
// render_pane, the one caller, has already found the document.
Element byte_view(const EditorApp& editor, const EditorPane& pane, bool focused) {
    const float size = byte_font_size_for_pane(editor, pane);
    // The byte font can differ from the editor's, so the cell width is scaled with it: an editor
    // cell 8 wide at size 16 becomes 6 at size 12. The row height stays the editor's.
    const float cell = size * editor.cell_size.first / editor.font_size;
    const gui::CellMetrics metrics{cell, editor.cell_size.second, size};
    const gui::Color fg = ui::to_gui(editor.theme.fg);
    const gui::Color bg = ui::to_gui(editor.theme.bg);
    gui::CellStyle plain;
    plain.foreground = fg;
    gui::CellStyle cursor;
    cursor.foreground = bg;
    cursor.background = ui::to_gui(editor.theme.accent);
    gui::CellStyle muted;
    muted.foreground = ui::to_gui(editor.theme.muted);
    std::vector<gui::GridRow> rows;
    auto found = editor.documents.find(pane.document);
    const auto* bytes = std::get_if<io::ByteContent>(&found->second.content);
    if (!bytes || bytes->bytes.empty()) {
        // byte_view_rows returns nothing for an empty file, so the placeholder row is made here.
        rows.push_back({{{"00000000  <empty>", muted, 1, false}}, std::nullopt});
    } else {
        for (auto& row : byte_view_rows(editor, pane, focused)) {
            gui::GridRow grid_row;
            if (!row.cursor_cells) {
                grid_row.runs.push_back({std::move(row.text), plain, 1, false});
            } else {
                const auto [hex, chr] = *row.cursor_cells;
                // The row is cut into five runs: text before the byte, its two hex digits, the
                // text between, its one character, and the rest. The third length cannot
                // underflow, because the character column lies beyond the hex digits for every
                // byte of a row.
                grid_row.runs.push_back({row.text.substr(0, hex), plain, 1, false});
                grid_row.runs.push_back({row.text.substr(hex, 2), cursor, 1, false});
                grid_row.runs.push_back({row.text.substr(hex + 2, chr - hex - 2), plain, 1, false});
                grid_row.runs.push_back({row.text.substr(chr, 1), cursor, 1, false});
                grid_row.runs.push_back({row.text.substr(chr + 1), plain, 1, false});
            }
            rows.push_back(std::move(grid_row));
        }
    }
    Element content =
        pane_area(editor, gui::grid<app::Message>(std::move(rows), metrics).colors(fg, bg), text_padding(pane));
    return focused ? content : dimmed(editor, std::move(content));
}

} // namespace

// Names a pane's scroll area. ScrollPage and ScrollToBlock compare against this id, so both sides
// must keep calling this function.
gui::Id page_scroll_id(app::PaneId pane) {
    return gui::Id(fmt::format("md-view-scroll-{}", pane));
}
gui::Id page_anchor_id(app::PaneId pane, std::uint32_t line) {
    return gui::Id(fmt::format("md-view-anchor-{}-{}", pane, line));
}

// Formats just the rows on screen and marks where the cursor falls. The result is empty when the
// document is gone, holds no byte content or has no bytes.
std::vector<ByteRow> byte_view_rows(const EditorApp& editor, const EditorPane& pane, bool focused) {
    std::vector<ByteRow> out;
    auto found = editor.documents.find(pane.document);
    if (found == editor.documents.end())
        return out;
    const auto* bytes = std::get_if<io::ByteContent>(&found->second.content);
    if (!bytes || bytes->bytes.empty())
        return out;
    const std::size_t n = bytes->bytes.size();
    const std::size_t k = byte_columns_for_pane(editor, pane);
    // Rounds up so that a partial last row counts: 100 bytes in 16 columns make 7 rows. The column
    // count must be at least 1, as it divides here and below.
    const std::size_t total = std::max<std::size_t>((n + k - 1) / k, 1);
    // A scroll position past the end falls back to the last row, so something is still shown.
    const std::size_t first = std::min(total - 1, pane.scroll_line);
    // Between two rows the top one is partly hidden, so one more is needed to fill the bottom.
    // With 7 rows in total, first 5 and 10 visible, this stops at 7.
    const std::size_t last = std::min(total, first + pane.visible_lines + (pane.smooth_offset > 0.0f ? 1 : 0));
    const std::size_t address = ui::hex::address_width(n);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->bytes.data()), n);
    for (std::size_t row = first; row < last; ++row) {
        ByteRow entry{ui::hex::format_row(data, row, k).value_or(std::string()), std::nullopt};
        // The caret may lie past the last byte; it is then drawn on that byte. n is at least 1
        // here, so n - 1 cannot wrap.
        const std::size_t cursor = std::min(pane.byte_caret, n - 1);
        if (focused && cursor / k == row) {
            const std::size_t j = cursor % k;
            const std::size_t wide = (k == 16 && j > 7) ? 1 : 0;
            // These columns must match the layout of format_row: address, two spaces, three cells
            // a byte, and one extra space after the eighth byte when a row has 16. For an 8-digit
            // address, 16 columns and j = 9, the hex digits start at 8 + 2 + 27 + 1 = 38 and the
            // character is at 8 + 48 + 4 + 9 + 1 = 70.
            const std::size_t hex = address + 2 + 3 * j + wide;
            const std::size_t chr = address + 3 * k + 4 + j + (k == 16 ? 1 : 0);
            // A row that could not be formatted is an empty string and gets no cursor; otherwise
            // byte_view would cut it out of range.
            if (chr < entry.text.size())
                entry.cursor_cells = std::pair{hex, chr};
        }
        out.push_back(std::move(entry));
    }
    return out;
}

Element render_pane(const EditorApp& editor, const EditorPane& pane, bool focused) {
    auto found = editor.documents.find(pane.document);
    Element content = Element(gui::space());
    if (found == editor.documents.end()) {
        content = notice(editor, "", ui::to_gui(editor.theme.muted), "");
    } else {
        const auto& doc = found->second;
        // Load state is tested before content, so a document that is loading or has failed never
        // reaches the views below. The Markdown test comes before the byte test, so a pane marked
        // as a page stays one whatever its document holds.
        if (doc.is_loading()) {
            content = notice(editor, fmt::format("Loading {}…", doc.display_name()), ui::to_gui(editor.theme.muted),
                             "Waiting for the filesystem helper.");
        } else if (const auto* failed = std::get_if<io::load::Failed>(&doc.load_state)) {
            content =
                notice(editor, fmt::format("Could not load {}", doc.display_name()), ui::to_gui(editor.theme.danger),
                       fmt::format("{}\n\nFile ▸ Reload from Disk tries this file again.", failed->message));
        } else if (editor.markdown_panes.contains(pane.id)) {
            content = page_pane(editor, pane, doc);
        } else if (doc.is_bytes()) {
            content = byte_view(editor, pane, focused);
        } else {
            content = render_text_pane(editor, pane, focused);
        }
    }
    // The handlers run after this function has returned, so they keep the id by value and not a
    // reference to the pane.
    const app::PaneId id = pane.id;
    return gui::mouse_area<app::Message>(std::move(content))
        .on_move([id](QPointF p) {
            return app::Message(app::msg::PaneMouseMoved{id, {static_cast<float>(p.x()), static_cast<float>(p.y())}});
        })
        .on_exit(app::Message(app::msg::PaneMouseLeft{id}));
}

// Recurses over the splits; a leaf is drawn as focused when its id equals the given one, which
// sets its cursor and dimming.
Element render_pane_tree(const EditorApp& editor, const ui::panel::PaneNode<EditorPane>& node, app::PaneId focused) {
    if (const auto* leaf = node.leaf())
        return render_pane(editor, leaf->pane, leaf->id == focused);
    const auto* split = node.split();
    // A node that is neither leaf nor split still has to yield an element, so it becomes an empty
    // text.
    if (!split)
        return Element(gui::text(""));
    Element first = render_pane_tree(editor, *split->first, focused);
    Element second = render_pane_tree(editor, *split->second, focused);
    const gui::Color divider = ui::to_gui(editor.theme.surface);
    if (split->axis == ui::panel::SplitAxis::TopBottom)
        return gui::column<app::Message>(
                   {std::move(first), ui::pane_divider<app::Message>(0, divider), std::move(second)})
            .width(gui::Length::fill())
            .height(gui::Length::fill());
    return gui::row<app::Message>({std::move(first), ui::pane_divider<app::Message>(1, divider), std::move(second)})
        .width(gui::Length::fill())
        .height(gui::Length::fill());
}

} // namespace editor::render
