/*
 * Shows and edits one line of text that the field does not own: each change is built as a new
 * string and published as a message, while the widget goes on reading the value from its data.
 * Cursor, anchor, composition and scroll live in TextInputState, kept in the tree. on_event
 * handles the mouse and the input method and hands keys to on_key; changes from either go out
 * through edit. layout has to run before draw, because it clamps the offsets, shapes the paragraph
 * and settles the scroll that drawing and hit testing read.
 */
#include "gui/widgets/text_input.hpp"

#include "elided_line.hpp"

#include "gui/widgets/container.hpp"
#include "double_click.hpp"
#include "utf8_steps.hpp"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

// Three bytes in UTF-8, so a secure field's drawn offsets differ from value offsets: the end of
// "aé" is byte 3 of the value but byte 6 of the two bullets.
constexpr std::string_view secure_glyph = "\u2022";

// The run of word characters around a byte offset (empty between two non-word characters).
std::pair<std::size_t, std::size_t> word_around(std::string_view value, std::size_t at) {
    // In "foo bar", offset 5 gives {4, 7}. Offset 3 gives {0, 3}, because the scan to the left
    // tests the byte before the offset and so still finds "foo".
    at = std::min(at, value.size());
    std::size_t from = at;
    std::size_t to = at;
    while (from > 0 && utf8::is_word_byte(value[from - 1]))
        --from;
    while (to < value.size() && utf8::is_word_byte(value[to]))
        ++to;
    return {utf8::floor_boundary(value, from), utf8::floor_boundary(value, to)};
}

// One object serves as the state kept in the tree and as the focus and text edit target that
// operate hands out. The selection lies between anchor, which stays put, and cursor, which moves
// and may be on either side of it; equal offsets mean no selection.
struct TextInputState final : WidgetState, FocusTarget, TextEditTarget {
    bool focused = false;
    bool dragging = false;
    std::size_t cursor = 0; // byte offsets into the value
    std::size_t anchor = 0;
    // The length of the value, kept here because the focus and edit overrides below cannot reach
    // the value itself. layout, operate and each edit refresh it.
    std::size_t value_size = 0;
    // Text the input method is still composing. It is drawn at the cursor but joins the value only
    // when a Commit arrives.
    std::optional<input_method::Preedit> preedit;
    std::optional<Paragraph> paragraph;
    // The placeholder shortened with "…" while the field is too narrow for it.
    std::optional<Paragraph> short_placeholder;
    // The placeholder and width that short_placeholder was made for. The initial width of -1
    // matches no real one, since layout keeps the visible width at zero or more.
    std::string short_for;
    double short_width = -1;
    std::string shown; // the value as drawn (bullets when secure)
    double scroll_x = 0.0;
    // The last press, for telling a double click.
    std::optional<Clock::time_point> last_press;
    std::size_t last_press_at = 0;

    bool has_selection() const { return cursor != anchor; }
    std::size_t from() const { return std::min(cursor, anchor); }
    std::size_t to() const { return std::max(cursor, anchor); }
    // With extend the anchor stays, so the selection grows or shrinks towards the new cursor;
    // without it both ends meet at the offset and the selection is gone.
    void place(std::size_t at, bool extend) {
        cursor = at;
        if (!extend)
            anchor = at;
    }

    bool is_focused() const override { return focused; }
    void focus() override {
        focused = true;
        cursor = anchor = value_size;
    }
    void unfocus() override {
        focused = false;
        dragging = false;
        preedit.reset();
    }
    void select_all() override {
        anchor = 0;
        cursor = value_size;
    }
    void move_cursor_to_end() override { cursor = anchor = value_size; }
    void move_cursor_to_front() override { cursor = anchor = 0; }
};

// Offsets in the value map to offsets in the drawn text: bullets replace characters when the
// field is secure, and the composition sits at the cursor.
std::size_t shown_offset(const TextInputData& data, const TextInputState& state, std::size_t offset) {
    // Only offsets beyond the cursor move past the composition. With "abc", the cursor at 1 and
    // two composed bytes, offset 1 stays 1 and offset 2 becomes 4, so the cursor's own offset
    // names the start of the composition.
    std::size_t shown =
        data.secure ? utf8::count_characters(std::string_view(data.value).substr(0, offset)) * secure_glyph.size()
                    : offset;
    if (state.preedit && offset > state.cursor)
        shown += state.preedit->text.size();
    return shown;
}

