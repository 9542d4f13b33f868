#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/internal.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/wizard/view.hpp>
#include <studio/shortcuts/registry.hpp>
#include <studio/app/workbench/workbench.hpp>
#include <studio/app/workbench/workbench_view.hpp>

#include <file_manager/app/app.hpp>

#include <ui/keys/control_chords.hpp>

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>

#include <variant>

namespace studio::view::workbench {
namespace {

struct Sent {
    std::string what;
    std::size_t index = 0;
    bool operator==(const Sent&) const = default;
};
using Message = std::variant<Sent>;

struct Host {
    geometry::Workbench bench;
    geometry::Presence presence;
    std::vector<build::Diagnostic> diagnostics;
    build::BuildStatus build = build::BuildStatus::Failed;
    bool emulator_running = false;
    bool menu_open = false;
    bool confirmation_over_settings = false;
    std::vector<Message> seen;
};

// The two cards of the modal layer, in colours of their own: one standing for the Settings dialog at the top
// left, where the File menu's dropdown opens over it, and one standing for the confirmation in the middle.
gui::Element<Message> card(float width, float height, core::theme::Color colour, std::string text, bool centred) {
    gui::Element<Message> box = gui::container<Message>(gui::Element<Message>(gui::text(std::move(text)).size(14)))
                                    .width(gui::Length::fixed(width))
                                    .height(gui::Length::fixed(height))
                                    .style(gui::ContainerStyle{.background = ui::to_gui(colour)});
    auto place = gui::container<Message>(std::move(box)).width(gui::Length::fill()).height(gui::Length::fill());
    return centred ? place.center() : place.padding(gui::Padding{20, 0, 0, 0});
}

std::function<Message()> plain(std::string what) {
    return [what] { return Message(Sent{what}); };
}
std::function<Message(std::size_t)> indexed(std::string what) {
    return [what](std::size_t i) { return Message(Sent{what, i}); };
}

WorkbenchModel<Message> model_of(const Host& host) {
    const geometry::Layout layout = geometry::layout(host.bench, host.presence);
    WorkbenchModel<Message> model;
    model.scale = layout.scale;
    model.text_size = host.bench.text_size;
    model.title = title_text(host.presence.project_open ? std::optional<TitleParts>(TitleParts{"Game", "c64", "acme"})
                                                        : std::nullopt);
    model.menu.menus = {ui::menu::Menu<Message>{"File", {ui::menu::Item<Message>{"Quit", {}, Sent{"quit"}, true}}, {}}};
    if (host.menu_open)
        model.menu.state = ui::menu::bar_state::Open{0, std::nullopt};
    else
        model.menu.state = ui::menu::bar_state::Closed{};
    model.menu.open = [](std::optional<std::size_t> m) { return Message(Sent{"open", m.value_or(99)}); };
    model.menu.hover_title = indexed("hover-title");
    model.menu.hover_item = indexed("hover-item");
    model.menu.window_height = host.bench.window_height;
    if (layout.sidebar_shown) {
        model.sidebar = gui::container<Message>(gui::Element<Message>(gui::space()))
                            .width(gui::Length::fixed(host.bench.sidebar_width))
                            .height(gui::Length::fill());
    }
    model.divider_pressed = [](geometry::Divider d) { return Message(Sent{"divider", static_cast<std::size_t>(d)}); };
    if (layout.terminal_shown) {
        TerminalArea<Message> area{std::nullopt, Sent{"new"}, {}, {}, host.bench.tool_rows, host.bench.row_height};
        area.panel.scale = layout.scale;
        area.panel.open = host.bench.terminal_manager_visible;
        area.panel.row_height = host.bench.row_height;
        area.panel_messages = {plain("max"),
                               plain("new"),
                               plain("toggle"),
                               indexed("select"),
                               indexed("close"),
                               indexed("rename"),
                               [](std::string) { return Message(Sent{"input"}); },
                               plain("submit"),
                               plain("cancel")};
        model.terminal = std::move(area);
    }
    if (layout.dock_shown) {
        dock::DockModel<Message> dock;
        dock.expanded = host.bench.output_visible;
        dock.body_height = host.bench.output_body_height;
        dock.scale = layout.scale;
        dock.status =
            dock::build_status(std::nullopt, host.presence.project_open, host.build, 2, host.diagnostics,
                               {{std::filesystem::path("/p/build/main.prg"), "prg"}}, {false, host.emulator_running});
        dock.diagnostics = &host.diagnostics;
        model.dock = std::move(dock);
    }
    model.dock_messages = {plain("dock"),
                           [](dock::Tab t) {
                               return Message(Sent{"tab", std::size_t(t)});
                           },
                           [](build::machine::Message) { return Message(Sent{"machine"}); }, indexed("diagnostic")};
    if (host.confirmation_over_settings) {
        const auto theme = core::theme::Theme::neon_retro();
        model.layers.push_back(card(400, 300, theme.surface, "Settings", false));
        model.layers.push_back(card(300, 120, theme.surface_2, "Discard the changes?", true));
    }
    return model;
}

gui::Application<Host, Message> application() {
    gui::Application<Host, Message> app;
    app.update = [](Host& host, Message message) -> gui::Task<Message> {
        host.seen.push_back(message);
        return {};
    };
    app.view = [](const Host& host) { return view<Message>(core::theme::Theme::neon_retro(), model_of(host)); };
    return app;
}

bool near(QColor pixel, core::theme::Color expected) {
    return std::abs(pixel.redF() - expected.r) < 0.02 && std::abs(pixel.greenF() - expected.g) < 0.02 &&
           std::abs(pixel.blueF() - expected.b) < 0.02;
}

TEST(WorkbenchView, TitleLineNamesTheOpenChordOrTheProject) {
    EXPECT_EQ(title_text(std::nullopt), "No project · Ctrl+Shift+Alt+O");
    EXPECT_EQ(title_text(TitleParts{"Game", "c64", "acme"}), "Game · c64 → acme");
}

struct BandCase {
    const char* name;
    float text_size;
    bool project;
    bool terminal;
    bool output;
};

TEST(WorkbenchView, BandsSitWhereTheGeometrySaysTheyDo) {
    const auto theme = core::theme::Theme::neon_retro();
    const BandCase cases[] = {
        {"no project, terminal", 15, false, true, false},
        {"project, terminal and output", 15, true, true, true},
        {"project at text size 24", 24, true, true, true},
        {"project, dock collapsed", 16, true, false, false},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.bench.window_width = 1024;
        host.bench.window_height = 768;
        host.bench.text_size = c.text_size;
        host.bench.row_height = std::round(c.text_size * 1.25f);
        host.bench.tool_rows = 6;
        host.bench.terminal_visible = c.terminal;
        host.bench.output_visible = c.output;
        host.presence.project_open = c.project;
        host.diagnostics = {
            {3, std::nullopt, "bad", std::filesystem::path("/p/main.asm"), "acme", build::Severity::Error}};
        const geometry::Layout layout = geometry::layout(host.bench, host.presence);
        gui::Headless<Host, Message> ui(Host(host), application(), {1024, 768});
        QImage image = ui->render();

        // The menu bar is surface-coloured to its height.
        EXPECT_TRUE(near(image.pixelColor(1000, static_cast<int>(layout.menu_bar_height()) - 2), theme.surface));
        const geometry::Rect terminal = layout.terminal_band();
        if (c.terminal) {
            // The band starts with its divider strip and then the terminal's background. The strip's line sits 2
            // to 4 pixels into it; its middle row is whole at any fractional start.
            EXPECT_TRUE(near(image.pixelColor(500, static_cast<int>(terminal.y) + 3), theme.border));
            EXPECT_TRUE(near(image.pixelColor(500, static_cast<int>(terminal.y) + 8), theme.bg));
        }
        const geometry::Rect dock = layout.dock();
        if (layout.dock_shown) {
            const float header = c.output ? dock.y + geometry::divider_thickness : dock.y;
            if (c.output) {
                EXPECT_TRUE(near(image.pixelColor(1000, static_cast<int>(dock.y) + 3), theme.border));
            }
            EXPECT_TRUE(near(image.pixelColor(1000, static_cast<int>(header) + 2), theme.surface));
            EXPECT_TRUE(
                near(image.pixelColor(1000, static_cast<int>(header + layout.dock_row_height()) - 2), theme.surface));
        } else {
            EXPECT_FALSE(c.project);
            EXPECT_TRUE(near(image.pixelColor(1000, 766), theme.bg)); // the terminal reaches the bottom edge
        }
        if (layout.sidebar_shown) {
            EXPECT_TRUE(near(image.pixelColor(static_cast<int>(layout.sidebar_width) + 3, 300), theme.border));
        }
    }
}

using PlacedTexts = std::vector<std::pair<QRectF, std::string>>;

// Walks the last layout and knows whether it is inside the container of `scope` (everywhere, without one).
struct InsideScope : gui::Operation {
    std::optional<gui::Id> scope;
    int depth = 0;
    bool entering = false;
    std::optional<int> inside_from;

