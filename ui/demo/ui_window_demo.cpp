// A real window with the shared widgets that the X11 test drives with xdotool: a menu bar with its
// dropdown, a pick list and a Markdown page. It prints what happens on standard output, one line each, and
// again as "said <line>" on standard error, where the window's frame lines go (TAMLORE_REPORT_FRAMES): a
// frame written after it shows what that event changed. Each button press and each Ctrl+C is told too, once
// the widgets have had it ("clicked", "copy-pressed").

#include <ui/markdown/render.hpp>
#include <core/theme/measure_cell.hpp>
#include <ui/menu_view.hpp>
#include <ui/pick_list.hpp>
#include <cstdio>
#include <fmt/format.h>
#include <gui/gui.hpp>
#include <string>
#include <variant>

namespace {

using namespace ui;

// The index counts the menus returned by menus(): 0 is File, 1 is View.
struct OpenMenu {
    std::optional<std::size_t> menu;
};
struct HoverTitle {
    std::size_t menu;
};
// Carries no menu index; update applies it to whichever menu State::bar says is open.
struct HoverItem {
    std::size_t entry;
};
struct KeyDown {
    gui::Key key;
};
// A signed change of the text size, added to State::text_size.
struct Resize {
    int step;
};
struct Picked {
    std::string standard;
};
// The bounds of one container, where what is the id it was looked up by.
struct Measured {
    std::string what;
    QRectF bounds;
};
struct Clicked {};
struct CopyPressed {};
struct Quit {};
using Message =
    std::variant<OpenMenu, HoverTitle, HoverItem, KeyDown, Resize, Picked, Measured, Clicked, CopyPressed, Quit>;
using Element = gui::Element<Message>;

constexpr std::string_view page_text = "The quick brown fox jumps over the lazy dog.\n"
                                       "\n"
                                       "## Keys\n"
                                       "\n"
                                       "- F10 opens the menu bar\n";

struct State {
    menu::MenuBarState bar;
    std::optional<std::string> standard = std::string("PAL");
    // Only the Markdown page uses this size; the menus and the pick list stay at scale 1.
    float text_size = 16;
    // A starting value only: main replaces it with the measured width before the window opens.
    float cell_width = 9;
};

// Standard error is written and flushed first, so once a reader sees the line on standard output
// its "said" mark is already among the frame lines. Without the flushes, lines sent to a pipe
// would wait in the buffer.
void say(const std::string& line) {
    std::fprintf(stderr, "said %s\n", line.c_str());
    std::fflush(stderr);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Built afresh by both view and update. Both must see the same order, since the bar state holds
// positions and not the items themselves.
std::vector<menu::Menu<Message>> menus() {
    using Item = menu::Item<Message>;
    // The shortcut text is what the menu shows; the key press itself is caught by the subscription
    // in main.
    return {
        menu::Menu<Message>{"File", {Item{"Quit", std::string("Ctrl+Q"), Quit{}, true}}, {}},
        menu::Menu<Message>{
            "View",
            {Item{"Larger Text", {}, Resize{+2}, true}, menu::Separator{}, Item{"Smaller Text", {}, Resize{-2}, true}},
            {}},
    };
}

gui::Task<Message> update(State& state, Message message) {
    if (auto* o = std::get_if<OpenMenu>(&message)) {
        menu::on_open(state.bar, o->menu);
    } else if (auto* t = std::get_if<HoverTitle>(&message)) {
        menu::on_hover_title(state.bar, t->menu);
    } else if (auto* i = std::get_if<HoverItem>(&message)) {
        menu::on_hover_item(state.bar, i->entry);
    } else if (auto* key = std::get_if<KeyDown>(&message)) {
        // F10 is special only while the bar is closed. With a menu open it goes to handle_key like
        // other keys, which may move within the menu or give back the message of a chosen item.
        if (std::holds_alternative<menu::bar_state::Closed>(state.bar) && key->key.is_named(gui::NamedKey::F10)) {
            menu::on_f10_closed(state.bar, true);
        } else if (auto chosen = menu::handle_key(state.bar, menus(), key->key)) {
            // A chosen item takes the same path as a click on it. The menus hold only Quit and
            // Resize, never KeyDown, so this goes one level deep.
            return update(state, std::move(*chosen));
        }
    } else if (auto* resize = std::get_if<Resize>(&message)) {
        // Resize comes from an item of the View menu, so the menu is closed here along with the
        // change. One Larger Text takes the size from 16 to 18.
        state.bar = menu::bar_state::Closed{};
        state.text_size += static_cast<float>(resize->step);
        say(fmt::format("text-size:{}", state.text_size));
    } else if (auto* picked = std::get_if<Picked>(&message)) {
        // The pick list draws its value from the state, so without this the choice would be
        // reported but not shown.
        state.standard = picked->standard;
        say("picked:" + picked->standard);
    } else if (auto* measured = std::get_if<Measured>(&message)) {
        const QRectF& b = measured->bounds;
        say(fmt::format("bounds:{} {} {} {} {}", measured->what, b.x(), b.y(), b.width(), b.height()));
        if (measured->what == "page") {
            // The page's running text is Hack at the text size: one advance per character.
            gui::TextParams params;
            params.size = state.text_size;
            params.wrapping = gui::Wrapping::None;
            // Wrapping is off so that the ten letters stay on one line and the width divided by
            // ten is one advance: a width of 96 would give 9.6. Measured messages come only from
            // the tasks main starts with, so a later Resize does not report a new advance.
            const gui::Paragraph ten({gui::Span("MMMMMMMMMM")}, params);
            say(fmt::format("advance:{}", ten.min_bounds().width() / 10));
        }
    } else if (std::holds_alternative<Clicked>(message)) {
        say("clicked");
    } else if (std::holds_alternative<CopyPressed>(message)) {
        say("copy-pressed");
    } else if (std::holds_alternative<Quit>(message)) {
        say("quit");
        // The task has to be returned: falling through to the empty one below would leave the
        // window open.
        return gui::exit();
    }
    return {};
}

// Builds the whole window from the state on each call and changes nothing; the callbacks only wrap
// an index or a value in a Message for update.
Element view(const State& state) {
    const auto theme = core::theme::Theme::neon_retro();
    const auto all = menus();
    std::function<Message(std::optional<std::size_t>)> open = [](std::optional<std::size_t> m) {
        return Message(OpenMenu{m});
    };
    std::function<Message(std::size_t)> hover_title = [](std::size_t m) { return Message(HoverTitle{m}); };
    std::function<Message(std::size_t)> hover_item = [](std::size_t k) { return Message(HoverItem{k}); };

    // The ids "standard" and "page" must match the names main passes to measure, or the bounds are
    // not found.
    Element standard =
        gui::container(dropdown<Message>(theme, std::vector<std::string>{"PAL", "NTSC"}, state.standard, 1.0f,
                                         [](std::string v) { return Message(Picked{std::move(v)}); }))
            .id(gui::Id("standard"));
    Element page =
        gui::container(ui::markdown::render<Message>(page_text, theme, gui::Font{}, std::nullopt, state.text_size))
            .width(gui::Length::fill())
            .id(gui::Id("page"));
    Element body =
        gui::container(Element(gui::column<Message>({standard, page}).spacing(16).width(gui::Length::fill())))
            .padding(20)
            .width(gui::Length::fill())
            .height(gui::Length::fill());
    Element base =
        gui::container(Element(gui::column<Message>(
                           {menu::bar<Message>(all, state.bar, theme, std::nullopt, 1.0f, open, hover_title), body})))
            .width(gui::Length::fill())
            .height(gui::Length::fill())
            .style(gui::ContainerStyle{.text_color = ui::to_gui(theme.fg), .background = ui::to_gui(theme.bg)});
    // The open menu's panel is a second layer over the base, so opening it covers the page without
    // moving it. With no panel to show, the stack holds the base alone.
    auto layers = gui::stack<Message>({base}).width(gui::Length::fill()).height(gui::Length::fill());
    // The demo's window keeps the size it opens at.
    if (auto panel =
            menu::dropdown<Message>(all, state.bar, theme, state.cell_width, 15.0f, 1.0f, 400.0, open, hover_item))
        layers.push(*panel);
    return layers;
}

} // namespace

int main() {
    State state;
    // The size 15 must be the one view passes to menu::dropdown beside this width, since the two
    // together describe the measurement.
    state.cell_width = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), 15.0f).first;
    gui::Application<State, Message> app;
    app.update = update;
    app.view = view;
    app.subscription = [](const State&) {
        return gui::Subscription<Message>::batch({
            gui::on_key_press([](const gui::keyboard::KeyPressed& key) -> std::optional<Message> {
                // Tested before the general case, so Ctrl+Q quits even with a menu open and never
                // reaches handle_key.
                if (key.modifiers.control && key.key == gui::Key::character("q"))
                    return Quit{};
                return KeyDown{key.key};
            }),
            // Whether or not a widget took it: the widgets have already acted on the event.
            gui::listen([](const gui::Event& event, gui::EventStatus) -> std::optional<Message> {
                // Any mouse button counts, not just the left one.
                if (gui::event_as<gui::mouse::ButtonPressed>(event) != nullptr)
                    return Clicked{};
                // Null for events other than a key press, hence the check before it is used.
                const auto* key = gui::event_as<gui::keyboard::KeyPressed>(event);
                if (key != nullptr && key->modifiers.control && key->key == gui::Key::character("c"))
                    return CopyPressed{};
                return std::nullopt;
            }),
        });
    };
    gui::WindowSettings settings;
    settings.title = "Corvana widgets window test";
    // The height must stay equal to the 400.0 that view gives to menu::dropdown.
    settings.size = QSize(600, 400);
    // The name serves twice, as the id to look up and as the label in the message. The callback
    // keeps its own copy because it runs after this call has returned.
    auto measure = [](std::string what) {
        return gui::bounds(gui::Id(what), [what](QRectF r) { return Message(Measured{what, r}); });
    };
    return gui::run(settings, state, app, gui::Task<Message>::batch({measure("standard"), measure("page")}));
}
