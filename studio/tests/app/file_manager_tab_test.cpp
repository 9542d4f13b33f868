// The file manager in the studio's tab, headless, driven by messages over real folders: the tab and its
// two panes, copies that pass the gate against the editor's documents, a project switch that waits for
// the file manager to let go, late messages of an earlier instance, and the session kept with the project;
// then its menus in the studio's bar, tried in the headless window.

#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/file_manager_window.hpp"
#include "services/workbench_fixture.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/settings/persistence/studio_settings.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <disk/cbm/image_service.hpp>

#include <test_support/run_program.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace studio::app::testing {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::PaneId;
namespace fs = std::filesystem;

class FileManagerTab : public services::testing::Workbench {
  protected:
    void SetUp() override {
        // The file manager's own settings and its right pane live in this home.
        fs::create_directories(home_ / "user");
        ::setenv("HOME", (home_ / "user").c_str(), 1);
        Workbench::SetUp();
    }

    fm::App& fm_app() { return *app_->file_manager.app; }

    Task to_file_manager(fm::Message message, std::optional<std::uint64_t> instance = std::nullopt) {
        return send(msg::FileManager{instance.value_or(app_->file_manager.instance),
                                     std::make_shared<const fm::Message>(std::move(message))});
    }

    void open_file_manager() {
        send(msg::MenuCommand{menus::Command::FileManager});
        ASSERT_TRUE(app_->file_manager.app);
    }

    std::vector<std::string> names(PaneId side) {
        std::vector<std::string> out;
        for (const auto& row : fm_app().pane(side).rows())
            out.push_back(row.entry->name);
        return out;
    }

    ::file_manager::EntryId id_of(PaneId side, std::string_view name) {
        for (const auto& row : fm_app().pane(side).rows())
            if (row.entry->name == name)
                return row.entry->id;
        ADD_FAILURE() << name;
        return {};
    }

    // Selects one entry of a pane and starts copying it to the other pane.
    void copy(PaneId from, std::string_view name) {
        to_file_manager(fm::msg::RowClicked{from, id_of(from, name)});
        to_file_manager(fm::msg::BeginTransfer{from, fm::TransferAction::Copy});
        ASSERT_TRUE(fm_app().dialog);
        to_file_manager(fm::msg::ConfirmDialog{});
    }

    // Ticks until the file manager's queue is idle, replacing whatever the copy meets.
    void finish_transfers() {
        ASSERT_TRUE(tick_until([&] {
            if (fm_app().queue.prompt())
                to_file_manager(fm::msg::ResolveConflict{::file_manager::operation::Replace{}});
            return !fm_app().queue.has_active() && fm_app().queue.waiting_count() == 0;
        }));
    }

    fs::path main() const { return root_ / "main.asm"; }

    // main.asm's document, read while the file manager's tab is the active one.
    editor::app::DocumentState* main_document() {
        const auto wanted = fs::canonical(main()).string();
        for (auto& [id, document] : app_->editor.documents)
            if (document.canonical_path == wanted)
                return &document;
        return nullptr;
    }

    std::string main_text() {
        const auto* document = main_document();
        const auto* text = document ? document->text() : nullptr;
        return text ? text->buffer().text().to_string() : std::string();
    }

    fs::path other_project() {
        auto made = project::Project::create_in(home_ / "other", "other", template_named("c64-acme"), false);
        EXPECT_TRUE(made) << made.error();
        return made ? made->root : fs::path();
    }
};

TEST_F(FileManagerTab, OpensOneTabWithTheProjectLeftAndTheHomeRight) {
    home_.write("user/notes.txt", "n");
    open_file_manager();
    EXPECT_TRUE(file_manager_tab::active(*app_));
    EXPECT_EQ(::file_manager::path_of(fm_app().left.location.id), fs::absolute(root_));
    EXPECT_EQ(::file_manager::path_of(fm_app().right.location.id), home_ / "user");
    const auto left = names(PaneId::Left);
    EXPECT_NE(std::ranges::find(left, "main.asm"), left.end());
    const auto right = names(PaneId::Right);
    EXPECT_NE(std::ranges::find(right, "notes.txt"), right.end());
    // The panes sit below the tab strip, inside the editor area.
    const auto area = app_->layout().editor();
    EXPECT_GT(fm_app().window_bounds.y, area.y);
    EXPECT_EQ(fm_app().window_bounds.x, area.x);

    const auto* created = app_->file_manager.app.get();
    send(msg::MenuCommand{menus::Command::FileManager});
    EXPECT_EQ(app_->file_manager.app.get(), created);
    EXPECT_EQ(app_->editor.host_tabs.size(), 1u);
    EXPECT_TRUE(file_manager_tab::active(*app_));
}