    bool inside() const { return !scope || inside_from.has_value(); }
    void container(const std::optional<gui::Id>& id, const QRectF&) override { entering = scope && id == scope; }
    void traverse(const std::function<void(Operation&)>& children) override {
        ++depth;
        if (std::exchange(entering, false) && !inside_from)
            inside_from = depth;
        children(*this);
        if (inside_from == depth)
            inside_from.reset();
        --depth;
    }
};

// The texts the last layout placed, with where each lies; with a scope, only those inside the container of
// that id.
PlacedTexts texts_in(gui::HeadlessDriver& driver, std::optional<gui::Id> scope = std::nullopt) {
    struct Finder : InsideScope {
        PlacedTexts texts;
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            if (inside())
                texts.emplace_back(bounds, t);
        }
    };
    auto finder = std::make_shared<Finder>();
    finder->scope = std::move(scope);
    driver.runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}
PlacedTexts texts_in(gui::Headless<Host, Message>& ui) {
    return texts_in(ui.driver());
}

// Each text lies whole inside the area and no two texts cover each other.
void expect_whole_and_apart(const PlacedTexts& texts, const QRectF& area) {
    ASSERT_FALSE(texts.empty());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& [bounds, text] = texts[i];
        EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds))
            << "\"" << text << "\" lies at " << bounds.x() << "," << bounds.y() << " " << bounds.width() << "×"
            << bounds.height() << ", past " << area.x() << "," << area.y() << " " << area.width() << "×"
            << area.height();
        for (std::size_t j = 0; j < i; ++j) {
            const QRectF shared = bounds.intersected(texts[j].first);
            EXPECT_FALSE(shared.width() > 0.5 && shared.height() > 0.5)
                << "\"" << text << "\" covers \"" << texts[j].second << "\"";
        }
    }
}

// The machine chooser as a first start shows it: a studio started in an empty home, with no project.
struct ChooserCase {
    const char* name;
    bool reopened = false;
    std::vector<std::string> ticked;
    std::vector<std::string> set_up;
};
const ChooserCase chooser_cases[] = {
    {.name = "first run"},
    {.name = "first run, MEGA65 ticked", .ticked = {"mega65"}},
    {.name = "reopened, Commodore 64 set up and ticked", .reopened = true, .ticked = {"c64"}, .set_up = {"c64"}},
};

struct CardTexts {
    std::optional<QRectF> card; // the chooser's card: the first box inside its layer narrower than the window
    PlacedTexts texts;          // the texts inside the layer
};

struct ChooserWindow {
    ChooserWindow(const ChooserCase& c, float text_size)
        : ui(start(c, text_size), app::testing::headless_application(), {1024, 768}) {
        image = ui->render();
    }

    app::testing::Held start(const ChooserCase& c, float text_size) {
        std::ostringstream errors;
        auto studio = app::construct(app::testing::options_in(home), errors);
        studio->window_width = 1024;
        studio->window_height = 768;
        // The studio takes its text size from the editor's, as after a zoom.
        studio->editor.font_size = text_size;
        app::update(*studio, app::Message(app::msg::Noop{}));
        studio->projects_dir = home / "projects";
        if (!studio->setup_wizard.chooser)
            return {std::move(studio)};
        studio->setup_wizard.chooser->reopened = c.reopened;
        studio->setup_wizard.chooser->set_up = c.set_up;
        for (const std::string& id : c.ticked)
            app::update(*studio, app::wizard_flow::wrap(app::wizard_flow::message::ChooserToggle{id}));
        return {std::move(studio)};
    }

    const app::StudioApp& studio() { return *ui.state().app; }

