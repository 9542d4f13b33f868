// A headless editor over the real read helper and save agent, used the way a person would.

#include "app/app_fixtures.hpp"
#include "app/io_fixtures.hpp"
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_folder.hpp"

#include <editor/io/editor_io.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace editor::testing {
namespace {

using namespace app;

// Drives the editor through opening, saving, renaming, outside changes and closing, and checks
// both its state and the bytes on disk. Calls on the editor queue requests; drain() takes them
// out, deliver() carries results back, and poll() collects finished answers. settle() repeats this
// until nothing is pending, so a test calls it before looking at a result. Tests about timing do
// the steps by hand instead, to hold an answer back or to change the disk between two of them.
// Members are destroyed in reverse order, so the folder outlives the editor and its input and
// output.
class EditorOverHelper : public ::testing::Test {
  protected:
    EditorOverHelper() : io_(TAMLORE_CORVANA_EXE), editor_(fresh_editor()) {}

    // Carries requests to the helper and the save agent until the editor waits for nothing.
    void settle() { ASSERT_TRUE(settle_io(io_, editor_)) << "requests still pending"; }

    // send() runs the background jobs that the message starts; settle() then carries the file
    // requests that came out of them.
    void message(Message m) {
        send(editor_, std::move(m));
        settle();
    }

    // The active document must hold text: text() is dereferenced unchecked, and a document opened
    // as bytes has none to give.
    std::string active_text() const { return editor_.active_document().text()->buffer().text().to_string(); }

    // The returned task is dropped, so this suits documents that already have a path. An untitled
    // one answers with a Save As dialog in that task, and nothing would be written.
    void save_active() {
        (void)editor_.request_save(io::after_save::Stay{});
        settle();
    }

    TempFolder folder_;
    io::EditorIo io_;
    EditorApp editor_;
};

// Walks one file through the ways of opening it in sequence; later steps rely on the tab that the
// earlier ones left behind.
TEST_F(EditorOverHelper, OpeningPreviewNailedAtAPositionAndThroughALinkGiveOneTab) {
    std::string a = folder_.write("a.asm", "lda #1\nsta $d020\nrts\n");
    std::string b = folder_.write("b.asm", "nop\n");
    std::filesystem::create_symlink(a, folder_ / "link.asm");

    editor_.open_file_preview(a);
    settle();
    EXPECT_EQ(editor_.tabs.size(), 1u);
    EXPECT_EQ(active_text(), "lda #1\nsta $d020\nrts\n");
    EXPECT_FALSE(editor_.tab_is_nailed(0));

    editor_.open_file_preview(b); // reuses the preview tab
    settle();
    EXPECT_EQ(editor_.tabs.size(), 1u);
    EXPECT_EQ(active_text(), "nop\n");

    // The preview tab showing b.asm is taken over by a.asm and becomes nailed, so the count stays
    // at one.
    editor_.open_file_nailed(a);
    settle();
    EXPECT_EQ(editor_.tabs.size(), 1u);
    EXPECT_TRUE(editor_.tab_is_nailed(0));

    editor_.open_file_at(a, 2, 5);
    settle();
    EXPECT_EQ(editor_.tabs.size(), 1u);
    EXPECT_EQ(editor_.active_pane().caret().value, 11u);

    editor_.open_file_nailed(folder_ / "link.asm");
    settle();
    EXPECT_EQ(editor_.tabs.size(), 1u) << "the link names the open file";
    EXPECT_EQ(editor_.active_document().path, a);
    // The recent list holds the resolved path, so it is compared with canonical() and not with the
    // name the test used.
    EXPECT_EQ(editor_.recent_files.front(), std::filesystem::canonical(a).string());

    // A jump asked for while the file is still being read lands once the text arrives.
    std::string c = folder_.write("c.asm", "one\ntwo\nthree\nfour\n");
    editor_.open_file_in_new_tab(c);
    // Without this check the file might already be loaded, and the jump below would not be one
    // that has to wait.
    ASSERT_TRUE(editor_.active_document().is_loading());
    editor_.open_file_at(c, 3, 2);
    settle();
    EXPECT_EQ(editor_.tabs.size(), 2u);
    EXPECT_EQ(editor_.active_pane().caret().value, 9u) << "line 3, column 2";
    EXPECT_EQ(editor_.active_document().path, c);

    // A jump through the link to the file open under its own name moves the caret there too.
    editor_.open_file_at(folder_ / "link.asm", 3, 1);
    settle();
    EXPECT_EQ(editor_.active_document().path, a);
    EXPECT_EQ(editor_.active_pane().caret().value, 17u) << "line 3 of a.asm";
}

TEST_F(EditorOverHelper, AJumpIntoAFileStillOpeningAtStartLandsWhereverTheReadsFinish) {
    // As a project opens its entry file and a click on a build error asks for a line before it arrives.
    std::string entry = folder_.write("main.asm", "; demo\n!cpu 6510\nstart\n        jmp strat\n");
    editor_.open_file(entry);
    // No settle() between the two calls: the jump must be asked for while the first read is still
    // out.
    editor_.open_file_at(entry, 4, 13);
    settle();
    EXPECT_EQ(editor_.tabs.size(), 1u);
    EXPECT_EQ(editor_.active_document().path, entry);
    EXPECT_EQ(editor_.active_pane().caret().value, 35u) << "line 4, column 13";
}

TEST_F(EditorOverHelper, AFileStillOpeningAtStartLandsBehindATabOpenedMeanwhile) {
    // As a loaded machine is still reading the project's entry file when a program is opened from the
    // Explorer in a tab of its own, and the program's read finishes first.
    std::string entry = folder_.write("main.asm", "; demo\n");
    // The length is given because the bytes contain a zero, where a plain C string would end.
    std::string program = folder_.write("demo.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x9e", 7));
    editor_.open_file(entry);
    io::deliver(io_, editor_, io_.drain(editor_));
    std::vector<io::HostIoCompletion> held;
    // The finished read is collected but not delivered, so the editor still believes that the
    // entry file is loading.
    ASSERT_TRUE(eventually([&] {
        for (auto& done : io_.poll(editor_))
            held.push_back(std::move(done));
        return !held.empty();
    })) << "the entry file is read";