// Opening the tab reads nothing on the window's thread: the file manager is there at once over the two folders,
// and its jobs bring its own settings (the text size) and the listings. A navigation meanwhile writes nothing
// over the settings not yet read.
TEST_F(FileManagerTab, ThePanesShowAtOnceAndTheirSettingsAndListingsComeFromJobs) {
    home_.write("user/notes.txt", "n");
    home_.write("user/.config/tamlore-file-manager/config.json", R"({"font_size": 21})");
    Task opening = update(*app_, Message(msg::MenuCommand{menus::Command::FileManager}));
    ASSERT_TRUE(app_->file_manager.app);
    EXPECT_TRUE(file_manager_tab::active(*app_));
    EXPECT_EQ(::file_manager::path_of(fm_app().right.location.id), home_ / "user");
    EXPECT_TRUE(names(PaneId::Left).empty());
    EXPECT_TRUE(std::holds_alternative<::file_manager::ListingLoading>(fm_app().left.status));
    EXPECT_EQ(fm_app().text_size, fm::default_text_size);

    auto answers = run_jobs(opening);
    ASSERT_FALSE(answers.empty());
    send(msg::FileManager{app_->file_manager.instance,
                          std::make_shared<const fm::Message>(fm::msg::GoParent{PaneId::Right})});
    EXPECT_EQ(read_file(home_ / "user/.config/tamlore-file-manager/config.json"), R"({"font_size": 21})");
    for (auto& answer : answers)
        send(std::move(answer));
    EXPECT_EQ(fm_app().text_size, 21.0f);
    EXPECT_EQ(fm_app().left.location.kind, ::file_manager::LocationKind::Local);
    const auto left = names(PaneId::Left);
    EXPECT_NE(std::ranges::find(left, "main.asm"), left.end());
    // The right pane went up before its first listing came: that listing no longer counts.
    EXPECT_EQ(::file_manager::path_of(fm_app().right.location.id), home_.path());
    const auto right = names(PaneId::Right);
    EXPECT_NE(std::ranges::find(right, "user"), right.end());
}

// A starting folder that is no folder shows why in its pane; the other pane is listed.
TEST_F(FileManagerTab, AHomeThatIsNoFolderLeavesItsPaneWithTheReason) {
    home_.write("not-a-folder", "x");
    ::setenv("HOME", (home_ / "not-a-folder").c_str(), 1);
    open_file_manager();
    const auto* failed = std::get_if<::file_manager::ListingFailed>(&fm_app().right.status);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->message.find("Not a directory"), std::string::npos) << failed->message;
    const auto left = names(PaneId::Left);
    EXPECT_NE(std::ranges::find(left, "main.asm"), left.end());
}

TEST_F(FileManagerTab, ACopyOntoACleanDocumentReloadsItOntoAnEditedOneIsRefused) {
    home_.write("user/main.asm", "fresh\n");
    open_file_manager();
    copy(PaneId::Right, "main.asm");
    finish_transfers();
    EXPECT_EQ(read_file(main()), "fresh\n");
    EXPECT_FALSE(app_->file_gate.writing());
    ASSERT_TRUE(tick_until([&] { return main_text() == "fresh\n"; })) << main_text();

    home_.write("user/main.asm", "newer\n");
    auto* document = main_document();
    ASSERT_TRUE(document && document->text());
    auto* text = document->text();
    ASSERT_TRUE(text->replace(text::CharRange::empty_at(text::CharOffset(text->buffer().len_chars())), "; edited\n"));
    ASSERT_TRUE(document->is_modified());
    copy(PaneId::Right, "main.asm");
    finish_transfers();
    const std::string refusal =
        "Cannot replace " + main().string() + ": it has unsaved changes in Studio. Save or close its tab first.";
    const auto& notices = fm_app().notices;
    EXPECT_TRUE(std::ranges::any_of(notices, [&](const auto& n) { return n.text.find(refusal) != std::string::npos; }))
        << (notices.empty() ? std::string() : notices.back().text);
    EXPECT_EQ(read_file(main()), "fresh\n");
    EXPECT_EQ(main_text(), "fresh\n; edited\n");
    EXPECT_FALSE(app_->file_gate.writing());
}

