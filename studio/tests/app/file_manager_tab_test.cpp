// The file manager in the studio's tab, headless, driven by messages over real folders: the tab and its
// two panes, copies that pass the gate against the editor's documents, a project switch that waits for
// the file manager to let go, late messages of an earlier instance, and the session kept with the project.

#include "services/workbench_fixture.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/file_manager_tab.hpp>
#include <studio/app/studio_settings.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <cstdlib>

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

    send(msg::OpenSettings{static_cast<std::uint8_t>(dialogs::Page::Machine)});
    EXPECT_FALSE(app_->dialogs.file_manager_focus);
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
} // namespace studio::app::testing
