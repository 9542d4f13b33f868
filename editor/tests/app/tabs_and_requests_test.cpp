/*
 * Drives an editor through messages and direct calls, then checks what it leaves behind in its
 * tabs, documents, status, prompt and request queues. Tests that need an editor build their own
 * with fresh_editor, so no state passes between them. File reads and writes end as queued
 * requests; the first save-all test plays the other side by taking the request and sending back a
 * completion with the same ticket. Answers for the host likewise wait in a queue until taken,
 * while the refusal, byte and path checks need no editor at all.
 */
#include "app/app_fixtures.hpp"

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using namespace app;

TEST(Tabs, ReplacingAModifiedDocumentOpensANewTab) {
    auto editor = fresh_editor();
    editor.create_tab(loaded_text("old", "/a.txt"), "", true);
    // The edit is what makes the plain replace below move to a new tab; with force set as the last
    // argument the same edit is dropped.
    type_into_active(editor, "!");
    PaneId pane = editor.active_pane().id;
    std::size_t before = editor.tabs.size();
    editor.replace_pane(pane, loaded_text("new", "/b.txt"), std::nullopt, false);
    EXPECT_EQ(editor.tabs.size(), before + 1);
    ASSERT_TRUE(editor.status);
    EXPECT_EQ(editor.status->text, "Opened in a new tab \u2014 the buffer it would have replaced has unsaved edits");
    // Ids are literal here: the document made by create_tab has id 2, so a further document in
    // fresh_editor would break this check and the contains(2) one below.
    EXPECT_EQ(editor.find_pane(pane)->document, 2u); // the edited buffer stays where it was

    // With force the buffer is replaced in place and dropped.
    editor.replace_pane(pane, loaded_text("newer", "/c.txt"), std::nullopt, true);
    EXPECT_FALSE(editor.documents.contains(2));
    EXPECT_EQ(*editor.documents.at(editor.find_pane(pane)->document).path, "/c.txt");
}

TEST(Tabs, ClosingTheOnlyTabInsideTheStudioLeavesTheStartPage) {
    auto editor = fresh_editor();
    editor.keep_last_tab = true;
    editor.host_owns_quit = true;
    editor.replace_pane(1, loaded_text("x", "/a.txt"), std::nullopt, false);
    send(editor, msg::CloseTab{0});
    ASSERT_EQ(editor.tabs.size(), 1u);
    EXPECT_EQ(editor.active_tab().title, "Start Page");
    EXPECT_TRUE(editor.is_welcome());
    // Closing the Start Page itself must neither empty the strip nor ask the host to quit,
    // although the host owns quitting here.
    send(editor, msg::CloseTab{0});
    EXPECT_EQ(editor.tabs.size(), 1u);
    EXPECT_TRUE(editor.host_requests.empty());
}

TEST(Tabs, AutomaticGroupColourTakesTheFirstUnusedSlot) {
    auto editor = fresh_editor();
    for (int i = 0; i < 3; ++i)
        editor.create_new_tab();
    auto ids = [&](std::size_t i) { return editor.tabs.entries()[i].id; };
    auto a = *editor.tabs.create_group({ids(0)});
    auto b = *editor.tabs.create_group({ids(1)});
    auto c = *editor.tabs.create_group({ids(2)});
    editor.tabs.group_mut(a)->color_slot = 0;
    editor.tabs.group_mut(b)->color_slot = 1;
    editor.tabs.group_mut(c)->color_slot = 2;
    // No colour given means automatic. Slots 0, 1 and 2 are taken, and the group's own slot 0
    // counts as taken too, so the answer is 3 and not 0.
    editor.apply_color(StripTarget{TargetKind::Group, a}, std::nullopt);
    EXPECT_EQ(editor.tabs.group(a)->color_slot, 3u);
}

TEST(Tabs, GroupingTheFirstTabLeftwardsDoesNothing) {
    auto editor = fresh_editor();
    editor.create_new_tab();
    editor.tabs.set_active(0);
    editor.group_with_neighbour(-1);
    EXPECT_TRUE(editor.tabs.groups().empty());
    // The same tab groups to the right, which shows that the call above did nothing for want of a
    // left neighbour.
    editor.group_with_neighbour(+1);
    EXPECT_EQ(editor.tabs.groups().size(), 1u);
}