    editor_.open_file_in_new_tab(program);
    // Carries requests and answers for the program while the entry file's answer stays in held.
    // settle() would not do here, as it waits for the entry file too.
    ASSERT_TRUE(eventually([&] {
        io::deliver(io_, editor_, io_.drain(editor_));
        io::deliver(io_, editor_, io_.poll(editor_));
        return !editor_.active_document().is_loading();
    })) << "the program is read";
    // The late answer must fill the tab behind without bringing it to the front.
    io::deliver(io_, editor_, std::move(held));
    settle();

    ASSERT_EQ(editor_.tabs.size(), 2u);
    EXPECT_EQ(editor_.active_document().path, program) << "the tab opened last stays in front";
    EXPECT_TRUE(editor_.active_document().is_bytes());
    ASSERT_TRUE(editor_.focus_open_path(entry));
    EXPECT_EQ(active_text(), "; demo\n") << "the entry file is in its tab behind";
}

// Opens files with different encodings and line endings, saves them after edits that cancel out,
// and compares the result byte for byte with an untouched copy.
TEST_F(EditorOverHelper, EncodingsAndLineEndingsSurviveASave) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The Latin-1 bytes are not valid UTF-8: written back as UTF-8, the E9 would become the two
    // bytes C3 A9. The mixed case has all three line endings and no final one, so making them
    // uniform or adding a last line end would show.
    std::vector<Case> cases{
        {"utf8.txt", "gr\xC3\xBC\xC3\x9F dich\n\xE2\x82\xAC\n"},
        {"latin1.txt", "caf\xE9\r\nna\xEFve\r\n"},
        {"mixed.txt", "one\r\ntwo\nthree\rfour"},
    };
    for (const auto& c : cases) {
        std::string path = folder_.write(c.name, c.bytes);
        std::string copy = folder_.write(c.name + ".orig", c.bytes);
        editor_.open_file_nailed(path);
        settle();
        type_into_active(editor_, "!");
        ASSERT_TRUE(editor_.active_document_mut().text()->undo());
        type_into_active(editor_, "");
        // An edit and its undo leave the saved revision behind; saving writes the same bytes.
        auto* text = editor_.active_document_mut().text();
        // Taken after the undo, so it is the end of the original text. The x goes in at this
        // offset and is removed as the range from end to end + 1.
        auto end = text::CharOffset(text->buffer().len_chars());
        ASSERT_TRUE(text->replace(text::CharRange::empty_at(end), "x"));
        ASSERT_TRUE(text->replace(text::CharRange::ordered(end, end + 1), ""));
        save_active();
        EXPECT_FALSE(editor_.active_document().is_modified()) << c.name;
        // cmp reads both files from disk, so the comparison does not depend on how the editor
        // decodes them.
        auto cmp = run_program({"cmp", path, copy}, "", {"LC_ALL=C"});
        EXPECT_EQ(cmp.exit_status, 0) << c.name << ": " << cmp.out;
    }
}

