// The explorer inside the editor without a helper: its listings leave as reads in the workspace's
// scopes, answers made up here come back as completions, and the sidebar's keys and messages drive it.

#include "app/app_fixtures.hpp"
#include "modes/key_fixture.hpp"

#include <editor/workspace/explorer.hpp>

#include <gtest/gtest.h>

#include <map>

namespace editor::testing {
namespace {

using namespace app;
using gui::NamedKey;
using workspace::RowStatus;

// The path is the folder, a slash and the name, so "/w" and "sub" give "/w/sub". That string must
// equal the key in `listings` for the folder to be found when it is opened.
fs_agent::DirEntryFact entry(const std::string& folder, const std::string& name, bool is_folder) {
    return {fs_agent::WireName{name}, fs_agent::WirePath{folder + "/" + name},
            is_folder ? fs_agent::EntryKind::folder() : fs_agent::EntryKind::file()};
}

// Plays the host for one editor: a message or key goes in, the listing reads it queues are
// answered from `listings`, and the tests look at the rows that result.
class ExplorerInTheEditor : public ::testing::Test {
  protected:
    ExplorerInTheEditor() {
        // Workspace 5 has the single root /w numbered 9; the first test expects a listing read's
        // scope to be made of these two numbers.
        editor.bind_workspace(workspace::ExplorerState(5, {{"/w", 9}}, {}));
        listings["/w"] = {{entry("/w", "sub", true), entry("/w", "a.s", false)}, {}};
        listings["/w/sub"] = {{entry("/w/sub", "b.s", false)}, {}};
    }

    // Answers the listing reads the editor queued; a folder without a listing here does not exist. Gives
    // the other requests.
    std::vector<io::HostIoRequest> answer() {
        std::vector<io::HostIoRequest> others;
        for (io::HostIoRequest& request : editor.take_io_requests()) {
            auto* read = std::get_if<io::request::Read>(&request);
            auto* list = read ? std::get_if<fs_agent::read_op::List>(&read->op) : nullptr;
            // Null means either no read at all or a read of something other than a listing. Both
            // go back to the caller, which is how a test can see a file being opened.
            if (list == nullptr) {
                others.push_back(std::move(request));
                continue;
            }
            scopes.push_back(read->scope);
            fs_agent::protocol::Completion done;
            // Operation, path, scope and ticket all repeat the request, so the completion can be
            // matched to the read that is pending.
            done.op = fs_agent::OpKind::List;
            done.path = list->path;
            done.scope = read->scope;
            if (auto found = listings.find(list->path.path); found != listings.end())
                done.result = found->second;
            else
                done.result = std::unexpected(
                    fs_agent::FsError{fs_agent::OpKind::List, list->path, fs_agent::IoKind::NotFound, 2, "not there"});
            send(editor, msg::HostIo{io::completion::Completed{std::move(done), read->ticket}});
        }
        return others;
    }

    // Answers at once, so a folder opened by one key has its children before the next key.
    // Requests other than listings are dropped here.
    void key(gui::keyboard::KeyPressed press) {
        send(editor, msg::KeyEvent{gui::keyboard::Event(press)});
        (void)answer();
    }

    // Indents by one space per level of depth, so "  b.s" is a row at depth 2. Status rows are
    // included like the others.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const workspace::Row& row : editor.explorer->rows())
            out.push_back(std::string(row.depth, ' ') + row.label);
        return out;
    }

