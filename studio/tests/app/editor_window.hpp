#pragma once

// The studio over a project with one source open, driven headless through its own update, view and
// subscription as the window drives it: keys and pointer events go in, and what is drawn is read back.

#include "app/app_fixture.hpp"
#include "app/menu_keys.hpp"
#include "project/child_process.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

#include <editor/render/geometry.hpp>

#include <gui/headless.hpp>

#include <chrono>
#include <thread>

namespace studio::app::testing {

// The headless runner owns its state; this one points at the fixture's studio.
struct WindowOf {
    StudioApp* app = nullptr;
};

inline gui::Application<WindowOf, Message> window_of_application() {
    return {[](WindowOf& w, Message m) { return update(*w.app, std::move(m)); },
            [](const WindowOf& w) { return view(*w.app); }, [](const WindowOf& w) { return subscription(*w.app); }};
}

using DrawnTexts = std::vector<std::pair<QRectF, std::string>>;

// The texts the last layout placed (text fields give their value), with where each lies.
inline DrawnTexts drawn_texts(gui::HeadlessDriver& driver) {
    struct Finder : gui::Operation {
        DrawnTexts texts;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            texts.emplace_back(bounds, t);
        }
    };
    auto finder = std::make_shared<Finder>();
    driver.runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}

// Public, so that the lambdas of a table of cases reach it as the test does.
class EditorWindowFixture : public StudioFixture {
  public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(make_demo_project()); }

    // Opens the project with `source` as main.asm and shows the window at 1024 × 768.
    void open_window(std::string_view source, std::vector<std::pair<std::string, std::string>> others = {}) {
        project::testing::write_file(root_ / "main.asm", std::string(source));
        for (const auto& [name, text] : others)
            project::testing::write_file(root_ / name, text);
        start(root_.string());
        settle();
        ASSERT_TRUE(app_->editor.has_open_document());
        ASSERT_EQ(app_->editor.active_document().path, (root_ / "main.asm").string());
        ui_ = std::make_unique<gui::Headless<WindowOf, Message>>(WindowOf{app_.get()}, window_of_application(),
                                                                 QSize(1024, 768));
        send(msg::Event{gui::window::Resized{QSize(1024, 768)}});
        (*ui_)->render();
    }

    gui::HeadlessDriver& ui() { return ui_->driver(); }
    StudioApp& studio() { return *app_; }

    // A key as the window delivers it: to the focused widget first, then to the studio's subscription.
    void key(gui::Key key, gui::Modifiers held = {}, std::string text = {}) {
        ui().press_key(key, held, std::move(text));
        ui().render();
    }
    void named(gui::NamedKey k, gui::Modifiers held = {}) { key(gui::Key::named(k), held); }
    // A registry chord as the user presses it, in the control-chord form its label shows.
    void press_chord(std::string_view label) {
        const auto* shortcut = shortcuts::find_chord(label);
        ASSERT_NE(shortcut, nullptr) << label;
        const auto keys = ui::keys::chord_keys(shortcut->label_kind, shortcut->chord);
        const auto named_key = ui::keys::named_key(keys.key);
        key(named_key ? gui::Key::named(*named_key) : gui::Key::character(keys.key), keys.modifiers);
    }
    void chord(char letter, gui::Modifiers held) { key(gui::Key::character(std::string(1, letter)), held); }
    void type(std::string_view typed) {
        for (char c : typed) {
            gui::Modifiers held;
            held.shift = std::isupper(static_cast<unsigned char>(c)) != 0;
            ui().press_key(gui::Key::character(std::string(1, c)), held, std::string(1, c));
        }
        ui().render();
    }

    DrawnTexts texts() { return drawn_texts(ui()); }
    bool shows(std::string_view wanted) {
        for (const auto& [bounds, text] : texts())
            if (text == wanted)
                return true;
        return false;
    }
    std::optional<QRectF> where(std::string_view wanted) {
        for (const auto& [bounds, text] : texts())
            if (text == wanted)
                return bounds;
        return std::nullopt;
    }
    // Every text drawn, for a failure's message.
    std::string all_texts() {
        std::string out;
        for (const auto& [bounds, text] : texts())
            out += "[" + text + "] ";
        return out;
    }
    void click_text(std::string_view wanted) {
        const auto at = where(wanted);
        ASSERT_TRUE(at) << wanted << " is not drawn: " << all_texts();
        ui().click(at->center());
        ui().render();
    }

    // ⇧⌘D shows the Docs panel; a click into its search field, left of its Search button, and the text typed there.
    void search_docs(std::string_view query) {
        press_chord("⇧⌘D");
        ASSERT_EQ(app_->sidebar_panel, SidebarPanel::Docs);
        std::optional<QRectF> search;
        for (const auto& [bounds, text] : texts())
            if (text == "Search" && (!search || bounds.top() < search->top()))
                search = bounds;
        ASSERT_TRUE(search) << all_texts();
        ui().click(QPointF(search->left() - 40, search->center().y()));
        type(query);
    }

    // Turns the window's clock and the studio's tick until the check holds or twenty seconds pass.
    bool pump_until(const std::function<bool()>& check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!check()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ui().advance(std::chrono::milliseconds(33));
            // The window's event loop meanwhile, which a finished job or a helper's answer wakes.
            ui().wait_until(check, std::chrono::milliseconds(10));
        }
        ui().render();
        return true;
    }

    std::string text_of_editor() const {
        const auto* text = app_->editor.active_document().text();
        return text ? text->buffer().text().to_string() : std::string();
    }
    std::size_t caret_line() const {
        const auto& buffer = app_->editor.active_document().text()->buffer();
        return buffer.position_at(app_->editor.active_pane().caret())->line.value;
    }

    static gui::Modifiers ctrl(bool shift = false, bool alt = false) {
        gui::Modifiers held;
        held.control = true;
        held.shift = shift;
        held.alt = alt;
        return held;
    }
    // Modifiers as the window reports them before a click.
    void hold(gui::Modifiers held) {
        ui().send(gui::Event(gui::keyboard::Event(gui::keyboard::ModifiersChanged{held})));
    }

    // The centre of the text cell at (line, column) of the focused pane scrolled to its top, in the window.
    QPointF cell_centre(std::size_t line, std::size_t column) {
        const auto region = app_->layout().editor();
        const QPointF probe(region.x + 300, region.y + 200);
        ui().move_to(probe);
        EXPECT_TRUE(app_->editor.drag);
        if (!app_->editor.drag)
            return probe;
        const QPointF pane = probe - QPointF(app_->editor.drag->second.x, app_->editor.drag->second.y);
        const auto [w, h] = app_->editor.cell_size;
        const auto gutter = static_cast<float>(editor::render::gutter_cells(app_->editor, app_->editor.active_pane()));
        return pane + QPointF(editor::render::kPanePadding + w * (gutter + static_cast<float>(column) + 0.5f),
                              editor::render::kPanePadding + h * (static_cast<float>(line) + 0.5f));
    }

    // The entry of the studio's menu bar, as it is offered now; none when the bar has no such entry.
    std::optional<ui::menu::Item<Message>> menu_item(std::string_view title, std::string_view label) {
        for (const auto& menu : menu_bar::studio_menus(*app_))
            if (menu.title == title)
                for (const auto& entry : menu.entries)
                    if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry); item && item->label == label)
                        return *item;
        return std::nullopt;
    }

    // Chooses an enabled entry of the menu bar with its keys, as a user does: F10, Right to the menu, Down to the
    // entry, Enter. False when the bar offers no such enabled entry.
    bool choose(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(*app_), title, label);
        if (keys.empty())
            return false;
        for (const auto& name : keys)
            named(name == "F10"     ? gui::NamedKey::F10
                  : name == "Right" ? gui::NamedKey::ArrowRight
                                    : gui::NamedKey::ArrowDown);
        named(gui::NamedKey::Enter);
        return true;
    }

    static gui::Modifiers alt() {
        gui::Modifiers held;
        held.alt = true;
        return held;
    }

    void TearDown() override { ui_.reset(); }

    std::unique_ptr<gui::Headless<WindowOf, Message>> ui_;
};

} // namespace studio::app::testing