TEST_F(FileManagerTab, AProjectSwitchWaitsForCloseFinishedAndASecondOneIsIgnored) {
    home_.write("user/main.asm", "fresh\n");
    const fs::path other = other_project();
    const fs::path third = home_ / "third";
    ASSERT_TRUE(project::Project::create_in(third, "third", template_named("c64-acme"), false));
    open_file_manager();
    // A copy that waits on its conflict question keeps a transfer running.
    copy(PaneId::Right, "main.asm");
    ASSERT_TRUE(tick_until([&] { return fm_app().queue.prompt().has_value(); }));

    send(msg::OpenRecentProject{other.string()});
    EXPECT_EQ(app_->project->root, root_);
    EXPECT_EQ(app_->pending_transition, Transition::SwitchProject);
    EXPECT_TRUE(fm_app().close_prompt.prompt);
    send(msg::OpenRecentProject{third.string()});
    EXPECT_EQ(app_->switch_to->root, other) << "the first switch stays parked";

    // Keeping the file manager open drops the switch.
    to_file_manager(fm::msg::CancelClose{});
    EXPECT_FALSE(app_->pending_transition);
    EXPECT_EQ(app_->project->root, root_);

    send(msg::OpenRecentProject{other.string()});
    EXPECT_EQ(app_->pending_transition, Transition::SwitchProject);
    const std::uint64_t before = app_->file_manager.instance;
    to_file_manager(fm::msg::ConfirmClose{});
    ASSERT_TRUE(tick_until([&] { return app_->project->root == other; }));
    EXPECT_FALSE(app_->pending_transition);
    EXPECT_GT(app_->file_manager.instance, before);
    EXPECT_FALSE(app_->file_manager.app) << "the new project makes its own file manager when asked";
    EXPECT_EQ(read_file(main()), "start\n  rts\n") << "the cancelled copy left the file alone";
}

// The file manager asks the studio to set up what it runs: the Machine page opens on that alone, and the next
// opening of Settings shows everything again.
TEST_F(FileManagerTab, ASetUpAskedByTheFileManagerFocusesTheMachinePage) {
    open_file_manager();
    to_file_manager(fm::msg::Run{fm::run_msg::SetUpMachine{}});
    ASSERT_TRUE(app_->dialogs.settings);
    EXPECT_EQ(dialogs::selected_page(*app_), dialogs::Page::Machine);
    EXPECT_EQ(app_->dialogs.file_manager_focus, std::optional<std::string>("c64-ultimate"));
    send(msg::Dialog{dialogs::DismissSettings{}});

    send(msg::OpenSettings{dialogs::Page::Machine});
    EXPECT_FALSE(app_->dialogs.file_manager_focus);
}