    EditorApp editor = fresh_editor();
    std::map<std::string, fs_agent::Listing> listings;
    std::vector<fs_agent::FsScope> scopes;
};

TEST_F(ExplorerInTheEditor, TheTreeKeysWalkExpandPinAndOpen) {
    send(editor, msg::Explorer{explorer_msg::Clicked{editor.explorer->rows().at(0).id}});
    (void)answer();
    EXPECT_TRUE(editor.sidebar_focused);
    // `scopes` grows with each answered listing and is not cleared, so this holds only while the
    // root's listing is the single one answered.
    EXPECT_EQ(scopes, (std::vector<fs_agent::FsScope>{{5, 9}})) << "the workspace and the root name the scope";
    key(named_press(NamedKey::ArrowDown));
    key(named_press(NamedKey::ArrowRight));
    EXPECT_EQ(labels(), (std::vector<std::string>{"w", " sub", "  b.s", " a.s"}));
    key(named_press(NamedKey::End));
    key(char_press("p"));
    EXPECT_TRUE(editor.explorer->pinned("/w/a.s"));
    key(named_press(NamedKey::Home));
    key(named_press(NamedKey::ArrowDown));
    key(named_press(NamedKey::ArrowLeft));
    EXPECT_EQ(labels(), (std::vector<std::string>{"w", " sub", " a.s"}));
    EXPECT_EQ(editor.active_document().text()->buffer().text().to_string(), "") << "no key reached a document";
    // With sub collapsed, b.s has no row, so one step down from sub lands on a.s.
    key(named_press(NamedKey::ArrowDown));
    // Sent without `key`, which would throw away the file read that the check below looks for.
    send(editor, msg::KeyEvent{gui::keyboard::Event(named_press(NamedKey::Enter))});
    const auto others = answer();
    EXPECT_TRUE(std::ranges::any_of(others, [](const io::HostIoRequest& request) {
        const auto* read = std::get_if<io::request::Read>(&request);
        return read && fs_agent::path_of(read->op) && fs_agent::path_of(read->op)->path == "/w/a.s";
    })) << "Enter opens the file";

    key(named_press(NamedKey::Escape));
    EXPECT_FALSE(editor.sidebar_focused);
}

TEST_F(ExplorerInTheEditor, AStoppedListingsReadIsLetGoAndAMissingFolderShowsWhy) {
    send(editor, msg::Explorer{explorer_msg::Clicked{editor.explorer->rows().at(0).id}});
    ASSERT_EQ(editor.pending_reads.size(), 1u);
    EXPECT_TRUE(editor.io_pending());
    // The tick carries its own time, two seconds ahead, so the listing counts as slow without the
    // test having to wait.
    send(editor, msg::Explorer{explorer_msg::Tick{std::chrono::steady_clock::now() + std::chrono::seconds(2)}});
    const workspace::Row slow = editor.explorer->rows().at(1);
    ASSERT_EQ(workspace::ExplorerState::row_status(slow), RowStatus::Slow);
    // Stop takes the id of the status row, not that of the folder's row above it.
    send(editor, msg::Explorer{explorer_msg::Stop{slow.id}});
    EXPECT_TRUE(editor.pending_reads.empty());
    EXPECT_FALSE(editor.io_pending());
    EXPECT_EQ(workspace::ExplorerState::row_status(editor.explorer->rows().at(1)), RowStatus::Stopped);
    // This also empties the queue, so the later `answer` calls see just what is queued from the
    // refresh on.
    const auto requests = editor.take_io_requests();
    EXPECT_TRUE(std::ranges::any_of(
        requests, [](const auto& r) { return std::holds_alternative<io::request::LoadingStopped>(r); }));

    // Only the folder's own listing goes; the listing of /w still names sub. The row therefore
    // survives the refresh, and opening it is what fails with NotFound.
    listings.erase("/w/sub");
    send(editor, msg::Explorer{explorer_msg::Refresh{}});
    (void)answer();
    send(editor, msg::Explorer{explorer_msg::Clicked{editor.explorer->rows().at(1).id}});
    (void)answer();
    EXPECT_EQ(labels(), (std::vector<std::string>{"w", " sub", "  sub no longer exists", " a.s"}));
}

TEST_F(ExplorerInTheEditor, RevealingAFileOutsideTheWorkspaceSaysSo) {
    EditorApp outside = EditorApp::with_document(text::TextDocument(), "/elsewhere/x.s");
    outside.bind_workspace(workspace::ExplorerState(5, {{"/w", 9}}, {}));
    send(outside, msg::Explorer{explorer_msg::RevealActiveFile{}});
    ASSERT_TRUE(outside.explorer->notice);
    EXPECT_EQ(outside.explorer->notice->text, "The active file is outside this workspace");
}

} // namespace
} // namespace editor::testing