std::size_t value_offset(const TextInputData& data, std::size_t shown) {
    if (!data.secure)
        return std::min(shown, data.value.size());
    // Drawn offset 6 covers two bullets, so two steps through "aé" end at byte 3. An offset inside
    // a bullet rounds down to that bullet's start, and the size check ends the walk when the value
    // has fewer characters.
    std::size_t characters = shown / secure_glyph.size();
    std::size_t at = 0;
    while (characters-- > 0 && at < data.value.size())
        at = utf8::next(data.value, at);
    return at;
}

} // namespace

// Hover alone keeps the plain look: both focused statuses share one border colour, and only a
// disabled field gets a different background.
TextInputStyle default_text_input_style(TextInputStatus status) {
    TextInputStyle style;
    if (status == TextInputStatus::Focused || status == TextInputStatus::FocusedHovered)
        style.border.color = Color::rgb8(60, 110, 220);
    if (status == TextInputStatus::Disabled)
        style.background = Color::rgb8(235, 235, 235);
    return style;
}

// Has to name the type that make_state creates, because the other methods read the state back as
// TextInputState.
std::type_index TextInputWidget::tag() const {
    return typeid(TextInputState);
}
std::shared_ptr<WidgetState> TextInputWidget::make_state() const {
    return std::make_shared<TextInputState>();
}

QRectF TextInputWidget::text_area(const Node& node) const {
    const auto& p = data_.padding;
    // adjusted adds to each edge, so right and bottom need negative values: bounds of 100 by 30
    // with a padding of 5 leave an area of 90 by 20 at (5, 5).
    return node.bounds.adjusted(p.left, p.top, -p.right, -p.bottom);
}

Node TextInputWidget::layout(Tree& tree, const Limits& limits) const {
    auto& state = tree.state_as<TextInputState>();
    state.value_size = data_.value.size();
    // The value may have changed since the last layout, so both ends are pulled back inside it and
    // onto the start of a character. With the cursor at 5 and a value that is now "abc", the
    // cursor moves to 3.
    state.cursor = utf8::floor_boundary(data_.value, std::min(state.cursor, data_.value.size()));
    state.anchor = utf8::floor_boundary(data_.value, std::min(state.anchor, data_.value.size()));

    std::string shown;
    if (data_.secure) {
        for (std::size_t i = 0, n = utf8::count_characters(data_.value); i < n; ++i)
            shown += secure_glyph;
    } else {
        shown = data_.value;
    }
    std::vector<Span> spans;
    if (state.preedit && !state.preedit->text.empty()) {
        // The cursor's own offset does not count the composition, so it is a valid cut point in
        // shown, which holds the value alone. In a secure field it falls between two bullets.
        const std::size_t at = shown_offset(data_, state, state.cursor);
        spans.emplace_back(shown.substr(0, at));
        Span composing(state.preedit->text);
        composing.underline = true;
        spans.push_back(std::move(composing));
        spans.emplace_back(shown.substr(at));
    } else if (shown.empty()) {
        spans.emplace_back(data_.placeholder);
    } else {
        spans.emplace_back(shown);
    }
    TextParams params;
    params.size = data_.size;
    params.line_height = data_.line_height;
    params.font = data_.font;
    params.wrapping = Wrapping::None;
    // The paragraph is built again only when its spans or parameters differ, so a layout after a
    // mere cursor move reuses it.
    if (!state.paragraph || state.paragraph->spans() != spans || !(state.paragraph->params() == params))
        state.paragraph.emplace(spans, params);
    // Stays empty while the paragraph holds the placeholder; draw and hit testing rely on this to
    // tell a placeholder from a value.
    state.shown = std::move(shown);

    const double line = data_.line_height.to_pixels(data_.size);
    const QSizeF content(state.paragraph->min_bounds().width() + data_.padding.horizontal(),
                         line + data_.padding.vertical());
    const QSizeF size = limits.resolve(data_.width, Length::shrink(), content);

    // Keep the caret inside the visible part of the field.
    const double visible = std::max(0.0, size.width() - data_.padding.horizontal());
    const double caret = state.paragraph->caret_bounds(shown_offset(data_, state, state.cursor)).x();
    // One pixel is kept for the caret itself: with 100 visible and the caret at 130, the scroll
    // becomes 31, which draws the caret at 99.
    if (caret - state.scroll_x > visible - 1)
        state.scroll_x = caret - visible + 1;
    if (caret < state.scroll_x)
        state.scroll_x = caret;
    // Once text has been deleted, an old scroll could leave a gap at the right, so the scroll is
    // held to what the text needs plus the caret's pixel. The inner max keeps the upper bound from
    // dropping below the lower one, which std::clamp does not permit.
    state.scroll_x =
        std::clamp(state.scroll_x, 0.0, std::max(0.0, state.paragraph->min_bounds().width() - visible + 1));
    // A placeholder cannot scroll: one wider than the field ends in "…".
    const bool placeholder_shown = state.shown.empty() && !(state.preedit && !state.preedit->text.empty());
    // The paragraph keeps the full placeholder as the width to measure, and up to half a pixel of
    // overflow is let through. The shortened line is made again only when the text, width or
    // parameters change, and is dropped once the full one fits or there is a value or composition
    // to show.
    if (placeholder_shown && state.paragraph->min_bounds().width() > visible + 0.5) {
        if (!state.short_placeholder || state.short_for != data_.placeholder || state.short_width != visible ||
            !(state.short_placeholder->params() == params)) {
            state.short_placeholder = elision::shortened_line(spans, data_.placeholder, params, visible);
            state.short_for = data_.placeholder;
            state.short_width = visible;
        }
    } else {
        state.short_placeholder.reset();
    }
    return Node::leaf(size);
}