    CardTexts card_texts() {
        // The first container inside the chooser's scope narrower than the window is its card.
        struct Boxes : InsideScope {
            std::optional<QRectF> card;
            void container(const std::optional<gui::Id>& id, const QRectF& bounds) override {
                InsideScope::container(id, bounds);
                if (inside_from && !card && bounds.width() < 1023)
                    card = bounds;
            }
        };
        auto boxes = std::make_shared<Boxes>();
        boxes->scope = gui::Id(std::string(app::wizard_flow::focus_scope));
        ui->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{boxes}, {}}});
        return {boxes->card, texts_in(ui.driver(), gui::Id(std::string(app::wizard_flow::focus_scope)))};
    }

    project::testing::TempFolder home;
    gui::Headless<app::testing::Held, app::Message> ui;
    QImage image;
};

// The texts a user can see inside the container of `scope`, where the scroll areas show them: those a scroll
// area hides, wholly or in part, are left out, as they are reached by scrolling. (The layout places a scroll
// area's content as if it were not scrolled; the area shows the part of it its position has reached.)
PlacedTexts visible_texts_in(gui::HeadlessDriver& driver, std::optional<gui::Id> scope) {
    struct Finder : InsideScope {
        PlacedTexts texts;
        std::vector<std::pair<QRectF, QPointF>> clips; // what each area shows of its content, and its position
        std::optional<std::pair<QRectF, QPointF>> entering_clip;
        void scrollable(const std::optional<gui::Id>&, const QRectF& bounds, const QRectF&, QPointF position,
                        gui::ScrollTarget&) override {
            entering_clip = std::pair(bounds.translated(position), position);
        }
        void traverse(const std::function<void(Operation&)>& children) override {
            const auto clip = std::exchange(entering_clip, std::nullopt);
            if (clip)
                clips.push_back(*clip);
            InsideScope::traverse(children);
            if (clip)
                clips.pop_back();
        }
        void text(const std::optional<gui::Id>&, const QRectF& bounds, std::string_view t) override {
            if (!inside() || t.empty())
                return;
            QPointF scrolled;
            for (const auto& [clip, position] : clips) {
                if (bounds.top() < clip.top() - 0.5 || bounds.bottom() > clip.bottom() + 0.5)
                    return;
                scrolled += position;
            }
            texts.emplace_back(bounds.translated(-scrolled), t);
        }
    };
    auto finder = std::make_shared<Finder>();
    finder->scope = scope;
    driver.runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->texts);
}

// The first container inside the scope narrower than the window: the card of a dialog or of the wizard.
std::optional<QRectF> card_in(gui::HeadlessDriver& driver, const gui::Id& scope, float window_width) {
    struct Boxes : InsideScope {
        float window_width = 0;
        std::optional<QRectF> card;
        void container(const std::optional<gui::Id>& id, const QRectF& bounds) override {
            InsideScope::container(id, bounds);
            if (inside_from && !card && bounds.width() < window_width - 1)
                card = bounds;
        }
    };
    auto boxes = std::make_shared<Boxes>();
    boxes->scope = scope;
    boxes->window_width = window_width;
    driver.runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{boxes}, {}}});
    return boxes->card;
}

// Each of the labels that is drawn keeps to one line of a button's text (16 s, line height 1.3): a label
// squeezed onto two lines inside its button is as good as cut.
void expect_one_line(const PlacedTexts& texts, const std::vector<std::string>& labels, float s) {
    for (const auto& [bounds, text] : texts)
        if (std::ranges::find(labels, text) != labels.end()) {
            EXPECT_LT(bounds.height(), 1.5 * 1.3 * 16 * s) << "\"" << text << "\" is wrapped inside its button";
        }
}

// The studio as a new user meets it: a fresh home with the ACME template's project open (or none), the window
// at `size`, the text size as after a zoom, and the first-run chooser put away with Escape unless kept.
struct StudioWindow {
    StudioWindow(QSize size, float text_size, bool with_project, bool keep_chooser = false,
                 std::vector<std::pair<std::string, std::string>> project_files = {})
        : size(size),
          ui(start(text_size, with_project, project_files), app::testing::headless_application(true), size) {
        // Windows given files of their own list them in the Explorer, as the first update asks; the others
        // measure the workbench without the listing.
        if (!project_files.empty())
            ui.run_task(std::move(first_task));
        ui->render();
        if (studio().setup_wizard.chooser && !keep_chooser)
            press(gui::NamedKey::Escape);
    }

    app::testing::Held start(float text_size, bool with_project,
                             const std::vector<std::pair<std::string, std::string>>& project_files) {
        std::optional<std::string> argument;
        if (with_project) {
            auto made =
                project::Project::create_in(home / "demo", "demo", app::testing::template_named("c64-acme"), false);
            EXPECT_TRUE(made) << made.error();
            if (made) {
                argument = made->root.string();
                for (const auto& [name, bytes] : project_files)
                    std::ofstream(made->root / name, std::ios::binary) << bytes;
            }
        }
        std::ostringstream errors;
        auto studio = app::construct(app::testing::options_in(home, argument), errors);
        studio->window_width = static_cast<float>(size.width());
        studio->window_height = static_cast<float>(size.height());
        studio->editor.font_size = text_size;
        // What the first update asks for (the Explorer's listing among it) can run once the window exists.
        first_task = app::update(*studio, app::Message(app::msg::Noop{}));
        studio->projects_dir = home / "projects";
        app::testing::offer_only_vice_for_download(*studio);
        return {std::move(studio)};
    }

    app::StudioApp& studio() { return *ui.state().app; }
    float scale() { return studio().layout().scale; }

    void press(gui::NamedKey key, gui::Modifiers held = {}) {
        ui->press_key(gui::Key::named(key), held);
        ui->render();
    }
    // A registered chord as the user presses it, in the control-chord form its label shows.
    void press_chord(std::string_view symbols) {
        const auto* shortcut = shortcuts::find_chord(symbols);
        ASSERT_NE(shortcut, nullptr) << symbols;
        const auto keys = ::ui::keys::chord_keys(shortcut->label_kind, shortcut->chord);
        const auto named = ::ui::keys::named_key(keys.key);
        ui->press_key(named ? gui::Key::named(*named) : gui::Key::character(keys.key), keys.modifiers);
        ui->render();
    }
    void click_text(std::string_view wanted) {
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : texts_in(ui.driver()))
            if (text == wanted)
                at = bounds;
        ASSERT_TRUE(at) << wanted << " is not drawn";
        ui->click(at->center());
        ui->render();
    }

    // The card of the scope and the texts seen in it: each lies whole inside the card, none covers another.
    void expect_card_whole_and_apart(const gui::Id& scope) {
        const auto card = card_in(ui.driver(), scope, static_cast<float>(size.width()));
        ASSERT_TRUE(card);
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(size)).contains(*card));
        expect_whole_and_apart(visible_texts_in(ui.driver(), scope), *card);
    }

    project::testing::TempFolder home;
    QSize size;
    app::Task first_task = app::Task::none();
    gui::Headless<app::testing::Held, app::Message> ui;
};