TEST(Tabs, BlankRenameEndsWithoutChange) {
    auto editor = fresh_editor();
    // A name of three spaces counts as blank: the rename ends, and no status reports success or
    // failure.
    editor.rename = Rename{StripTarget{TargetKind::Tab, editor.tabs.entries()[0].id}, "   "};
    send(editor, msg::CommitRename{});
    EXPECT_FALSE(editor.rename);
    EXPECT_FALSE(editor.status);
}

TEST(Closing, PromptsNameTheDirtyDocuments) {
    auto editor = fresh_editor();
    editor.create_tab(loaded_text("a", "/one.txt"), "", true);
    type_into_active(editor, "1");
    TabId tab = *editor.active_tab_id();
    EXPECT_EQ(editor.close_prompt(tab_target(tab)), "Save changes to one.txt before closing it?");
    send(editor, msg::CloseTab{*editor.tabs.index_of(tab)});
    ASSERT_TRUE(editor.prompt);
    EXPECT_TRUE(std::holds_alternative<prompt::Close>(*editor.prompt));
    send(editor, msg::PromptDiscard{});
    EXPECT_FALSE(editor.tabs.index_of(tab));
}

TEST(Closing, StandaloneEditorWithOneCleanTabExits) {
    auto editor = fresh_editor();
    // Calls update itself because the exit shows in the returned task's actions, not in the
    // editor's state.
    auto task = update(editor, msg::CloseTab{0});
    bool exits = std::ranges::any_of(
        task.actions(), [](const gui::TaskAction& a) { return std::holds_alternative<gui::TaskAction::Exit>(a.kind); });
    EXPECT_TRUE(exits);
}

TEST(Tickets, ReadsAndWritesShareOneCounter) {
    auto editor = fresh_editor();
    auto first = editor.queue_file_read("/a", io::read_purpose::Reload{1});
    editor.create_tab(loaded_text("x", "/b.txt"), "", true);
    type_into_active(editor, "y");
    auto write = editor.submit_write(editor.active_pane().document, std::nullopt, io::after_save::Stay{});
    ASSERT_TRUE(write);
    // Tickets come from one sequence, so a read with ticket 5 would be followed by a write with
    // ticket 6.
    EXPECT_EQ(*write, first + 1);
    EXPECT_EQ(editor.io_requests.size(), 2u);
}

TEST(Refusals, StatusTextsAndTones) {
    auto never = io::status_of(io::WriteRefusal::NeverLoaded);
    EXPECT_EQ(never.text, "This file never loaded \u2014 reload it from disk before saving it");
    EXPECT_EQ(never.tone, io::Tone::Failure);
    EXPECT_EQ(io::status_of(io::WriteRefusal::ByteView).tone, io::Tone::Attention);
    io::RenameRefusal exists{io::RenameRefusal::Exists{"b.txt"}};
    EXPECT_EQ(exists.status().text, "b.txt already exists");
    EXPECT_EQ(exists.status().tone, io::Tone::Attention);
    io::RenameRefusal failed{io::RenameRefusal::Failed{"boom"}};
    EXPECT_EQ(failed.status().text, "Rename failed: boom");
    EXPECT_EQ(failed.status().tone, io::Tone::Failure);
}