// A run the file manager hands over starts on the run service's own thread; once it has started, the notice
// says what happened: started (with its label, and the Build tab shows), refused, or picked up by an emulator
// already running (here the test program itself stands for it).
TEST_F(FileManagerTab, ARunItHandsOverIsSaidOnceTheRunServiceHasStartedIt) {
    home_.write("hello.prg", "\x01\x08");
    fs::create_directories(home_ / "deploy");
    const std::string running = fs::read_symlink("/proc/self/exe").string();
    struct Case {
        ::run::RunPlan plan;
        std::optional<std::string> label;
        std::string notice;
        Tone tone;
        bool build_tab;
    };
    const std::vector<Case> cases{
        {{::run::RunPlan::Process{{"/bin/sleep", {"30"}, {}, {}}}}, "hello.prg", "Started hello.prg", Tone::Good, true},
        {{::run::RunPlan::Process{{"/nonexistent/emulator", {}, {}, {}}}},
         "hello.prg",
         "failed to start /nonexistent/emulator: No such file or directory (os error 2)",
         Tone::Failure,
         false},
        {{::run::RunPlan::EmulatorDeploy{
             (home_ / "hello.prg").string(), (home_ / "deploy").string(), "run hello.prg", {running, {}, {}, {}}}},
         std::nullopt,
         fmt::format("deployed {} — {} already running; deployd notified", (home_ / "deploy/hello.prg").string(),
                     fs::path(running).filename().string()),
         Tone::Good,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        app_->notice.reset();
        app_->output_visible = false;
        file_manager_tab::execute_run_plan(*app_, c.plan, c.label);
        ASSERT_TRUE(tick_until([&] { return !app_->file_manager.run_launched; }));
        ASSERT_TRUE(app_->notice);
        EXPECT_EQ(app_->notice->text, c.notice);
        EXPECT_EQ(app_->notice->tone, c.tone);
        EXPECT_EQ(app_->output_visible, c.build_tab);
        if (c.build_tab) {
            EXPECT_EQ(app_->bottom_tab, BottomTab::Build);
        }
        app_->run.stop();
    }
    EXPECT_EQ(read_file(home_ / "deploy/deploy.txt"), "run hello.prg\n");
}

TEST_F(FileManagerTab, MessagesOfAnEarlierInstanceAreDropped) {
    open_file_manager();
    const std::uint64_t old_instance = app_->file_manager.instance;
    // What the old file manager still had on its way: a listing of its left pane.
    const Task late = file_manager_tab::forward(*app_, old_instance, fm::msg::GoParent{PaneId::Left});
    const auto late_messages = run_jobs(late);
    ASSERT_FALSE(late_messages.empty());

    send(msg::OpenRecentProject{other_project().string()});
    ASSERT_EQ(app_->project->root, home_ / "other");
    open_file_manager();
    const fs::path left = ::file_manager::path_of(fm_app().left.location.id);
    EXPECT_EQ(left, home_ / "other");
    for (const auto& message : late_messages)
        send(message);
    to_file_manager(fm::msg::FocusPane{PaneId::Right}, old_instance);
    EXPECT_EQ(::file_manager::path_of(fm_app().left.location.id), left);
    EXPECT_EQ(fm_app().active, PaneId::Left);
}

TEST_F(FileManagerTab, TheSessionIsSavedWithTheProjectAndRestored) {
    home_.write("demo/sub/inside.asm", "x\n");
    home_.write("user/mark/m.txt", "m");
    open_file_manager();
    to_file_manager(fm::msg::OpenEntry{PaneId::Left, id_of(PaneId::Left, "sub")});
    ASSERT_EQ(::file_manager::path_of(fm_app().left.location.id), fs::absolute(root_) / "sub");
    to_file_manager(fm::msg::FocusPane{PaneId::Right});
    fm_app().config.places.bookmarks = {::file_manager::Place{"local", (home_ / "user" / "mark").string()}};
    save_studio_config(*app_);

    // A new studio over the same settings reopens the project; its file manager starts where it was.
    app_.reset();
    start(root_.string());
    settle();
    ASSERT_TRUE(app_->file_manager_session);
    open_file_manager();
    EXPECT_EQ(::file_manager::path_of(fm_app().left.location.id), fs::absolute(root_) / "sub");
    EXPECT_EQ(names(PaneId::Left), std::vector<std::string>{"inside.asm"});
    EXPECT_EQ(fm_app().active, PaneId::Right);
    ASSERT_EQ(fm_app().config.places.bookmarks.size(), 1u);
    EXPECT_EQ(fm_app().config.places.bookmarks[0].path, (home_ / "user" / "mark").string());
}

} // namespace

// The file manager's menus in the studio's bar while its tab is in front, tried headless as a user would: F10
// and the arrows, or the pointer on what the bar draws. The bar reads as the file manager's menus with the
// project entries and the studio's menus merged in; New Disk Image… makes D64 and D81 images that the disk
// library opens, cc1541 writes into and cbmconvert extracts; About and Licences open and close; with an editor
// tab in front again the editor's menus lead.
namespace file_manager_menus {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::PaneId;
namespace fs = std::filesystem;
using Item = ui::menu::Item<Message>;
using Menus = std::vector<ui::menu::Menu<Message>>;
using Ui = gui::Headless<Held, Message>;

std::vector<std::string> titles(const Menus& menus) {
    std::vector<std::string> out;
    for (const auto& menu : menus)
        out.push_back(menu.title);
    return out;
}

std::vector<std::string> labels(const Menus& menus, std::string_view title) {
    std::vector<std::string> out;
    const auto menu = std::ranges::find(menus, title, &ui::menu::Menu<Message>::title);
    if (menu == menus.end())
        return out;
    for (const auto& entry : menu->entries) {
        const auto* item = std::get_if<Item>(&entry);
        out.push_back(item ? item->label : "-");
    }
    return out;
}

const Item* find(const Menus& menus, std::string_view label) {
    for (const auto& menu : menus)
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<Item>(&entry); item && item->label == label)
                return item;
    return nullptr;
}