const std::vector<std::string> settings_buttons{"Save",       "Dismiss (Esc)", "Reveal",    "Choose…", "Default",
                                                "Add Target", "Rename",        "Duplicate", "Remove"};
const std::vector<std::string> wizard_buttons{"Choose installed tool…", "Close (Esc)", "Search again", "Back",
                                              "Choose folder…",         "Choose file…"};

// Settings, opened with its chord and walked page by page with ↓.
void expect_settings_pages_whole(QSize size, float text_size) {
    StudioWindow window(size, text_size, true);
    window.press_chord("⌘,");
    ASSERT_TRUE(window.ui.driver().wait_until([&] { return window.studio().dialogs.settings.has_value(); },
                                              std::chrono::seconds(30)));
    window.ui.driver().render();
    const gui::Id scope{std::string(app::dialogs::focus_scope)};
    for (const auto page : {app::dialogs::Page::General, app::dialogs::Page::Editor, app::dialogs::Page::Machine,
                            app::dialogs::Page::Project, app::dialogs::Page::Target}) {
        SCOPED_TRACE(fmt::format("Settings page {}", static_cast<int>(page)));
        ASSERT_EQ(app::dialogs::selected_page(window.studio()), page);
        window.expect_card_whole_and_apart(scope);
        expect_one_line(visible_texts_in(window.ui.driver(), scope), settings_buttons, window.scale());
        window.press(gui::NamedKey::ArrowDown);
    }
}

// The set-up wizard of the Commodore 64, started from the first-run chooser with the pointer, on every stage.
void expect_wizard_stages_whole(QSize size, float text_size) {
    StudioWindow window(size, text_size, false, true);
    ASSERT_TRUE(window.studio().setup_wizard.chooser);
    // Tab to the projects folder's Change…, then to the Commodore 64, which Space ticks; on past the MEGA65 and
    // the Amiga to Set up, which Enter presses (the card may scroll in a small window).
    for (const auto key : {gui::NamedKey::Tab, gui::NamedKey::Tab, gui::NamedKey::Space, gui::NamedKey::Tab,
                           gui::NamedKey::Tab, gui::NamedKey::Tab, gui::NamedKey::Enter})
        window.press(key);
    ASSERT_TRUE(window.studio().setup_wizard.wizard);
    auto& w = *window.studio().setup_wizard.wizard;
    ASSERT_TRUE(window.ui->wait_until([&] { return w.plan.has_value(); }, std::chrono::seconds(30)));
    window.ui->render();
    const gui::Id scope{std::string(app::wizard_flow::focus_scope)};
    for (const auto stage : w.plan->stages()) {
        SCOPED_TRACE(fmt::format("wizard stage {}", app::wizard_view::stage_name(stage)));
        window.click_text(std::string(app::wizard_view::stage_name(stage)));
        ASSERT_EQ(w.stage, stage);
        window.expect_card_whole_and_apart(scope);
        expect_one_line(visible_texts_in(window.ui.driver(), scope), wizard_buttons, window.scale());
    }
}

// The File Manager tab, opened from Window in the bar by keys over the project: the texts of its panes (the
// toolbars, the column headers, the rows and their values) lie whole inside the tab's area and apart.
void expect_file_manager_whole(QSize size, float text_size) {
    StudioWindow window(size, text_size, true);
    auto& studio = window.studio();
    const auto run_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            window.ui->advance(std::chrono::milliseconds(50));
            window.ui->wait_until(done, std::chrono::milliseconds(20));
        }
        return done();
    };
    // The bar's menus are the open project's once its files are read.
    ASSERT_TRUE(run_until([&] { return studio.has_project() && !studio.editor.io_pending() && !studio.io->busy(); }));
    const auto keys = app::testing::menu_keys(app::menu_bar::studio_menus(studio), "Window", "File Manager");
    ASSERT_TRUE(app::testing::press_menu_keys(window.ui.driver(), keys));
    const auto listed = [&] {
        return studio.file_manager.app && app::file_manager_tab::active(studio) &&
               !studio.file_manager.app->pane(::file_manager::PaneId::Left).rows().empty();
    };
    ASSERT_TRUE(run_until(listed)) << ::testing::PrintToString(keys);
    window.ui->render();
    const auto& b = studio.file_manager.app->window_bounds;
    const QRectF panes(b.x, b.y, b.width, b.height);
    // The panes' own texts start inside the tab's area; a sidebar row wider than the sidebar (its slow-folder
    // notice, shown when a loaded machine keeps the listing waiting) starts left of it and is not the tab's.
    PlacedTexts inside;
    for (const auto& placed : visible_texts_in(window.ui.driver(), std::nullopt))
        if (panes.intersects(placed.first) && placed.first.left() >= panes.left() - 0.5 && !placed.second.empty())
            inside.push_back(placed);
    expect_whole_and_apart(inside, panes);
    const auto name_header = std::ranges::find(inside, std::string("Name"), &PlacedTexts::value_type::second);
    EXPECT_NE(name_header, inside.end()) << "the panes show their column headers";
}