// One control byte in 100 makes text binary and one in 101 does not. Tab, newline and carriage
// return do not count, nor do bytes from 0x80 up, but a vertical tab does: 1 in 51 is over the
// share. Empty input is text.
TEST(Binary, ControlByteShare) {
    struct Case {
        std::string bytes;
        bool binary;
    };
    std::vector<Case> cases{
        {"", false},
        {std::string(99, 'a') + "\x01", true},
        {std::string(100, 'a') + "\x01", false},
        {std::string("a\0b", 3), true},
        {"\t\n\r\t\n\r", false},
        {std::string(50, 'a') + "\x0b", true},
        {"\x80\xff\xe9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(io::is_binary(c.bytes), c.binary) << c.bytes.size();
}

TEST(HostRequests, SaveAllFinishedAndAQuitInOneUpdateBothReachTheHost) {
    auto editor = fresh_editor();
    editor.host_owns_quit = true;
    editor.create_tab(loaded_text("x", "/a.txt"), "", true);
    type_into_active(editor, "y");
    ASSERT_TRUE(editor.save_all_files(7));
    auto requests = editor.take_io_requests();
    ASSERT_EQ(requests.size(), 1u);
    auto ticket = std::get<io::request::Write>(requests[0]).ticket;
    send(editor, msg::HostIo{io::completion::Saved{"/a.txt", save_agent::outcome::Written{}, 1, ticket}});
    (void)editor.exit_saving(true);
    // Both requests are taken in one go, after both were made; the finished save has to come
    // first, with the 7 its caller passed in.
    auto host = editor.take_host_requests();
    ASSERT_EQ(host.size(), 2u);
    EXPECT_EQ(host[0], HostRequest(host_request::SaveAllFinished{7}));
    EXPECT_EQ(host[1], HostRequest(host_request::Quit{}));
}

TEST(HostRequests, SaveAllRefusalEndsWithOneFailure) {
    auto editor = fresh_editor();
    editor.create_tab(loaded_text("x", "/a.txt"), "", true);
    type_into_active(editor, "y");
    // A lock on the root covers every absolute path, so the write is refused, yet save_all_files
    // returns true: the failure reaches the caller as a host request with its number 3.
    editor.set_external_write_locks({"/"});
    ASSERT_TRUE(editor.save_all_files(3));
    auto host = editor.take_host_requests();
    ASSERT_EQ(host.size(), 1u);
    EXPECT_EQ(host[0], HostRequest(host_request::SaveAllFailed{
                           "a.txt: File Manager is changing this path; try again when the transfer finishes", 3}));
    EXPECT_FALSE(editor.host_save_all);
}

TEST(HostRequests, NothingToSaveAnswersFalse) {
    auto editor = fresh_editor();
    editor.create_tab(loaded_text("x", "/a.txt"), "", true);
    // False means no save was started and no host request will follow, so the return value is the
    // whole answer.
    EXPECT_FALSE(editor.save_all_files(1));
    EXPECT_TRUE(editor.take_host_requests().empty());
}

// Empty and "." components are skipped, and a folder matches by whole components: a bare prefix
// test would put /p/srcx under /p/src.
TEST(Paths, ComponentEquality) {
    EXPECT_TRUE(same_path("/a/b/", "/a//b"));
    EXPECT_TRUE(same_path("/a/./b", "/a/b"));
    EXPECT_TRUE(path_under("/p/src/main.asm", "/p/src"));
    EXPECT_FALSE(path_under("/p/srcx/a.asm", "/p/src"));
}

TEST(Saving, RefuseWhileSaving) {
    auto editor = fresh_editor();
    EXPECT_FALSE(editor.refuse_while_saving("closing"));
    editor.create_tab(loaded_text("x", "/a.txt"), "", true);
    type_into_active(editor, "y");
    ASSERT_TRUE(editor.submit_write(editor.active_pane().document, std::nullopt, io::after_save::Stay{}));
    // The write is still queued and no completion was sent, so the refusal holds; the word passed
    // in becomes part of the status text.
    EXPECT_TRUE(editor.refuse_while_saving("closing"));
    EXPECT_EQ(editor.status->text, "A save is still running \u2014 try closing again once it has finished");
    EXPECT_EQ(editor.status->tone, io::Tone::Attention);
}

TEST(Saving, CommandLineWriteNeedsAnAbsolutePathForUntitledBuffers) {
    auto editor = fresh_editor();
    type_into_active(editor, "text");
    editor.write_to_named_path("out.txt");
    EXPECT_EQ(editor.status->text, "`:w` needs an absolute path for a buffer that has no file yet");
    EXPECT_TRUE(editor.io_requests.empty());
}

} // namespace
} // namespace editor::testing