void TextInputWidget::draw(const Tree& tree, DrawContext& context, const Node& node) const {
    const auto& state = tree.state_as<TextInputState>();
    if (!state.paragraph)
        return;
    const bool hovered = context.cursor.is_over(node.bounds);
    TextInputStatus status = TextInputStatus::Active;
    // Tested first, so a field without on_input looks disabled even if it is still marked as
    // focused.
    if (!data_.on_input)
        status = TextInputStatus::Disabled;
    else if (state.focused)
        status = hovered ? TextInputStatus::FocusedHovered : TextInputStatus::Focused;
    else if (hovered)
        status = TextInputStatus::Hovered;
    const TextInputStyle style = data_.style(status);
    QPainter& painter = context.painter;
    draw_box(painter, node.bounds, style.background, style.border, {});

    const QRectF area = text_area(node);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // Turns paragraph coordinates into painter coordinates: the scroll shifts the text left, and
    // the text is centred vertically in the area. The selection, underline and caret below use the
    // same origin, so they stay aligned with the glyphs.
    const QPointF origin(area.left() - state.scroll_x,
                         area.top() + (area.height() - state.paragraph->min_bounds().height()) / 2.0);
    // True when the paragraph holds the placeholder. Value offsets mean nothing in that text, so
    // no selection is painted and the caret goes to offset 0.
    const bool empty = state.shown.empty() && !(state.preedit && !state.preedit->text.empty());
    if (state.focused && state.has_selection() && !empty) {
        // Painted before the text so that the glyphs lie on top of the highlight.
        for (const QRectF& r : state.paragraph->range_bounds(shown_offset(data_, state, state.from()),
                                                             shown_offset(data_, state, state.to())))
            painter.fillRect(r.translated(origin), style.selection.to_qcolor());
    }
    if (empty && state.short_placeholder)
        state.short_placeholder->draw(painter, origin, style.placeholder);
    else
        state.paragraph->draw(painter, origin, empty ? style.placeholder : style.value);
    if (state.preedit && !state.preedit->text.empty()) {
        const std::size_t at = shown_offset(data_, state, state.cursor);
        // A line one pixel high that starts two above the bottom of the range: for a bottom of 20
        // it fills 18 to 19.
        for (const QRectF& r : state.paragraph->range_bounds(at, at + state.preedit->text.size()))
            painter.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 1).translated(origin),
                             style.value.to_qcolor());
    }
    if (state.focused && !state.has_selection()) {
        std::size_t caret_at = shown_offset(data_, state, state.cursor);
        // shown_offset gives the start of the composition for the cursor, so the composed length
        // is added to put the caret behind the text being typed.
        if (state.preedit)
            caret_at += state.preedit->text.size();
        const QRectF caret = state.paragraph->caret_bounds(empty ? 0 : caret_at).translated(origin);
        painter.fillRect(QRectF(caret.left(), caret.top(), 1, caret.height()), style.value.to_qcolor());
    }
    painter.restore();
}