// A program file opened from the Explorer shows as bytes: the status line's segments each keep to one line
// inside the window, the file's name giving up its room first in a narrow editor.
void expect_byte_status_whole(QSize size, float text_size) {
    StudioWindow window(size, text_size, true, false,
                        {{"a-program-with-a-long-name.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x9e", 7)}});
    auto& studio = window.studio();
    std::optional<QRectF> row;
    const auto listed = [&] {
        window.ui->render();
        for (const auto& [bounds, text] : texts_in(window.ui.driver()))
            if (text == "a-program-with-a-long-name.prg")
                row = bounds;
        return row.has_value();
    };
    const auto settle = [&] {
        window.ui->advance(std::chrono::milliseconds(50));
        window.ui->wait_until([&] { return !studio.io->busy(); }, std::chrono::milliseconds(20));
    };
    // The read helper lists and reads in a process of its own, which a loaded machine may keep waiting for
    // seconds: the steps go on until a minute has passed, not only for a number of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto in_time = [&](int step, int steps) {
        return step < steps || std::chrono::steady_clock::now() < deadline;
    };
    for (int i = 0; in_time(i, 100) && !listed(); ++i) {
        if (i == 10) {
            // A project folder the Explorer shows folded opens with a click on its row.
            const auto editor = studio.layout().editor();
            for (const auto& [bounds, text] : texts_in(window.ui.driver()))
                if (text == "demo" && bounds.left() < editor.x) {
                    window.ui->click(bounds.center());
                    break;
                }
        }
        settle();
    }
    ASSERT_TRUE(row) << "the Explorer lists the program: " << [&] {
        std::string all;
        for (const auto& [bounds, text] : texts_in(window.ui.driver()))
            all += "[" + text + "] ";
        return all;
    }();
    // A middle click on the row opens the file in a tab of its own; near the name's start, since a long name
    // runs on under the sidebar's edge.
    window.ui->click(QPointF(row->left() + 8, row->center().y()), gui::MouseButton::Middle);
    window.ui->render();
    const auto opened = [&] {
        return studio.editor.has_open_document() && studio.editor.active_document().is_bytes() &&
               !studio.editor.io_pending();
    };
    for (int i = 0; in_time(i, 200) && !opened(); ++i)
        settle();
    ASSERT_TRUE(opened()) << "the program opens as bytes";
    window.ui->render();
    const float s = window.scale();
    const QRectF area(QPointF(0, 0), QSizeF(size));
    // The status line closes the editor's area at the bottom, 33 × s high.
    const auto editor = studio.layout().editor();
    const float bottom = editor.y + editor.height;
    PlacedTexts status;
    for (const auto& placed : visible_texts_in(window.ui.driver(), std::nullopt))
        if (!placed.second.empty() && placed.first.center().y() > bottom - 33 * s &&
            placed.first.center().y() < bottom && placed.first.center().x() > editor.x)
            status.push_back(placed);
    const auto shows = [&](auto&& wanted) {
        return std::ranges::any_of(status, wanted, &PlacedTexts::value_type::second);
    };
    if (size.width() >= 1024 && text_size < 20) {
        EXPECT_TRUE(shows([](const std::string& t) { return t == "Binary"; })) << "a roomy window shows every detail";
    }
    EXPECT_TRUE(shows([](const std::string& t) { return t.ends_with(" / 7 bytes"); }))
        << "the byte offset stays in sight";
    expect_whole_and_apart(status, area);
    for (const auto& [bounds, text] : status)
        EXPECT_LT(bounds.height(), 1.5 * 1.3 * 16 * s) << "\"" << text << "\" wraps";
}

// Each menu of the bar opened with F10, → and ↓ in a small window: the bar's titles keep to one line each,
// inside the window and apart, and every entry lies inside the window's width; in a menu taller than the
// window, ↓ walks the highlight down a list that scrolls so that the highlighted entry is always in sight.
void expect_menus_inside(QSize size, float text_size) {
    StudioWindow window(size, text_size, true);
    const auto menus = app::menu_bar::studio_menus(window.studio());
    const QRectF area(QPointF(0, 0), QSizeF(size));
    const float s = window.scale();
    // The bar: the menu titles, then the title line, shortened to the room they leave (none at all, when the
    // titles take the whole width).
    PlacedTexts bar;
    for (const auto& placed : texts_in(window.ui.driver()))
        if (placed.first.bottom() <= 26 * s + 0.5 && !placed.second.empty())
            bar.push_back(placed);
    expect_whole_and_apart(bar, area);
    for (const auto& menu : menus) {
        const auto title = std::ranges::find(bar, menu.title, &PlacedTexts::value_type::second);
        ASSERT_NE(title, bar.end()) << "the bar shows \"" << menu.title << "\"";
        EXPECT_LT(title->first.height(), 1.5 * 1.3 * 15 * s) << "\"" << menu.title << "\" is squeezed onto two lines";
    }
    for (std::size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(fmt::format("menu {}", menus[m].title));
        window.press(gui::NamedKey::F10);
        for (std::size_t i = 0; i < m; ++i)
            window.press(gui::NamedKey::ArrowRight);
        window.press(gui::NamedKey::ArrowDown);
        ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(window.studio().menu_bar));
        const PlacedTexts texts = texts_in(window.ui.driver());
        for (const auto& entry : menus[m].entries) {
            const auto* item = std::get_if<ui::menu::Item<app::Message>>(&entry);
            if (!item)
                continue;
            // The dropdown is drawn last: the last text of the label is the entry's.
            std::optional<QRectF> at;
            for (const auto& [bounds, text] : texts)
                if (text == item->label)
                    at = bounds;
            ASSERT_TRUE(at) << item->label;
            // Across: the panel is moved left to end inside the window.
            EXPECT_TRUE(at->left() >= -0.5 && at->right() <= area.right() + 0.5)
                << "\"" << item->label << "\" lies at " << at->x() << "," << at->y() << " " << at->width() << "×"
                << at->height();
        }
        // Down: each entry the highlight reaches is seen whole inside the window.
        std::size_t enabled = 0;
        for (const auto& entry : menus[m].entries)
            enabled += ui::menu::is_selectable(entry);
        for (std::size_t step = 0; step < enabled; ++step) {
            const auto& open = std::get<ui::menu::bar_state::Open>(window.studio().menu_bar);
            ASSERT_TRUE(open.selected);
            const auto& item = std::get<ui::menu::Item<app::Message>>(menus[m].entries[*open.selected]);
            std::optional<QRectF> seen;
            for (const auto& [bounds, text] : visible_texts_in(window.ui.driver(), std::nullopt))
                if (text == item.label)
                    seen = bounds;
            ASSERT_TRUE(seen) << "the highlighted \"" << item.label << "\" is scrolled out of sight";
            EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(*seen))
                << "\"" << item.label << "\" lies at " << seen->x() << "," << seen->y() << " " << seen->width() << "×"
                << seen->height();
            window.press(gui::NamedKey::ArrowDown);
        }
        window.press(gui::NamedKey::Escape);
        window.press(gui::NamedKey::Escape);
    }
}