// The message a chosen item runs, from inside its MenuChosen.
const Message* carried(const Item& item) {
    const auto* chosen = std::get_if<msg::MenuChosen>(&item.message);
    return chosen && chosen->message ? chosen->message.get() : nullptr;
}

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class FileManagerMenus : public FileManagerWindow {
  protected:
    // F10, the arrows and Enter to the entry `label` of the menu `title`, as the bar stands now.
    void choose_by_keys(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label << " is not an enabled entry";
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }

    // A press on the menu title as drawn, then on the entry as its dropdown draws it.
    void choose_by_pointer(std::string_view title, std::string_view label) {
        (*ui_)->render();
        const auto at_title = drawn_text(*ui_, title);
        ASSERT_TRUE(at_title) << title;
        (*ui_)->click(at_title->center());
        (*ui_)->render();
        ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app().menu_bar)) << title;
        const auto at_entry = drawn_text(*ui_, label);
        ASSERT_TRUE(at_entry) << label;
        (*ui_)->click(at_entry->center());
        (*ui_)->render();
        EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app().menu_bar));
    }

    void open_file_manager_by_keys() {
        choose_by_keys("Window", "File Manager");
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty();
        }));
    }

    bool shows(std::string_view text) {
        (*ui_)->render();
        return drawn_text(*ui_, text).has_value();
    }

    // New Disk Image… in the right pane (the home folder): the file name in the focused field, the disk name
    // after Tab, the format by a press on its button, and Enter.
    void make_image(std::string_view file, std::string_view format, std::string_view disk_name) {
        if (fm_app().active != PaneId::Right)
            press(gui::Key::named(gui::NamedKey::Tab)); // Tab switches panes
        ASSERT_EQ(fm_app().active, PaneId::Right);
        choose_by_keys("File", "New Disk Image…");
        ASSERT_TRUE(fm_app().dialog);
        ASSERT_TRUE(shows("New disk image"));
        (*ui_)->type_text(file);
        press(gui::Key::named(gui::NamedKey::Tab));
        (*ui_)->type_text(disk_name);
        (*ui_)->render();
        const auto button = drawn_text(*ui_, format);
        ASSERT_TRUE(button) << format;
        (*ui_)->click(button->center());
        (*ui_)->render();
        press(gui::Key::named(gui::NamedKey::Enter));
    }

    // Whether the dock's Notices list shows the text within its visible rows (or, with no room for the list, its
    // header line does).
    bool notice_in_view(std::string_view text) {
        (*ui_)->render();
        const gui::Id list("fm-dock-scroll");
        const auto area = (*ui_)->bounds_of(list);
        if (!area)
            return drawn_text(*ui_, text).has_value();
        struct Probe final : gui::Operation {
            std::optional<double> offset;
            void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF,
                            gui::ScrollTarget& target) override {
                if (id == gui::Id("fm-dock-scroll"))
                    offset = target.offset().y();
            }
        };
        auto probe = std::make_shared<Probe>();
        (*ui_)->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{probe}, {}}});
        for (const auto& [bounds, drawn] : drawn_texts(*ui_))
            if (drawn == text && area->contains(bounds.center() - QPointF(0, probe->offset.value_or(0))))
                return true;
        return false;
    }

    std::string dialog_fields() {
        if (!fm_app().dialog)
            return "closed";
        const auto* create = std::get_if<fm::dialog::Create>(&*fm_app().dialog);
        return create ? fmt::format("'{}' '{}' '{}' format {}", create->name, create->disk_name, create->disk_id,
                                    create->image_format)
                      : "another";
    }
};

