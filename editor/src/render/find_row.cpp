// The find and replace row: real text fields for the query and the replacement, so selection, the input
// method and pasting work as in any field, with the row's own keys left to the find bar.

#include <editor/render/find_row.hpp>
#include <editor/render/geometry.hpp>

#include <ui/color.hpp>
#include <ui/controls.hpp>
#include <ui/wrappers.hpp>

#include <cmath>
#include <iterator>

namespace editor::render {

namespace {

using app::Message;
namespace find_msg = app::find_msg;

Message find(app::FindMessage message) {
    return Message(app::msg::Find{std::move(message)});
}

// Enter, Tab and the Alt letters belong to the find bar (step, replace, the other field, the toggles): the field
// never sees them, so they reach the editor's keys. A press in the field tells which field takes the typing.
class FindFieldWidget final : public ui::PassThroughWidget {
  public:
    FindFieldWidget(gui::WidgetPtr field, std::any on_press)
        : PassThroughWidget(std::move(field)), on_press_(std::move(on_press)) {}

    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override {
        if (const auto* key = gui::event_as<gui::keyboard::KeyPressed>(event)) {
            const bool row_key = key->key.is_named(gui::NamedKey::Enter) || key->key.is_named(gui::NamedKey::Tab) ||
                                 (key->modifiers.alt && key->key.as_character());
            if (row_key)
                return gui::EventStatus::Ignored;
        }
        if (const auto* press = gui::event_as<gui::mouse::ButtonPressed>(event);
            press && press->button == gui::MouseButton::Left && cursor.is_over(node.bounds))
            shell.publish(on_press_);
        return content_->on_event(tree, event, node, cursor, shell);
    }

  private:
    std::any on_press_;
};

Element field(const app::EditorApp& editor, const char* id, const std::string& label, const std::string& value,
              bool replacement, float s) {
    const auto& t = editor.theme;
    const gui::Color fg = ui::to_gui(t.fg), surface = ui::to_gui(t.surface), accent = ui::to_gui(t.accent);
    Element input =
        gui::text_input<Message>("", value)
            .id(gui::Id(id))
            .on_input([replacement](std::string text) {
                return replacement ? find(find_msg::ReplacementEdited{std::move(text)})
                                   : find(find_msg::QueryEdited{std::move(text)});
            })
            .size(13 * s)
            .padding(gui::Padding::symmetric(2, 4))
            .width(gui::Length::fill())
            .style([=](gui::TextInputStatus status) { return ui::text_field(surface, accent, fg, status); });
    Element guarded = Element(std::make_shared<FindFieldWidget>(ui::ignore_application_command_text(input).widget(),
                                                                std::any(find(find_msg::FieldPressed{replacement}))));
    Element caption = gui::text(label).font(gui::Font{}).size(13 * s).color(ui::to_gui(t.muted));
    return gui::row<Message>({Element(gui::container<Message>(std::move(caption)).width(gui::Length::fixed(64 * s))),
                              std::move(guarded)})
        .spacing(8)
        .align_items(gui::Align::Center)
        .width(gui::Length::fill()); // shares the row's free width with the space, so the buttons stay in view
}

Element button(const std::string& label, core::theme::Color color, app::FindMessage message, float s) {
    return ui::accent_button<Message>(label, ui::to_gui(color), s).on_press(find(std::move(message)));
}

// The four option toggles' captions, and the width their row takes with every caption whole (Hack advances
// 0.602 em; each accent button adds its padding on both sides): the replace row starts its field there too.
struct FindToggle {
    const char* caption;
    int characters;
};
constexpr FindToggle find_toggles[] = {{"Aa", 2}, {"ab", 2}, {"⊂", 1}, {".*", 2}};

float find_toggles_width(float s) {
    float width = 8.0f * (std::size(find_toggles) - 1);
    for (const FindToggle& toggle : find_toggles)
        width += std::ceil(toggle.characters * 0.602f * 16 * s) + 2 * ui::round_padding(10 * s);
    return width;
}

} // namespace

Element find_bar_row(const app::EditorApp& editor) {
    const modes::FindBar& bar = *editor.find_bar;
    const float s = interface_scale(editor.font_size);
    const auto& t = editor.theme;
    const auto toggle = [&](const char* caption, bool on, int which) {
        return button(caption, on ? t.accent : t.muted, find_msg::ToggleOption{which}, s);
    };
    Element toggles = gui::row<Message>({toggle("Aa", bar.match_case, 0), toggle("ab", bar.whole_word, 1),
                                         toggle("⊂", bar.in_selection, 2), toggle(".*", bar.regex, 3)})
                          .spacing(8)
                          .align_items(gui::Align::Center)
                          .width(gui::Length::fixed(find_toggles_width(s)));
    auto first =
        gui::row<Message>(
            {std::move(toggles), field(editor, kFindQueryId, "Find:", bar.query, false, s),
             Element(gui::horizontal_space()),
             Element(gui::text(bar.status()).font(gui::Font{}).size(13 * s).color(ui::to_gui(t.accent_3))),
             button("‹", t.accent, find_msg::Step{false}, s), button("›", t.accent, find_msg::Step{true}, s),
             button("✕hl", t.accent_3, find_msg::ClearHighlights{}, s), button("✕", t.muted, find_msg::Close{}, s)})
            .spacing(8)
            .align_items(gui::Align::Center);
    auto rows = gui::column<Message>({Element(std::move(first).width(gui::Length::fill()))})
                    .spacing(4)
                    .padding(gui::Padding{4, 10, 4, 10})
                    .width(gui::Length::fill());
    if (bar.show_replace)
        rows.push(Element(
            gui::row<Message>(
                {Element(
                     gui::container<Message>(Element(gui::text(""))).width(gui::Length::fixed(find_toggles_width(s)))),
                 field(editor, kFindReplacementId, "Replace:", bar.replacement, true, s),
                 Element(gui::horizontal_space()), button("Replace", t.accent, find_msg::ReplaceCurrent{}, s),
                 button("All", t.accent, find_msg::ReplaceAll{}, s)})
                .spacing(8)
                .align_items(gui::Align::Center)
                .width(gui::Length::fill())));
    gui::ContainerStyle style;
    style.background = ui::to_gui(t.surface);
    return gui::container<Message>(Element(std::move(rows))).width(gui::Length::fill()).style(style);
}

} // namespace editor::render