// Callers set the cursor and value_size for the new string before they come here. A paste without
// an on_paste handler goes out as ordinary input. on_input is called unchecked, which holds
// because on_event turns keys and commits away when it is not set.
void TextInputWidget::edit(Tree& tree, std::string value, Shell& shell, bool pasted) const {
    (void)tree;
    if (pasted && data_.on_paste) {
        shell.publish(data_.on_paste(std::move(value)));
    } else {
        shell.publish(data_.on_input(std::move(value)));
    }
    shell.request_redraw();
}

EventStatus TextInputWidget::on_key(Tree& tree, const keyboard::KeyPressed& key, Shell& shell) const {
    auto& state = tree.state_as<TextInputState>();
    const std::string& value = data_.value;
    const bool shift = key.modifiers.shift;
    const bool word = key.modifiers.control;
    // Replacing bytes 1 to 3 of "hello" with "X" gives "hXlo" and a caret at 2. The caret is
    // measured before the tail is added, so it lands right behind the insertion. With no
    // selection, from and to are equal and this is a plain insert.
    auto replace_selection = [&](std::string_view insert, bool pasted = false) {
        std::string edited = value.substr(0, state.from());
        edited += insert;
        const std::size_t caret = edited.size();
        edited += value.substr(state.to());
        state.place(caret, false);
        state.value_size = edited.size();
        edit(tree, std::move(edited), shell, pasted);
    };
    auto erase = [&](std::size_t from, std::size_t to) {
        // An empty range publishes nothing, so Backspace at the start of the value and Delete at
        // its end send no message.
        if (from >= to)
            return;
        std::string edited = value.substr(0, from) + value.substr(to);
        state.place(from, false);
        state.value_size = edited.size();
        edit(tree, std::move(edited), shell);
    };

    if (key.modifiers.command() && !key.modifiers.alt) {
        if (const auto* c = key.key.as_character(); c && c->size() == 1) {
            // Setting bit 0x20 turns an ASCII capital into its small letter, 'A' 0x41 into 'a'
            // 0x61, so the chords also work with Shift or Caps Lock.
            switch ((*c)[0] | 0x20) {
            case 'a':
                state.select_all();
                shell.request_redraw();
                return EventStatus::Captured;
            case 'c':
                // A secure field puts nothing on the clipboard, and cut below also leaves its
                // value unchanged. The chord is captured all the same, so it does not travel
                // further.
                if (!data_.secure && state.has_selection())
                    shell.clipboard().write(value.substr(state.from(), state.to() - state.from()));
                return EventStatus::Captured;
            case 'x':
                if (!data_.secure && state.has_selection()) {
                    shell.clipboard().write(value.substr(state.from(), state.to() - state.from()));
                    replace_selection("");
                }
                return EventStatus::Captured;
            case 'v':
                if (auto pasted = shell.clipboard().read()) {
                    // One line only: line breaks in pasted text become spaces.
                    std::replace(pasted->begin(), pasted->end(), '\n', ' ');
                    // With the line feed already a space, dropping the carriage return makes
                    // "a\r\nb" into "a b" with one space instead of two.
                    std::erase(*pasted, '\r');
                    replace_selection(*pasted, true);
                }
                return EventStatus::Captured;
            default:
                break;
            }
        }
    }

    if (const auto* named = std::get_if<NamedKey>(&key.key.value)) {
        switch (*named) {
        case NamedKey::Enter:
            if (data_.on_submit)
                shell.publish(*data_.on_submit);
            return EventStatus::Captured;
        case NamedKey::Backspace:
            // A selection takes precedence over the step, so Ctrl makes no difference while one
            // exists.
            if (state.has_selection()) {
                replace_selection("");
            } else {
                erase(word ? utf8::previous_word(value, state.cursor) : utf8::previous(value, state.cursor),
                      state.cursor);
            }
            return EventStatus::Captured;
        case NamedKey::Delete:
            if (state.has_selection()) {
                replace_selection("");
            } else {
                erase(state.cursor, word ? utf8::next_word(value, state.cursor) : utf8::next(value, state.cursor));
            }
            return EventStatus::Captured;
        case NamedKey::ArrowLeft:
            // Without Shift, an arrow first collapses the selection to the edge on its own side
            // and takes no step; with Shift, the cursor moves on and the anchor stays.
            if (state.has_selection() && !shift) {
                state.place(state.from(), false);
            } else {
                state.place(word ? utf8::previous_word(value, state.cursor) : utf8::previous(value, state.cursor),
                            shift);
            }
            shell.request_redraw();
            return EventStatus::Captured;
        case NamedKey::ArrowRight:
            if (state.has_selection() && !shift) {
                state.place(state.to(), false);
            } else {
                state.place(word ? utf8::next_word(value, state.cursor) : utf8::next(value, state.cursor), shift);
            }
            shell.request_redraw();
            return EventStatus::Captured;
        case NamedKey::Home:
            state.place(0, shift);
            shell.request_redraw();
            return EventStatus::Captured;
        case NamedKey::End:
            state.place(value.size(), shift);
            shell.request_redraw();
            return EventStatus::Captured;
        case NamedKey::Escape:
            // The field lets go of the keyboard, and Escape goes on to whoever showed the field, which
            // usually closes it: one press, not two, leaves a rename or a dialog.
            state.unfocus();
            shell.request_redraw();
            return EventStatus::Ignored;
        default:
            break;
        }
    }

    // Typed text; chords with Ctrl or Meta type nothing.
    if (!key.text.empty() && !key.modifiers.control && !key.modifiers.meta &&
        static_cast<unsigned char>(key.text[0]) >= 0x20 && key.text[0] != 0x7F) {
        // Keys whose text starts with a control character, such as 0x08 or 0x7F, never get here.
        // What does arrive takes the place of the selection.
        replace_selection(key.text);
        return EventStatus::Captured;
    }
    return EventStatus::Ignored;
}