TEST_F(FileManagerMenus, WithItsTabInFrontTheFileManagersMenusLeadAndAnEditorTabBringsTheEditorsBack) {
    show();
    const auto editor_titles = titles(menu_bar::studio_menus(app()));
    open_file_manager_by_keys();
    const Menus menus = menu_bar::studio_menus(app());
    EXPECT_EQ(titles(menus),
              (std::vector<std::string>{"File", "Edit", "Go", "View", "Help", "Build", "Machine", "Window"}));
    // The project entries lead the File menu without the Explorer's own four, then the file manager's items.
    const auto file = labels(menus, "File");
    const auto own = std::ranges::find(file, "New File…");
    ASSERT_NE(own, file.end());
    const std::vector<std::string> inserted(file.begin(), own);
    EXPECT_EQ(inserted.front(), "New Project…");
    EXPECT_EQ(inserted[inserted.size() - 2], "Remove Folder from Explorer");
    EXPECT_EQ(inserted.back(), "-");
    for (const char* dropped : {"New Folder…", "Rename…", "Move to Trash…"})
        EXPECT_EQ(std::ranges::count(inserted, dropped), 0) << dropped;
    ASSERT_GE(file.end() - own, 3);
    EXPECT_EQ(std::vector<std::string>(own, own + 3),
              (std::vector<std::string>{"New File…", "New Folder…", "New Disk Image…"}));
    EXPECT_EQ(file.back(), "Quit");
    EXPECT_EQ(labels(menus, "Help"),
              (std::vector<std::string>{"Keyboard Shortcuts", "File Manager Preferences…", "-", "Third-Party Licences",
                                        "About Tamlore File Manager", "-", "Keyboard Shortcuts…", "-",
                                        "Report a Problem…", "About Tamlore Corvana"}));
    EXPECT_EQ(find(menus, "Next Theme"), nullptr);
    EXPECT_EQ(find(menus, "Hide Menu Bar"), nullptr);
    // The project entries' Settings… is the studio's; the file manager's own is renamed.
    EXPECT_EQ(std::ranges::count(file, "Settings…"), 1);
    EXPECT_EQ(find(menus, "Settings…")->shortcut, "Ctrl+Shift+,");
    // Shortcut texts: the file manager's stay but for four; the studio's Quit request keeps ⌘Q.
    EXPECT_EQ(find(menus, "New File…")->shortcut, "F4");
    EXPECT_EQ(find(menus, "Select All")->shortcut, "Ctrl+Shift+A");
    for (const char* bare : {"Run", "File Manager Preferences…", "Keyboard Shortcuts", "Go to Bookmark or Recent…"})
        EXPECT_EQ(find(menus, bare)->shortcut, std::nullopt) << bare;
    EXPECT_EQ(find(menus, "Quit")->shortcut, "Ctrl+Shift+Q");
    ASSERT_NE(carried(*find(menus, "Quit")), nullptr);
    EXPECT_TRUE(std::holds_alternative<msg::Quit>(*carried(*find(menus, "Quit"))));
    // The file manager's items go to this instance of it, as the file manager's own menu commands.
    const auto* swap = carried(*find(menus, "Swap Sides"));
    ASSERT_NE(swap, nullptr);
    const auto* wrapped = std::get_if<msg::FileManager>(swap);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->instance, app().file_manager.instance);
    EXPECT_TRUE(std::holds_alternative<fm::msg::MenuCommand>(*wrapped->message));

    // What the bar draws is that bar: the titles, and View's dropdown with its rows.
    for (const auto& title : titles(menus))
        EXPECT_TRUE(shows(title)) << title;
    (*ui_)->click(drawn_text(*ui_, "View")->center());
    for (const char* row : {"Swap Sides", "Show Hidden Files", "Hide Notices & Transfers", "Larger Text"})
        EXPECT_TRUE(shows(row)) << row;
    // Escape closes the dropdown and leaves the bar armed; a second Escape gives the window back.
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_FALSE(shows("Swap Sides"));
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app().menu_bar));

    // A click on main.asm's tab brings it to the front, and with it the editor's menus.
    (*ui_)->render();
    std::optional<QRectF> tab; // the topmost "main.asm": the file manager's panes list it too
    for (const auto& [bounds, text] : drawn_texts(*ui_))
        if (text == "main.asm" && (!tab || bounds.top() < tab->top()))
            tab = bounds;
    ASSERT_TRUE(tab);
    (*ui_)->click(tab->center());
    ASSERT_TRUE(run_until([&] { return !file_manager_tab::active(app()); }))
        << app().editor.host_tabs.size() << " host tabs, focus " << static_cast<int>(app().focus);
    EXPECT_EQ(titles(menu_bar::studio_menus(app())), editor_titles);
    EXPECT_EQ(find(menu_bar::studio_menus(app()), "Swap Sides"), nullptr);
    EXPECT_FALSE(shows("Go"));
}