// Every state at the default text size and at 24: each text lies whole inside the window and no two texts
// cover each other.
TEST(WorkbenchView, NoTextIsCutOrCoveredAtEitherTextSize) {
    const BandCase states[] = {
        {"no project, terminal", 0, false, true, false},
        {"project, terminal and output", 0, true, true, true},
        {"project, output without terminal", 0, true, false, true},
        {"project, dock collapsed", 0, true, false, false},
    };
    for (const float text_size : {15.0f, 24.0f}) {
        for (const BandCase& c : states) {
            SCOPED_TRACE(fmt::format("{} at text size {}", c.name, text_size));
            Host host;
            host.bench.window_width = 1024;
            host.bench.window_height = 768;
            host.bench.text_size = text_size;
            host.bench.row_height = std::round(text_size * 1.25f);
            host.bench.tool_rows = 6;
            host.bench.terminal_visible = c.terminal;
            host.bench.output_visible = c.output;
            host.presence.project_open = c.project;
            host.diagnostics = {
                {3, std::nullopt, "bad", std::filesystem::path("/p/main.asm"), "acme", build::Severity::Error}};
            gui::Headless<Host, Message> ui(Host(host), application(), {1024, 768});
            ui->render();
            expect_whole_and_apart(texts_in(ui), QRectF(0, 0, 1024, 768));
        }
    }
    // The first-run chooser: its texts lie whole inside its card, which lies inside the window.
    for (const float text_size : {15.0f, 24.0f}) {
        for (const ChooserCase& c : chooser_cases) {
            SCOPED_TRACE(fmt::format("chooser, {} at text size {}", c.name, text_size));
            ChooserWindow window(c, text_size);
            const CardTexts card = window.card_texts();
            ASSERT_TRUE(card.card);
            EXPECT_TRUE(QRectF(0, 0, 1024, 768).contains(*card.card));
            expect_whole_and_apart(card.texts, *card.card);
        }
    }
}

// A window size at a text size, for the checks each window gets.
struct WindowCase {
    QSize size;
    float text_size = 15;
};

// The first window, a small screen, a 1600 × 1000 screen and what it leaves at the interface scales 1.5 and 2,
// each at the default text size and at 24; a case of its own each, so a parallel run spreads them. Every text
// drawn on the way is also checked by the toolkit's clip report (app/clip_guard.cpp).
const WindowCase window_cases[] = {
    {QSize(1024, 768), 15},  {QSize(640, 480), 15},   {QSize(1066, 666), 15}, {QSize(800, 500), 15},
    {QSize(1600, 1000), 15}, {QSize(1024, 768), 24},  {QSize(640, 480), 24},  {QSize(1066, 666), 24},
    {QSize(800, 500), 24},   {QSize(1600, 1000), 24},
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.size.width() << "x" << c.size.height() << " at text size " << c.text_size;
}

class WorkbenchWindows : public ::testing::TestWithParam<WindowCase> {};

// Settings, every page; the set-up wizard, every stage; the File Manager tab; the menus: each text lies whole
// inside the window and no two texts cover each other.
TEST_P(WorkbenchWindows, NoTextIsCutOrCoveredInSettingsTheWizardTheFileManagerOrTheMenus) {
    const QSize size = GetParam().size;
    const float text_size = GetParam().text_size;
    SCOPED_TRACE(fmt::format("window {}×{} at text size {}", size.width(), size.height(), text_size));
    expect_settings_pages_whole(size, text_size);
    expect_wizard_stages_whole(size, text_size);
    expect_file_manager_whole(size, text_size);
    expect_menus_inside(size, text_size);
}

INSTANTIATE_TEST_SUITE_P(EachWindow, WorkbenchWindows, ::testing::ValuesIn(window_cases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return fmt::format("W{}x{}Text{}", info.param.size.width(), info.param.size.height(),
                                                static_cast<int>(info.param.text_size));
                         });

// A program opened from the Explorer in each of those windows: its status line keeps every segment to one line.
TEST(WorkbenchView, TheByteStatusKeepsToOneLineInEveryWindow) {
    for (const float text_size : {15.0f, 24.0f}) {
        for (const QSize size : {QSize(1024, 768), QSize(640, 480), QSize(1066, 666), QSize(800, 500)}) {
            SCOPED_TRACE(fmt::format("window {}×{} at text size {}", size.width(), size.height(), text_size));
            expect_byte_status_whole(size, text_size);
        }
    }
}

// Whether some pixel inside a text's rectangle has the colour: small text is smoothed, so its most covered
// pixels come within a few percent of it, not exactly.
bool some_pixel_near(const QImage& image, const QRectF& area, core::theme::Color colour) {
    const auto close = [](QColor pixel, core::theme::Color c) {
        return std::abs(pixel.redF() - c.r) < 0.12 && std::abs(pixel.greenF() - c.g) < 0.12 &&
               std::abs(pixel.blueF() - c.b) < 0.12;
    };
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(std::ceil(area.bottom())); ++y)
        for (int x = static_cast<int>(area.left()); x < static_cast<int>(std::ceil(area.right())); ++x)
            if (image.rect().contains(x, y) && close(image.pixelColor(x, y), colour))
                return true;
    return false;
}

struct StateCase {
    const char* name;
    bool project = true;
    bool manager_open = true;
    build::BuildStatus build = build::BuildStatus::Failed;
    bool emulator_running = false;
    bool menu_open = false;
    bool confirmation_over_settings = false;
    const char* status = nullptr; // the dock's status line, when the dock shows
};