// One document goes through its whole life here, and the steps build on each other: the path set
// by Save As is the one renamed, and the renamed file is the one saved on closing.
TEST_F(EditorOverHelper, EditSaveSaveAsRenameCloseAndQuit) {
    std::string a = folder_.write("a.txt", "hello\n");
    // Makes the end of the last tab a request to the host, which the last lines of the test look
    // for.
    editor_.host_owns_quit = true;
    editor_.open_file_nailed(a);
    settle();
    type_into_active(editor_, "world\n");
    save_active();
    EXPECT_EQ(read_bytes(a), "hello\nworld\n");

    DocumentId id = editor_.active_pane().document;
    std::string copy = folder_ / "copy.txt";
    // Stands for the answer of a Save As dialog. The purpose carries the document's id, and the
    // document takes over the new path once it is written.
    message(msg::SavePathChosen{copy, io::SavePurpose{std::nullopt, io::after_save::Stay{}, id, {}}});
    EXPECT_EQ(read_bytes(copy), "hello\nworld\n");
    EXPECT_EQ(editor_.active_document().path, copy);

    send(editor_, msg::BeginRename{StripTarget{TargetKind::Tab, *editor_.active_tab_id()}});
    send(editor_, msg::RenameInputChanged{"renamed.txt"});
    message(msg::CommitRename{});
    EXPECT_EQ(editor_.status->text, "Renamed to renamed.txt");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "renamed.txt"));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(editor_.active_document().path, folder_ / "renamed.txt");

    // Renaming onto an existing file is refused and replaces nothing.
    send(editor_, msg::BeginRename{StripTarget{TargetKind::Tab, *editor_.active_tab_id()}});
    send(editor_, msg::RenameInputChanged{"a.txt"});
    message(msg::CommitRename{});
    // a.txt still exists from the start of the test, as Save As wrote a second file and left the
    // first alone.
    EXPECT_EQ(editor_.status->text, "a.txt already exists");
    EXPECT_EQ(read_bytes(a), "hello\nworld\n");

    for (const std::string& name : std::vector<std::string>{"..", "a/b", std::string(300, 'n')}) {
        send(editor_, msg::BeginRename{StripTarget{TargetKind::Tab, *editor_.active_tab_id()}});
        send(editor_, msg::RenameInputChanged{name});
        message(msg::CommitRename{});
        // The reserved name and the separator are turned down as a matter for attention. The name
        // of 300 characters is an operation that failed, because common Linux file systems allow
        // 255 bytes for a name.
        EXPECT_EQ(editor_.status->tone, name.size() == 300 ? io::Tone::Failure : io::Tone::Attention) << name;
        EXPECT_EQ(editor_.active_document().path, folder_ / "renamed.txt");
    }

    type_into_active(editor_, "unsaved");
    message(msg::CloseTab{0});
    // Unsaved text holds the close back behind a question; answering it with Save writes the file
    // and then finishes the close.
    ASSERT_TRUE(editor_.prompt);
    message(msg::PromptSave{});
    EXPECT_EQ(read_bytes(folder_ / "renamed.txt"), "hello\nworld\nunsaved");
    auto host = editor_.take_host_requests();
    ASSERT_EQ(host.size(), 1u);
    EXPECT_EQ(host[0], HostRequest(host_request::CloseWindow{}));
}

// A bare name is taken relative to the open document's folder. An existing file there is left as
// it is, while a free name is written.
TEST_F(EditorOverHelper, CommandLineWriteOntoAnotherExistingFileIsRefused) {
    std::string a = folder_.write("a.txt", "mine\n");
    std::string other = folder_.write("other.txt", "keep me\n");
    editor_.open_file_nailed(a);
    settle();
    editor_.write_to_named_path("other.txt");
    settle();
    EXPECT_EQ(read_bytes(other), "keep me\n");
    EXPECT_EQ(editor_.status->text, "Not written: " + other + " already exists");
    EXPECT_EQ(editor_.status->tone, io::Tone::Attention);
    editor_.write_to_named_path("fresh.txt");
    settle();
    EXPECT_EQ(read_bytes(folder_ / "fresh.txt"), "mine\n");
}