TEST_F(FileManagerMenus, ItemsChosenByKeysAndByThePointerReachTheFileManager) {
    home_.write("user/.hidden-notes", "h");
    show();
    open_file_manager_by_keys();
    const PaneId active = fm_app().active;
    ASSERT_FALSE(fm_app().pane(active).show_hidden);
    choose_by_keys("View", "Show Hidden Files");
    EXPECT_TRUE(fm_app().pane(active).show_hidden);
    EXPECT_NE(find(menu_bar::studio_menus(app()), "Hide Hidden Files"), nullptr);

    const float size = fm_app().text_size;
    choose_by_pointer("View", "Larger Text");
    EXPECT_EQ(fm_app().text_size, size + 1);
    choose_by_pointer("View", "Smaller Text");
    EXPECT_EQ(fm_app().text_size, size);
    choose_by_pointer("View", "Hide Hidden Files");
    EXPECT_FALSE(fm_app().pane(active).show_hidden);
}

TEST_F(FileManagerMenus, WhileItsDialogIsOpenTheKeysAreTheFileManagersAndEscapeClosesIt) {
    show();
    open_file_manager_by_keys();
    choose_by_keys("File", "New Disk Image…");
    ASSERT_TRUE(fm_app().dialog);
    ASSERT_TRUE(shows("New disk image"));
    // The studio's ⌘J would show or hide the terminal; with the dialog open the key is the file manager's.
    const bool terminal_shown = app().terminal_visible;
    press(gui::Key::character("j"), gui::Modifiers::command_key());
    EXPECT_EQ(app().terminal_visible, terminal_shown);
    EXPECT_TRUE(fm_app().dialog);
    // The dialog's name field takes Escape; the studio passes it on and the dialog closes.
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_FALSE(fm_app().dialog) << dialog_fields();
    EXPECT_FALSE(shows("New disk image"));
}

TEST_F(FileManagerMenus, AboutAndLicencesOpenFromTheHelpMenuAndClose) {
    show();
    open_file_manager_by_keys();
    choose_by_pointer("Help", "About Tamlore File Manager");
    EXPECT_EQ(fm_app().card, fm::Card::About);
    EXPECT_TRUE(shows("About"));
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_EQ(fm_app().card, fm::Card::None);
    EXPECT_FALSE(shows("About"));

    choose_by_keys("Help", "Third-Party Licences");
    EXPECT_EQ(fm_app().card, fm::Card::Licences);
    const auto close = drawn_text(*ui_, "Close (Esc)");
    ASSERT_TRUE(close);
    EXPECT_TRUE(shows("Back"));
    (*ui_)->click(close->center());
    (*ui_)->render();
    EXPECT_EQ(fm_app().card, fm::Card::None);
    EXPECT_FALSE(shows("Close (Esc)"));

    // The licences' Back leads to About, whose Close leaves the panes in front.
    choose_by_keys("Help", "Third-Party Licences");
    ASSERT_TRUE(shows("Back"));
    (*ui_)->click(drawn_text(*ui_, "Back")->center());
    (*ui_)->render();
    EXPECT_EQ(fm_app().card, fm::Card::About);
    (*ui_)->click(drawn_text(*ui_, "Close (Esc)")->center());
    (*ui_)->render();
    EXPECT_EQ(fm_app().card, fm::Card::None);
}

// A program cc1541 writes into the image, and what cbmconvert extracts from it again. cc1541's own check (-V)
// refuses every D81, its own blank ones too, so the extraction is the check.
std::string written_and_extracted(const fs::path& image, const fs::path& scratch) {
    const std::string program("\x01\x08\x0b\x08\x0a\x00\x9e\x32\x30\x36\x31\x00\x00\x00\xee\x20\xd0\x60", 18);
    { std::ofstream(scratch / "hello.prg", std::ios::binary) << program; }
    const auto written = ::test_support::run_program({"cc1541", "-f", "hello", "-w", "hello.prg", image.string()},
                                                     {.cwd = scratch, .env = {"LC_ALL=C"}});
    EXPECT_TRUE(written.success()) << written.start_error << written.out << written.err;
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    const auto unpacked =
        ::test_support::run_program({"cbmconvert", "-N", "-d", image.string()}, {.cwd = out, .env = {"LC_ALL=C"}});
    EXPECT_TRUE(unpacked.success()) << unpacked.start_error << unpacked.out << unpacked.err;
    for (const auto& item : fs::directory_iterator(out))
        if (lower(item.path().filename().string()).starts_with("hello"))
            return read_file(item.path()) == program ? "hello" : "changed";
    return "missing";
}