// Each state drawn at 1024 × 768 at the default text size and at 24: the bands where the geometry puts them,
// the state's texts in their band and colour, the terminal manager at its width, and what covers what.
TEST(WorkbenchView, EachStateDrawsItsBandsTextsAndColoursAtEitherTextSize) {
    using build::BuildStatus;
    const auto theme = core::theme::Theme::neon_retro();
    const StateCase states[] = {
        {.name = "no project", .project = false},
        {.name = "building", .build = BuildStatus::Running, .status = "● building gen 2…"},
        {.name = "failed", .status = "× gen 2 · 2 error(s)"},
        {.name = "emulator running",
         .build = BuildStatus::Succeeded,
         .emulator_running = true,
         .status = "√ gen 2 · main.prg · ▶ running"},
        {.name = "collapsed terminal list", .manager_open = false, .status = "× gen 2 · 2 error(s)"},
        {.name = "confirmation over Settings", .confirmation_over_settings = true, .status = "× gen 2 · 2 error(s)"},
        {.name = "dropdown over everything",
         .menu_open = true,
         .confirmation_over_settings = true,
         .status = "× gen 2 · 2 error(s)"},
    };
    for (const float text_size : {15.0f, 24.0f}) {
        for (const StateCase& c : states) {
            SCOPED_TRACE(fmt::format("{} at text size {}", c.name, text_size));
            Host host;
            host.bench.window_width = 1024;
            host.bench.window_height = 768;
            host.bench.text_size = text_size;
            host.bench.row_height = std::round(text_size * 1.25f);
            host.bench.tool_rows = 6;
            host.bench.terminal_visible = true;
            host.bench.terminal_manager_visible = c.manager_open;
            host.bench.output_visible = true;
            host.presence.project_open = c.project;
            host.build = c.build;
            host.emulator_running = c.emulator_running;
            host.menu_open = c.menu_open;
            host.confirmation_over_settings = c.confirmation_over_settings;
            const build::Diagnostic error{3,      std::nullopt,          "bad", std::filesystem::path("/p/main.asm"),
                                          "acme", build::Severity::Error};
            host.diagnostics = {error, error};
            const geometry::Layout layout = geometry::layout(host.bench, host.presence);
            gui::Headless<Host, Message> ui(Host(host), application(), {1024, 768});
            const QImage image = ui->render();
            const PlacedTexts texts = texts_in(ui);
            auto placed = [&](std::string_view text) -> std::optional<QRectF> {
                for (const auto& [bounds, t] : texts)
                    if (t == text)
                        return bounds;
                return std::nullopt;
            };
            auto within = [](const QRectF& bounds, float top, float bottom) {
                return bounds.top() >= top - 0.5 && bounds.bottom() <= bottom + 0.5;
            };
            const float s = layout.scale;

            // The menu bar, 26 × s, with the title line in muted text at its right.
            const float bar = layout.menu_bar_height();
            EXPECT_FLOAT_EQ(bar, 26 * s);
            EXPECT_TRUE(near(image.pixelColor(1020, static_cast<int>(bar) - 2), theme.surface));
            const std::string title = c.project ? "Game · c64 → acme" : "No project · Ctrl+Shift+Alt+O";
            const auto title_at = placed(title);
            ASSERT_TRUE(title_at) << title;
            EXPECT_TRUE(within(*title_at, 0, bar));
            EXPECT_GT(title_at->left(), 512);
            EXPECT_TRUE(some_pixel_near(image, *title_at, theme.muted));

            // The sidebar shows only with a project: its divider strip right of it.
            const int divider_x = static_cast<int>(host.bench.sidebar_width) + 3;
            EXPECT_EQ(layout.sidebar_shown, c.project);
            if (!c.confirmation_over_settings) {
                EXPECT_EQ(near(image.pixelColor(divider_x, 300), theme.border), c.project);
            }

            // The terminal band: its divider, then the background, with "No terminal sessions" inside and the
            // manager panel at the right, 184 × s wide when open and 32 × s when collapsed.
            const geometry::Rect terminal = layout.terminal_band();
            EXPECT_TRUE(near(image.pixelColor(1020, static_cast<int>(terminal.y) + 3), theme.border));
            EXPECT_TRUE(near(image.pixelColor(1020, static_cast<int>(terminal.y) + 8), theme.bg));
            const auto empty_at = placed("No terminal sessions");
            ASSERT_TRUE(empty_at);
            EXPECT_TRUE(within(*empty_at, terminal.y, terminal.y + terminal.height));
            const auto new_at = placed("+ New Terminal");
            ASSERT_TRUE(new_at);
            EXPECT_TRUE(within(*new_at, empty_at->bottom(), terminal.y + terminal.height));
            if (!c.confirmation_over_settings) {
                EXPECT_TRUE(some_pixel_near(image, *empty_at, theme.muted));
                EXPECT_TRUE(some_pixel_near(image, *new_at, theme.accent));
            }
            const float panel_left = 1024 - geometry::terminal_inset - terminal_panel::panel_width(c.manager_open, s);
            const int panel_y = static_cast<int>(terminal.y + geometry::divider_thickness + geometry::terminal_inset +
                                                 terminal.height / 2);
            EXPECT_TRUE(near(image.pixelColor(static_cast<int>(panel_left) + 3, panel_y), theme.surface));
            EXPECT_TRUE(near(image.pixelColor(static_cast<int>(panel_left) - 3, panel_y), theme.bg));
            EXPECT_EQ(placed("Terminals").has_value(), c.manager_open);

            // The dock, with a project: its divider, then the header row 24 × s with the status in its colour.
            EXPECT_EQ(layout.dock_shown, c.project);
            if (c.project) {
                const geometry::Rect dock = layout.dock();
                const float header = dock.y + geometry::divider_thickness;
                EXPECT_TRUE(near(image.pixelColor(1020, static_cast<int>(dock.y) + 3), theme.border));
                EXPECT_TRUE(near(image.pixelColor(1020, static_cast<int>(header) + 2), theme.surface));
                EXPECT_TRUE(near(image.pixelColor(1020, static_cast<int>(header + layout.dock_row_height()) - 2),
                                 theme.surface));
                EXPECT_FLOAT_EQ(dock.y + dock.height, 768);
                const auto status_at = placed(c.status);
                ASSERT_TRUE(status_at) << c.status;
                EXPECT_TRUE(within(*status_at, header, header + layout.dock_row_height()));
                const core::theme::Color tone = c.build == BuildStatus::Running     ? theme.muted
                                                : c.build == BuildStatus::Succeeded ? theme.ok
                                                                                    : theme.danger;
                EXPECT_TRUE(some_pixel_near(image, *status_at, tone));
            } else {
                EXPECT_TRUE(near(image.pixelColor(1020, 766), theme.bg)); // the terminal reaches the bottom edge
            }

            // The modal layer: the confirmation above the Settings card, the open menu's dropdown above both.
            if (c.confirmation_over_settings) {
                EXPECT_TRUE(near(image.pixelColor(512, 384), theme.surface_2));
                EXPECT_TRUE(near(image.pixelColor(100, 300), theme.surface));
            }
            const auto quit_at = placed("Quit");
            EXPECT_EQ(quit_at.has_value(), c.menu_open);
            if (quit_at) {
                // Over the Settings card, and drawn there.
                EXPECT_TRUE(QRectF(0, 20, 400, 300).contains(*quit_at));
                EXPECT_TRUE(some_pixel_near(image, *quit_at, theme.fg));
            }
        }
    }
}