EventStatus TextInputWidget::on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                      Shell& shell) const {
    auto& state = tree.state_as<TextInputState>();
    const bool enabled = static_cast<bool>(data_.on_input);
    // Maps a pointer position to a byte offset in the value. Adding the scroll undoes the shift
    // made in draw, and the fixed middle height lets a drag that strays above or below the field
    // still follow the text. A shown placeholder gives 0, since its offsets are not the value's.
    auto hit = [&](QPointF point) {
        const QRectF area = text_area(node);
        const QPointF local(point.x() - area.left() + state.scroll_x, area.height() / 2.0);
        if (!state.paragraph || state.shown.empty())
            return std::size_t{0};
        return value_offset(data_, state.paragraph->hit_test(local).value_or(0));
    };

    if (const auto* press = event_as<mouse::ButtonPressed>(event)) {
        if (press->button != MouseButton::Left)
            return EventStatus::Ignored;
        if (cursor.is_over(node.bounds) && enabled) {
            state.focused = true;
            const std::size_t at = hit(*cursor.position);
            const auto now = shell.now();
            // The platform's own double click flag or a short enough gap will do, but either needs
            // a remembered press, and the word is selected only if both presses hit the same
            // offset.
            const bool soon =
                state.last_press && (press->double_click || now - *state.last_press <= double_click_interval);
            if (soon && at == state.last_press_at && !data_.secure) {
                // A double click selects the word under the pointer.
                const auto [from, to] = word_around(data_.value, at);
                // The first call puts both ends at the start of the word and the second moves only
                // the cursor, leaving the word selected with the cursor at its end.
                state.place(from, false);
                state.place(to, true);
                // Forgetting the press makes a third quick click an ordinary one that places the
                // cursor. Ending the drag keeps small movements before the release from changing
                // the selected word.
                state.last_press.reset();
                state.dragging = false;
            } else {
                state.last_press = now;
                state.last_press_at = at;
                state.dragging = true;
                state.place(at, false);
            }
            shell.request_redraw();
            return EventStatus::Captured;
        }
        // A left press elsewhere, or on a field that is disabled, takes the focus away. It is
        // reported as ignored so that whatever lies under the pointer can still use it.
        if (state.focused) {
            state.unfocus();
            shell.request_redraw();
        }
        return EventStatus::Ignored;
    }
    if (event_as<mouse::ButtonReleased>(event)) {
        state.dragging = false;
        return EventStatus::Ignored;
    }
    if (const auto* moved = event_as<mouse::CursorMoved>(event)) {
        if (state.dragging) {
            // The anchor stays where the press put it, so the selection follows the pointer in
            // both directions.
            state.place(hit(moved->position), true);
            shell.request_redraw();
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }
    // Mouse events are dealt with above because they can give or end focus; everything below needs
    // a focused field that accepts input.
    if (!state.focused || !enabled)
        return EventStatus::Ignored;

    if (const auto* key = event_as<keyboard::KeyPressed>(event))
        return on_key(tree, *key, shell);
    if (const auto* preedit = event_as<input_method::Preedit>(event)) {
        state.preedit = *preedit;
        shell.request_redraw();
        return EventStatus::Captured;
    }
    if (const auto* commit = event_as<input_method::Commit>(event)) {
        // The composition ends before the text goes in; otherwise it would be drawn alongside the
        // committed copy. An empty commit changes nothing in the value.
        state.preedit.reset();
        if (commit->text.empty())
            return EventStatus::Ignored;
        // The same splice as replace_selection in on_key: committed text replaces the selection
        // and the caret ends up behind it.
        std::string edited = data_.value.substr(0, state.from()) + commit->text;
        const std::size_t caret = edited.size();
        edited += data_.value.substr(state.to());
        state.place(caret, false);
        state.value_size = edited.size();
        edit(tree, std::move(edited), shell);
        return EventStatus::Captured;
    }
    if (event_as<input_method::Opened>(event) || event_as<input_method::Closed>(event)) {
        state.preedit.reset();
        shell.request_redraw();
        return EventStatus::Ignored;
    }
    // Reports the caret on redraw, with padding and scroll applied, so the input method can follow
    // it as it moves. The offset is that of the cursor, which during a composition is where the
    // composed text begins.
    if (event_as<window::RedrawRequested>(event) && state.paragraph) {
        const QRectF area = text_area(node);
        const QRectF caret = state.paragraph->caret_bounds(shown_offset(data_, state, state.cursor));
        InputMethodRequest request;
        request.cursor = QRectF(area.left() + caret.left() - state.scroll_x, area.top(), 1, area.height());
        request.purpose = data_.secure ? InputPurpose::Secure : InputPurpose::Normal;
        // The field shows its composition inline, so the toolkit need not draw it at the caret.
        request.text_size = data_.size;
        shell.request_input_method(std::move(request));
    }
    return EventStatus::Ignored;
}

CursorShape TextInputWidget::mouse_interaction(const Tree&, const Node& node, const Cursor& cursor) const {
    if (!cursor.is_over(node.bounds))
        return CursorShape::None;
    return data_.on_input ? CursorShape::Text : CursorShape::NotAllowed;
}

void TextInputWidget::operate(Tree& tree, const Node& node, Operation& operation) const {
    auto& state = tree.state_as<TextInputState>();
    // Refreshed before the state is handed out, because the operation may focus the field, select
    // all or move to the end, and those calls place the cursor by this length.
    state.value_size = data_.value.size();
    operation.focusable(data_.id, node.bounds, state);
    operation.text_input(data_.id, node.bounds, state);
    // What the field shows, for readers of the screen's texts; a password field shows none.
    if (!data_.secure && !data_.value.empty())
        operation.text(std::nullopt, text_area(node), data_.value);
}

} // namespace gui