// Covers the gap between the check that a name is free and the write itself. The file is created
// in that gap, so the write has to notice it on its own.
TEST_F(EditorOverHelper, AFileAppearingUnderTheNameAfterTheCheckIsKept) {
    std::string a = folder_.write("a.txt", "mine\n");
    editor_.open_file_nailed(a);
    settle();
    editor_.write_to_named_path("late.txt");
    // The helper answers that nothing lives at the name; the write then waits in the editor.
    io::deliver(io_, editor_, io_.drain(editor_));
    // Polls without draining, so the write that follows the check is queued in the editor but not
    // yet sent. Using settle() here would complete it before the other file appears.
    ASSERT_TRUE(eventually([&] {
        io::deliver(io_, editor_, io_.poll(editor_));
        return !editor_.pending_writes.empty();
    }));
    std::string late = folder_.write("late.txt", "someone else's\n");
    settle();
    EXPECT_EQ(read_bytes(late), "someone else's\n");
    EXPECT_EQ(editor_.status->text, "Not written: " + late + " already exists");
    EXPECT_EQ(editor_.status->tone, io::Tone::Attention);
    EXPECT_EQ(editor_.active_document().path, a);
    // The two entries are a.txt and late.txt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 2) << "no temporary left";
}

// The answer to a Save As dialog arrives after another document has become active. The id in the
// purpose decides what is written, not the active tab.
TEST_F(EditorOverHelper, SaveAnswerWritesTheDocumentItWasAskedFor) {
    editor_.create_new_tab();
    type_into_active(editor_, "untitled text");
    DocumentId untitled = editor_.active_pane().document;
    auto task = editor_.request_save(io::after_save::Stay{});
    ASSERT_FALSE(task.is_none()); // the Save As dialog
    std::string other = folder_.write("other.txt", "other\n");
    editor_.open_file_nailed(other);
    settle();
    // If the untitled document were still active, the test would pass even when the id was
    // ignored.
    ASSERT_NE(editor_.active_pane().document, untitled);
    message(msg::SavePathChosen{folder_ / "chosen.txt",
                                io::SavePurpose{std::nullopt, io::after_save::Stay{}, untitled, {}}});
    EXPECT_EQ(read_bytes(folder_ / "chosen.txt"), "untitled text");
    EXPECT_EQ(read_bytes(other), "other\n");
}

TEST_F(EditorOverHelper, ASaveOntoAFullDiskKeepsTheOldFileAndTheEdits) {
    // A mount of 1 MiB can be filled without touching the disk that the rest of the test uses.
    ScratchMount disk(folder_ / "small", "size=1m");
    ASSERT_TRUE(disk.ok());
    std::string path = disk / "keep.txt";
    std::ofstream(path) << "old text\n";
    // The reference copy lies outside the small mount, so filling that one cannot affect it.
    std::string copy = folder_.write("keep.orig", "old text\n");
    editor_.open_file_nailed(path);
    settle();
    run_program({"dd", "if=/dev/zero", "of=" + disk / "filler", "bs=64k"}); // ends when the disk is full
    // Over 8 KiB of new text, so that the save needs room which the filled mount no longer has.
    const std::string typed = "new line\n" + std::string(8192, 'x');
    type_into_active(editor_, typed);

    save_active();
    auto cmp = run_program({"cmp", path, copy}, "", {"LC_ALL=C"});
    EXPECT_EQ(cmp.exit_status, 0) << cmp.out;
    EXPECT_TRUE(editor_.active_document().is_modified());
    EXPECT_EQ(active_text(), "old text\n" + typed);
    ASSERT_TRUE(editor_.status);
    EXPECT_EQ(editor_.status->tone, io::Tone::Failure);
    EXPECT_TRUE(editor_.status->text.starts_with("Save failed: ")) << editor_.status->text;
    EXPECT_NE(editor_.status->text.find("No space left on device"), std::string::npos) << editor_.status->text;
    EXPECT_EQ(editor_.status->text.find('\n'), std::string::npos);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "small"))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted before they are compared.
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "keep.txt"})) << "no temporary file stays behind";
}