// The first-run machine chooser over the workbench at 1024 × 768, at the default text size and at 24: its card
// centred at 560 × s wide, and in it the greeting, the projects folder, each machine in the chooser's order
// with its tick (accent when ticked, muted when not), its name in fg, "already set up" in ok beside a machine
// set up before and its invitation in muted under it, and the buttons.
TEST(WorkbenchView, TheFirstRunChooserDrawsItsCardMachinesAndTicksAtEitherTextSize) {
    const std::vector<std::pair<std::string, std::string>> machines = {
        {"c64", "Commodore 64"}, {"mega65", "MEGA65"}, {"amiga", "Amiga"}};
    for (const float text_size : {15.0f, 24.0f}) {
        for (const ChooserCase& c : chooser_cases) {
            SCOPED_TRACE(fmt::format("{} at text size {}", c.name, text_size));
            ChooserWindow window(c, text_size);
            const app::StudioApp& studio = window.studio();
            ASSERT_TRUE(studio.setup_wizard.chooser);
            const auto& theme = studio.theme;
            const QImage& image = window.image;
            const float s = studio.layout().scale;
            EXPECT_FLOAT_EQ(s, text_size == 15 ? 1.0f : 1.3f);

            // The card: 560 × s wide, centred both ways, surface inside and the dimmed workbench outside.
            const CardTexts card = window.card_texts();
            ASSERT_TRUE(card.card);
            const QRectF box = *card.card;
            EXPECT_NEAR(box.width(), 560 * s, 0.5);
            EXPECT_NEAR(box.center().x(), 512, 1);
            EXPECT_NEAR(box.center().y(), 384, 1);
            const int middle = static_cast<int>(box.center().y());
            EXPECT_TRUE(near(image.pixelColor(static_cast<int>(box.left()) + 4, middle), theme.surface));
            EXPECT_FALSE(near(image.pixelColor(static_cast<int>(box.left()) - 4, middle), theme.surface));

            auto placed = [&](std::string_view text) -> std::optional<QRectF> {
                for (const auto& [bounds, t] : card.texts)
                    if (t == text)
                        return bounds;
                return std::nullopt;
            };
            auto expect_text = [&](const std::string& text, core::theme::Color colour) -> std::optional<QRectF> {
                const auto at = placed(text);
                EXPECT_TRUE(at) << "\"" << text << "\" is not drawn";
                if (at) {
                    EXPECT_TRUE(box.contains(*at)) << "\"" << text << "\" lies outside the card";
                    EXPECT_TRUE(some_pixel_near(image, *at, colour)) << "\"" << text << "\" is not in its colour";
                }
                return at;
            };

            const auto title = expect_text(c.reopened ? "Set Up Machines" : "Welcome to Tamlore Corvana", theme.accent);
            if (title) {
                EXPECT_NEAR(title->height(), 18 * s * 1.3f, 1);
            }
            expect_text(fmt::format("Your projects folder: {}", (window.home / "projects").string()), theme.fg);
            expect_text("New projects and sample copies go here. You can change it later in Settings ▸ General.",
                        theme.muted);
            expect_text(c.reopened ? "Tick the machines to set up. One you already set up can be walked again, to add "
                                     "an emulator or real hardware."
                                   : "Write your first program, then run it on an emulator or a real machine. Which "
                                     "machines would you like to set up?",
                        theme.fg);

            float below = title ? static_cast<float>(title->bottom()) : 0;
            for (const auto& [id, name] : machines) {
                SCOPED_TRACE(name);
                const auto name_at = expect_text(name, theme.fg);
                ASSERT_TRUE(name_at);
                EXPECT_NEAR(name_at->height(), 15 * s * 1.3f, 1);
                EXPECT_GT(name_at->top(), below) << "the machines keep the chooser's order";
                below = static_cast<float>(name_at->bottom());
                const auto invitation = expect_text(wizard::invitation(id), theme.muted);
                if (invitation) {
                    EXPECT_GE(invitation->top(), name_at->bottom() - 0.5);
                    below = static_cast<float>(invitation->bottom());
                }

                // The tick, left of the name on its row.
                const QRectF tick(box.left() + 1, name_at->top(), name_at->left() - box.left() - 1, name_at->height());
                const bool ticked = std::ranges::find(c.ticked, id) != c.ticked.end();
                EXPECT_EQ(some_pixel_near(image, tick, theme.accent), ticked);
                EXPECT_TRUE(some_pixel_near(image, tick, ticked ? theme.accent : theme.muted));

                const auto already = placed("already set up");
                const bool set_up = std::ranges::find(c.set_up, id) != c.set_up.end();
                if (set_up) {
                    const auto at = expect_text("already set up", theme.ok);
                    ASSERT_TRUE(at);
                    EXPECT_GT(at->left(), name_at->right());
                    EXPECT_TRUE(at->top() < name_at->bottom() && at->bottom() > name_at->top()) << "on the name's row";
                } else if (already) {
                    EXPECT_FALSE(already->top() < name_at->bottom() && already->bottom() > name_at->top());
                }
            }
            EXPECT_EQ(placed("already set up").has_value(), !c.set_up.empty());

            // The buttons under the machines.
            expect_text("Change…", theme.accent);
            const auto closing = expect_text(c.reopened ? "Close (Esc)" : "Later (Esc)", theme.fg);
            const auto set_up_button = placed("Set up");
            ASSERT_TRUE(set_up_button);
            EXPECT_GT(set_up_button->top(), below);
            if (closing) {
                EXPECT_GT(closing->left(), set_up_button->right());
            }
            if (c.ticked.empty()) {
                // Nothing ticked: "Set up" is drawn but does nothing.
                window.ui->click(set_up_button->center());
                window.ui->render();
                EXPECT_TRUE(studio.setup_wizard.chooser);
                EXPECT_FALSE(studio.setup_wizard.wizard);
            } else {
                EXPECT_TRUE(some_pixel_near(image, *set_up_button, theme.accent));
            }
        }
    }
}

TEST(WorkbenchView, PressesReachTheirControls) {
    Host host;
    host.bench.window_width = 1024;
    host.bench.window_height = 768;
    host.bench.text_size = 15;
    host.bench.row_height = 19;
    host.bench.tool_rows = 6;
    host.bench.terminal_visible = true;
    host.bench.output_visible = true;
    host.presence.project_open = true;
    host.diagnostics = {{3, std::nullopt, "bad", std::filesystem::path("/p/main.asm"), "acme", build::Severity::Error}};
    const geometry::Layout layout = geometry::layout(host.bench, host.presence);
    gui::Headless<Host, Message> ui(Host(host), application(), {1024, 768});
    ui->render();
    const geometry::Rect terminal = layout.terminal_band();
    const geometry::Rect dock = layout.dock();
    ui->click({500, terminal.y + 3});                                                // the terminal divider
    ui->click({60, dock.y + 6 + 24 + 4 + 10});                                       // the first diagnostic row
    ui->click({(1024 - 184) / 2.0f, terminal.y + 6 + 8 + terminal.height / 2 - 11}); // "No terminal sessions"
    EXPECT_EQ(ui.state().seen, (std::vector<Message>{Sent{"divider", 1}, Sent{"diagnostic", 0}, Sent{"new"}}));
}

} // namespace
} // namespace studio::view::workbench