TEST_F(FileManagerMenus, NewDiskImageMakesD64AndD81ImagesThePeersRead) {
    show();
    open_file_manager_by_keys();
    const fs::path d64 = home_ / "user" / "game.d64";
    const fs::path d81 = home_ / "user" / "tools.d81";

    make_image("game.d64", "D64", "GAME");
    ASSERT_TRUE(run_until([&] { return fs::exists(d64) && fm_app().dialog == std::nullopt; }))
        << (fm_app().notices.empty() ? "" : fm_app().notices.back().text) << " dialog: " << dialog_fields();
    make_image("tools.d81", "D81", "TOOLS");
    ASSERT_TRUE(run_until([&] { return fs::exists(d81) && fm_app().dialog == std::nullopt; }))
        << (fm_app().notices.empty() ? "" : fm_app().notices.back().text);

    const struct {
        fs::path path;
        disk::cbm::Format format;
        std::uintmax_t size;
        const char* name;
    } made[] = {{d64, disk::cbm::Format::D64, 174848, "GAME"}, {d81, disk::cbm::Format::D81, 819200, "TOOLS"}};
    for (const auto& m : made) {
        EXPECT_EQ(fs::file_size(m.path), m.size) << m.path;
        const auto image = disk::cbm::open_image(m.path);
        ASSERT_TRUE(image) << m.path;
        EXPECT_EQ(image->format, m.format);
        EXPECT_EQ(image->name, m.name);
        EXPECT_TRUE(image->entries.empty());
        // The pane lists the new image where the user made it.
        EXPECT_TRUE(run_until([&] {
            return std::ranges::any_of(fm_app().pane(fm_app().active).rows(),
                                       [&](const auto& row) { return row.entry->name == m.path.filename(); });
        })) << m.path;
        TempFolder scratch;
        EXPECT_EQ(written_and_extracted(m.path, scratch.path()), "hello") << m.path;
    }

    // A name without the format's extension is refused in the dialog: it stays open with the reason under the
    // name, nothing is made, and the corrected name makes the image.
    const std::string before = read_file(d64);
    make_image("other.d81", "D64", "OTHER");
    const std::string refusal = "The filename must end in '.d64'.";
    ASSERT_TRUE(fm_app().dialog) << "the dialog stays open";
    ASSERT_TRUE(shows(refusal));
    const auto name_field = (*ui_)->bounds_of(gui::Id("fm-mutation-name"));
    const auto format_label = drawn_text(*ui_, "Format");
    ASSERT_TRUE(name_field && format_label);
    const auto reason = drawn_text(*ui_, refusal);
    EXPECT_GE(reason->top(), name_field->bottom()) << "under the name field";
    EXPECT_LE(reason->bottom(), format_label->top()) << "above the format row";
    EXPECT_FALSE(fs::exists(home_ / "user" / "other.d81"));
    EXPECT_TRUE(std::ranges::none_of(fm_app().notices, [&](const auto& n) { return n.text == refusal; }));
    for (int i = 0; i < 3; ++i)
        press(gui::Key::named(gui::NamedKey::Backspace)); // the name field has the keys again
    (*ui_)->type_text("d64");
    EXPECT_FALSE(shows(refusal)) << "an edit clears the reason";
    press(gui::Key::named(gui::NamedKey::Enter));
    EXPECT_TRUE(run_until([&] { return fs::exists(home_ / "user" / "other.d64") && !fm_app().dialog; }))
        << dialog_fields();

    // An existing file is never replaced; the notice says so, and the Notices list shows it, the newest, however
    // many came before.
    for (int i = 0; i < 8; ++i)
        std::ofstream(home_ / "user" / fmt::format("taken{}.d64", i)) << "taken";
    for (int i = 0; i < 8; ++i) {
        make_image(fmt::format("taken{}.d64", i), "D64", "AGAIN");
        const std::string said = fmt::format("'{}' already exists; nothing was overwritten.",
                                             (home_ / "user" / fmt::format("taken{}.d64", i)).string());
        ASSERT_TRUE(run_until([&] { return !fm_app().notices.empty() && fm_app().notices.back().text == said; }))
            << (fm_app().notices.empty() ? "" : fm_app().notices.back().text);
        EXPECT_TRUE(notice_in_view(said)) << i;
    }
    EXPECT_EQ(read_file(home_ / "user" / "taken0.d64"), "taken");
    EXPECT_EQ(read_file(d64), before);
}

} // namespace
} // namespace file_manager_menus
} // namespace studio::app::testing