TEST_F(EditorOverHelper, BinaryFilesOpenAsBytes) {
    // The length is given because the bytes end in zeros, which a plain C string would drop.
    std::string bin = folder_.write("prog.prg", std::string("\x01\x08\x00\x00", 4));
    editor_.open_file_nailed(bin);
    settle();
    ASSERT_TRUE(editor_.active_document().is_bytes());
    EXPECT_EQ(std::get<io::ByteContent>(editor_.active_document().content).bytes, std::string("\x01\x08\x00\x00", 4));
    // The refusal comes back directly from the call, so no settle() is needed before looking at
    // it.
    EXPECT_EQ(editor_.submit_write(editor_.active_pane().document, std::nullopt, io::after_save::Stay{}).error(),
              io::WriteRefusal::ByteView);
}

// Files large enough to come from the helper's descriptor and to be loaded by several threads: the text
// is read where the read left it, and control bytes spread through valid UTF-8 still make it bytes.
TEST_F(EditorOverHelper, LargeFilesOpenAsTextOrBytesByWhatTheyHold) {
    std::string source;
    // Whole lines are added until the size reaches 2 MiB, so the text may run past it by part of a
    // line.
    while (source.size() < (std::size_t{2} << 20))
        source += "\tlda #$20 ; caf\xC3\xA9\n";
    std::string controls = source;
    // Starting at the first byte and going on to the end, the control bytes turn up in whatever
    // part of the file is looked at.
    for (std::size_t i = 0; i < controls.size(); i += 64)
        controls[i] = '\x1B';
    const std::string text_path = folder_.write("big.s", source);
    const std::string bytes_path = folder_.write("big.bin", controls);

    editor_.open_file_nailed(bytes_path);
    settle();
    ASSERT_TRUE(editor_.active_document().is_bytes());
    // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which would print megabytes on a
    // failure.
    EXPECT_TRUE(std::get<io::ByteContent>(editor_.active_document().content).bytes == controls);

    editor_.open_file_nailed(text_path);
    settle();
    ASSERT_FALSE(editor_.active_document().is_bytes());
    EXPECT_TRUE(active_text() == source);
    type_into_active(editor_, "; top\n");
    save_active();
    std::ifstream saved(text_path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string on_disk((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(on_disk == source + "; top\n");
}

TEST_F(EditorOverHelper, OutsideChanges) {
    std::string a = folder_.write("a.txt", "one\n");
    editor_.open_file_nailed(a);
    settle();

    // Changed by another process while unmodified: reloaded.
    run_program({"sh", "-c", "printf 'two\\n' > \"$0\"; touch -d '2001-01-01' \"$0\"", a});
    // The old and new texts are both 4 bytes long, so the size does not give the change away. The
    // touch above sets a modification time far from the one the editor saw.
    editor_.check_files_on_disk();
    settle();
    EXPECT_EQ(active_text(), "two\n");
    ASSERT_TRUE(editor_.status.has_value());
    EXPECT_EQ(editor_.status->text, "a.txt changed on disk \u2014 reloaded");
    // The reload is one undoable edit.
    ASSERT_TRUE(editor_.active_document_mut().text()->undo());
    EXPECT_EQ(active_text(), "one\n");
    // Brings the reloaded text back, as the next part types after "two".
    ASSERT_TRUE(editor_.active_document_mut().text()->redo());

    // Changed while modified: the question, not a reload.
    type_into_active(editor_, "mine");
    // A different date from the first change, so that the modification time moves again.
    run_program({"sh", "-c", "printf 'three\\n' > \"$0\"; touch -d '2002-01-01' \"$0\"", a});
    editor_.check_files_on_disk();
    settle();
    EXPECT_TRUE(editor_.active_document().changed_on_disk);
    EXPECT_EQ(active_text(), "two\nmine");
    // Keeping the buffer clears the mark for the conflict, so the question is not left open.
    message(msg::KeepMine{});
    EXPECT_FALSE(editor_.active_document().changed_on_disk);

    // Deleted: no status, and the buffer now counts as modified.
    editor_.status.reset();
    // Takes "mine" out again before the file is removed.
    ASSERT_TRUE(editor_.active_document_mut().text()->undo());
    run_program({"rm", a});
    editor_.check_files_on_disk();
    settle();
    EXPECT_TRUE(editor_.active_document().missing_on_disk);
    EXPECT_TRUE(editor_.active_document().is_modified());
    EXPECT_FALSE(editor_.status);
}

TEST_F(EditorOverHelper, MovedFolderFollowsTheDocumentAndALockedPathRefuses) {
    std::filesystem::create_directory(folder_ / "src");
    std::string main = folder_.write("src/main.asm", "rts\n");
    editor_.open_file_nailed(main);
    settle();
    // The folder is moved on disk before the editor is told, because the document's canonical path
    // has to be resolved at the new place.
    run_program({"mv", folder_ / "src", folder_ / "lib"});
    editor_.relocate_documents(folder_ / "src", folder_ / "lib");
    settle();
    EXPECT_EQ(editor_.active_document().path, folder_ / "lib/main.asm");
    EXPECT_EQ(editor_.active_document().canonical_path, std::filesystem::canonical(folder_ / "lib/main.asm").string());

    // The lock is set on the folder and holds for the paths below it, both for opening and for
    // saving.
    editor_.set_external_write_locks({folder_ / "lib"});
    editor_.open_file_nailed(folder_ / "lib/other.asm");
    EXPECT_EQ(editor_.status->text, "File Manager is changing this path; try again when the transfer finishes");
    // The open is refused before a request is queued, so it does not matter that other.asm does
    // not exist.
    EXPECT_TRUE(editor_.io_requests.empty());
    type_into_active(editor_, "x");
    save_active();
    // The save while locked wrote nothing; the typed x lives on in the buffer alone.
    EXPECT_EQ(read_bytes(folder_ / "lib/main.asm"), "rts\n");

    // On release the unmodified file would be read again; a modified one keeps its buffer.
    editor_.set_external_write_locks({});
    settle();
    EXPECT_EQ(active_text(), "rts\nx");
}

// Saves three edited documents with one call and checks the order of the writes and the single
// report at the end.
TEST_F(EditorOverHelper, SaveAllWritesInIdOrderThenFinishesOnce) {
    std::vector<std::string> paths;
    for (std::string name : std::vector<std::string>{"1.txt", "2.txt", "3.txt"}) {
        paths.push_back(folder_.write(name, name + "\n"));
        editor_.open_file_nailed(paths.back());
        settle();
        type_into_active(editor_, "edited");
    }
    // The last opened tab moves to the front: the writes still follow the documents' ids.
    auto& strip = editor_.tabs.entries_mut();
    // Turns the tabs from 1, 2, 3 into 3, 1, 2, so that writing in tab order would give a
    // different result from writing in id order.
    std::ranges::rotate(strip, strip.end() - 1);
    ASSERT_TRUE(editor_.save_all_files(42));
    std::vector<std::string> written;
    io::deliver(io_, editor_, io_.drain(editor_));
    // Does the work of settle() by hand in order to see the answers as they pass. The path is
    // noted before the answer is moved into deliver(), and the drain at the end sends whatever
    // that answer set off.
    ASSERT_TRUE(eventually([&] {
        for (auto& done : io_.poll(editor_)) {
            if (auto* saved = std::get_if<io::completion::Saved>(&done))
                written.push_back(saved->path);
            io::deliver(io_, editor_, {std::move(done)});
        }
        io::deliver(io_, editor_, io_.drain(editor_));
        return !editor_.io_pending();
    }));
    EXPECT_EQ(written, paths);
    auto host = editor_.take_host_requests();
    ASSERT_EQ(host.size(), 1u);
    // The number given to save_all_files() comes back in the report, so the host can tell which
    // call has finished.
    EXPECT_EQ(host[0], HostRequest(host_request::SaveAllFinished{42}));
}

// The 100 reads are queued before any is carried out, so they reach the helper side together and
// must wait their turn.
TEST_F(EditorOverHelper, ManyReadsAtOnceWaitInsteadOfFailing) {
    for (int i = 0; i < 100; ++i)
        folder_.write("f" + std::to_string(i) + ".txt", std::to_string(i));
    for (int i = 0; i < 100; ++i)
        editor_.open_file_in_new_tab(folder_ / ("f" + std::to_string(i) + ".txt"));
    settle();
    int failed = 0;
    for (const auto& [id, doc] : editor_.documents)
        if (std::holds_alternative<io::load::Failed>(doc.load_state))
            ++failed;
    EXPECT_EQ(failed, 0);
    // The text after << is evaluated just when the check fails, so reading the status there does
    // not touch an empty optional.
    EXPECT_FALSE(editor_.status) << editor_.status->text;
}

} // namespace
} // namespace editor::testing
