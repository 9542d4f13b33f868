// Other programs change the files the editor shows: real shell commands write, remove and move them, and
// the host reports what it saw (the tick's on-disk check, the File Manager's notices and write locks).

#include "app/over_helper.hpp"
#include "modes/key_fixture.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace editor::testing {
namespace {

using namespace app;

// Real shell commands change files under an open editor, and the tests check the buffers, status
// texts, document flags and tabs that result. A test opens its documents, runs a script, hands the
// editor the report a host would give, and settles so that reads have landed before it looks. The
// write-lock tests build on the same fixture, add a document opened through a directory link, and
// set the list of locked paths. Tests that loop over cases share one folder, so each round starts
// with a fresh editor and puts back the files it needs.
constexpr std::string_view locked = "File Manager is changing this path; try again when the transfer finishes";

// Runs a shell script with the test's folder as $0.
void shell(const std::string& script, const std::string& folder) {
    // The first argument after the script of sh -c becomes $0, so scripts can quote "$0/..." and
    // need no path pasted in. LC_ALL=C keeps the tools' error texts untranslated in a failure
    // message.
    auto run = run_program({"sh", "-c", script, folder}, "", {"LC_ALL=C"});
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    ASSERT_EQ(run.exit_status, 0) << script << ": " << run.err;
}

// A rewrite another second than the one the editor saw, so the on-disk check cannot miss it.
std::string rewrite(const std::string& file, const std::string& text) {
    // The text is printf's format string inside single quotes: callers pass "two\\n" and printf
    // makes the line feed. A percent sign or a single quote in the text would change the command.
    // The touch runs only when the write succeeded.
    return "printf '" + text + "' > \"$0/" + file + "\" && touch -d '2001-02-03 04:05:06' \"$0/" + file + "\"";
}

class OutsideChanges : public OverHelper {
  protected:
    // src/main.asm open in its own tab next to other.txt, with "mine" typed when asked.
    DocumentId open_main(bool edited) {
        // Both folders are made on every call, because the looping tests remove src between
        // rounds.
        std::filesystem::create_directories(folder_ / "src");
        // The name srcx begins with src without lying below it, so a plain text comparison of path
        // prefixes would wrongly include it.
        std::filesystem::create_directories(folder_ / "srcx");
        folder_.write("srcx/a.asm", "untouched\n");
        open(folder_.write("other.txt", "other\n"));
        editor_.open_file_in_new_tab(folder_.write("src/main.asm", "one\n"));
        // The text must have arrived before anything can be typed into it.
        settle();
        // The file goes into the recent list without being opened, so it adds no document or tab
        // to the counts.
        editor_.record_recent(folder_ / "srcx/a.asm");
        if (edited)
            type_into_active(editor_, "mine");
        // Later status checks then see only what the outside change caused, not a message left
        // from opening or typing.
        editor_.status.reset();
        return editor_.active_pane().document;
    }
};

// One row: how the document is set up, what happens on disk, how the host reports it, and what
// must hold once the reads are done. Rows that expect the document to be gone set shown to false,
// and their text, path and flags are not compared.
struct Change {
    std::string name;
    bool edited;
    std::string script; // what another program does, with the folder as $0
    std::function<void(EditorApp&, const std::string& folder)> report;
    std::string text; // the buffer afterwards
    std::string path; // the document's path afterwards, below the folder
    std::string status;
    // Expected when the disk holds newer content but the edits were kept; an unedited buffer is
    // reloaded instead and leaves this false.
    bool changed_on_disk = false;
    bool missing_on_disk = false;
    bool shown = true;
};

// Has the signature of Change::report so that the table can name it directly; the folder goes
// unused because the check takes no path.
void tick(EditorApp& editor, const std::string&) {
    editor.check_files_on_disk();
}

TEST_F(OutsideChanges, EachChangeEndsWithTheBufferAndStatusItCalls) {
    // Rows come mostly in pairs, unedited and edited, since edits decide the outcome: after the
    // same rewrite to "two\n" the unedited buffer becomes "two\n" with a status, while the edited
    // one stays "one\nmine" with changed_on_disk set and no status. A removed file leaves its text
    // in the buffer either way.
    const std::vector<Change> changes{
        {"rewritten while unedited", false, rewrite("src/main.asm", "two\\n"), tick, "two\n", "src/main.asm",
         "main.asm changed on disk \u2014 reloaded"},
        {"rewritten while edited", true, rewrite("src/main.asm", "two\\n"), tick, "one\nmine", "src/main.asm", "",
         true},
        {"removed while unedited", false, "rm \"$0/src/main.asm\"", tick, "one\n", "src/main.asm", "", false, true},
        {"removed while edited", true, "rm \"$0/src/main.asm\"", tick, "one\nmine", "src/main.asm", "", false, true},
        {"folder moved", true, "mv \"$0/src\" \"$0/lib\"",
         [](EditorApp& e, const std::string& f) { e.relocate_documents(f + "/src", f + "/lib"); }, "one\nmine",
         "lib/main.asm", ""},
        {"file renamed", false, "mv \"$0/src/main.asm\" \"$0/src/moved.asm\"",
         [](EditorApp& e, const std::string& f) { e.relocate_documents(f + "/src/main.asm", f + "/src/moved.asm"); },
         "one\n", "src/moved.asm", ""},
        {"folder deleted", false, "rm -r \"$0/src\"",
         [](EditorApp& e, const std::string& f) { e.note_deleted_files({f + "/src"}); }, "one\n", "src/main.asm", "",
         false, true},
        {"folder removed while unedited", false, "rm -r \"$0/src\"",
         [](EditorApp& e, const std::string& f) { e.close_unedited_files_under(f + "/src"); }, "", "", "", false, false,
         false},
        {"folder removed while edited", true, "rm -r \"$0/src\"",
         [](EditorApp& e, const std::string& f) { e.close_unedited_files_under(f + "/src"); }, "one\nmine",
         "src/main.asm", ""},
        {"written by the File Manager while unedited", false, "printf 'three\\n' > \"$0/src/main.asm\"",
         [](EditorApp& e, const std::string& f) { e.notify_destination_written(f + "/src/main.asm"); }, "three\n",
         "src/main.asm", ""},
        {"written by the File Manager while edited", true, "printf 'three\\n' > \"$0/src/main.asm\"",
         [](EditorApp& e, const std::string& f) { e.notify_destination_written(f + "/src/main.asm"); }, "one\nmine",
         "src/main.asm", "", true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's documents, tabs and flags before the files they refer to are
        // removed.
        editor_ = fresh_editor();
        std::filesystem::remove_all(folder_ / "src");
        // The row that moves the folder leaves lib behind. Were it still there, another mv of src
        // to lib would put src inside it, as lib/src.
        std::filesystem::remove_all(folder_ / "lib");
        DocumentId id = open_main(c.edited);
        // The disk changes first and the report follows, so any read the report starts finds the
        // new state.
        shell(c.script, folder_.path());
        c.report(editor_, folder_.path());
        settle();
        EXPECT_EQ(status_text(), c.status);
        EXPECT_EQ(editor_.is_shown(id), c.shown);
        // The continue comes before documents.at(id), which throws when the id is no longer in the
        // map. The one tab left is that of other.txt.
        if (!c.shown) {
            EXPECT_EQ(editor_.tabs.size(), 1u);
            continue;
        }
        const DocumentState& doc = editor_.documents.at(id);
        EXPECT_EQ(text_of(id), c.text);
        EXPECT_EQ(doc.path, folder_ / c.path);
        EXPECT_EQ(doc.changed_on_disk, c.changed_on_disk);
        EXPECT_EQ(doc.missing_on_disk, c.missing_on_disk);
        // A file that is gone, or whose edits were kept against the disk, counts as modified.
        EXPECT_EQ(doc.is_modified(), c.edited || c.missing_on_disk);
    }
}

TEST_F(OutsideChanges, AMovedFolderRewritesTheRecentEntriesUnderItAndNoOther) {
    open_main(true);
    std::string main = folder_ / "src/main.asm";
    shell("mv \"$0/src\" \"$0/lib\"", folder_.path());
    // The editor is given only the folder's old and new names and has to work out which documents
    // and recent entries lie below it.
    editor_.relocate_documents(folder_ / "src", folder_ / "lib");
    settle();
    std::vector<std::string> recent = editor_.recent_files;
    // Exactly one entry: the old one is replaced, neither kept beside the new one nor doubled.
    EXPECT_EQ(std::ranges::count(recent, folder_ / "lib/main.asm"), 1) << ::testing::PrintToString(recent);
    EXPECT_EQ(std::ranges::count(recent, main), 0) << ::testing::PrintToString(recent);
    // This path also starts with the characters of the moved folder's path, yet it must stay as it
    // was.
    EXPECT_EQ(std::ranges::count(recent, folder_ / "srcx/a.asm"), 1) << ::testing::PrintToString(recent);
    EXPECT_EQ(editor_.active_document().canonical_path, folder_ / "lib/main.asm");
}

TEST_F(OutsideChanges, ClosingAnUneditedBufferWhoseFileWasDeletedAsksFirst) {
    open_main(false);
    shell("rm -r \"$0/src\"", folder_.path());
    // The notice names the folder, not the file, so the document has to be found by lying below
    // it.
    editor_.note_deleted_files({folder_ / "src"});
    // CloseTab takes a position in the strip, not an id, so the active tab's id is looked up
    // first. Nothing was typed here; the prompt appears because the buffer is now the only copy of
    // the text.
    send(editor_, msg::CloseTab{*editor_.tabs.index_of(*editor_.active_tab_id())});
    ASSERT_TRUE(editor_.prompt);
    EXPECT_EQ(editor_.close_prompt(tab_target(*editor_.active_tab_id())),
              "Save changes to main.asm before closing it?");
}

// A buffer with edits whose file changed: one stray r or Enter must not throw the edits away, and the reload
// itself is one step of undo.
TEST_F(OutsideChanges, ReloadingOverEditsTakesTheKeyTwiceAndUndoes) {
    for (const std::string key : {"r", "Enter"}) {
        SCOPED_TRACE(key);
        editor_ = fresh_editor();
        std::filesystem::remove_all(folder_ / "src");
        DocumentId id = open_main(true);
        shell(rewrite("src/main.asm", "two\\n"), folder_.path());
        editor_.check_files_on_disk();
        settle();
        // The rest of the round rests on this flag, so the test stops here if the rewrite went
        // unnoticed.
        ASSERT_TRUE(editor_.documents.at(id).changed_on_disk);
        // Goes through message(), which settles, so a reload started by the key has finished
        // before the text is compared.
        auto press_key = [&] {
            message(
                msg::KeyEvent{gui::keyboard::Event(key == "r" ? char_press("r") : named_press(gui::NamedKey::Enter))});
        };
        press_key();
        EXPECT_EQ(text_of(id), "one\nmine");
        EXPECT_EQ(status_text(), "Reloading replaces your unsaved edits \u2014 press r or Enter again to reload");
        // Another key in between starts over.
        message(msg::KeyEvent{gui::keyboard::Event(char_press("x"))});
        // After the x this counts as a first press again, so the buffer still holds the edits. The
        // x itself was not inserted either: the text is "one\nmine" as before.
        press_key();
        EXPECT_EQ(text_of(id), "one\nmine");
        press_key();
        EXPECT_EQ(text_of(id), "two\n");
        EXPECT_FALSE(editor_.documents.at(id).changed_on_disk);
        EXPECT_FALSE(editor_.documents.at(id).is_modified());
        // A single undo must bring back the whole edited buffer, both the loaded line and the
        // typed "mine".
        ASSERT_TRUE(editor_.active_document_mut().text()->undo());
        EXPECT_EQ(text_of(id), "one\nmine");
    }
}

// The File Manager's write locks. main.asm and link/linked.asm (link → real) are open with edits.
class UnderWriteLocks : public OutsideChanges {
  protected:
    // Made once per test. Looping tests remove only src, so real and link outlast the rounds.
    UnderWriteLocks() {
        std::filesystem::create_directories(folder_ / "real");
        folder_.write("real/linked.asm", "linked\n");
        std::filesystem::create_directory_symlink(folder_ / "real", folder_ / "link");
    }

    // The linked file is opened last and ends up active, so tests that act on main.asm have to
    // focus it first. Its path goes through link while its resolved path lies in real, which lets
    // a lock on real reach it.
    void open_both(bool edited) {
        main_ = open_main(edited);
        editor_.open_file_in_new_tab(folder_ / "link/linked.asm");
        settle();
        linked_ = editor_.active_pane().document;
        if (edited)
            type_into_active(editor_, "mine");
        editor_.status.reset();
    }

    // Each call replaces the whole list: lock({"real"}) after lock({"src"}) frees src, and
    // lock({}) releases everything.
    void lock(const std::vector<std::string>& below) {
        std::vector<std::string> paths;
        for (const auto& p : below)
            paths.push_back(folder_ / p);
        editor_.set_external_write_locks(paths);
    }

    // Both ids mean nothing until open_both has run.
    DocumentId main_ = 0;
    DocumentId linked_ = 0;
};

struct Refusal {
    std::string name;
    std::vector<std::string> locks; // below the folder
    std::function<void(EditorApp&, DocumentId main, DocumentId linked, const std::string& folder)> act;
    std::string status;
};

// request_save takes no document and works on the focused one, hence the focus first.
void save(EditorApp& editor, DocumentId id) {
    ASSERT_TRUE(editor.focus_document(id));
    (void)editor.request_save(io::after_save::Stay{});
}

void rename_to(EditorApp& editor, DocumentId id, const std::string& name) {
    ASSERT_TRUE(editor.focus_document(id));
    // The rename goes through the same three messages as one typed into the tab strip: begin,
    // change the input, commit. It targets the active tab, so the focus above decides which file
    // is renamed.
    send(editor, msg::BeginRename{StripTarget{TargetKind::Tab, *editor.active_tab_id()}});
    send(editor, msg::RenameInputChanged{name});
    send(editor, msg::CommitRename{});
}

TEST_F(UnderWriteLocks, OpeningSavingAndRenamingThereAreRefusedWithOneSentence) {
    const std::string refused(locked);
    const std::string rename_refused = "Rename failed: " + refused;
    const std::vector<Refusal> refusals{
        {"opening a file in a folder being copied into",
         {"src"},
         [](EditorApp& e, DocumentId, DocumentId, const std::string& f) { e.open_file_nailed(f + "/src/new.asm"); },
         refused},
        {"opening one into the active pane",
         {"src"},
         [](EditorApp& e, DocumentId, DocumentId, const std::string& f) {
             e.open_path_into_active(f + "/src/new.asm", false);
         },
         refused},
        {"saving",
         {"src"},
         [](EditorApp& e, DocumentId main, DocumentId, const std::string&) { save(e, main); },
         refused},
        {"saving a file opened under a link while its real folder is written",
         {"real"},
         [](EditorApp& e, DocumentId, DocumentId linked, const std::string&) { save(e, linked); },
         refused},
        {"saving as into a folder being written",
         {"lib"},
         [](EditorApp& e, DocumentId main, DocumentId, const std::string& f) {
             // Nothing creates lib in this test. The lock is on a path that does not exist yet,
             // and the refusal has to come from the name alone.
             send(e, msg::SavePathChosen{f + "/lib/copy.asm",
                                         io::SavePurpose{std::nullopt, io::after_save::Stay{}, main, {}}});
         },
         refused},
        {"renaming a file being written",
         {"src/main.asm"},
         [](EditorApp& e, DocumentId main, DocumentId, const std::string&) { rename_to(e, main, "renamed.asm"); },
         rename_refused},
        {"renaming onto a name being written",
         {"src/renamed.asm"},
         [](EditorApp& e, DocumentId main, DocumentId, const std::string&) { rename_to(e, main, "renamed.asm"); },
         rename_refused},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        editor_ = fresh_editor();
        std::filesystem::remove_all(folder_ / "src");
        // Both documents carry edits, so each save has something to write and a refused one must
        // leave them modified.
        open_both(true);
        std::size_t tabs = editor_.tabs.size();
        // Set only after both files are open, as opening below a locked path is itself refused.
        lock(r.locks);
        r.act(editor_, main_, linked_, folder_.path());
        // Nothing is written or opened; a look at a focused file's time may go out.
        EXPECT_TRUE(editor_.pending_writes.empty());
        for (const auto& [ticket, purpose] : editor_.pending_reads)
            EXPECT_TRUE(std::holds_alternative<io::read_purpose::CheckOnDisk>(purpose)) << purpose.index();
        // The pending requests are looked at before this line because settling would empty them;
        // the files are checked after it, when a wrongly started write would have reached the
        // disk.
        settle();
        EXPECT_EQ(status_text(), r.status);
        EXPECT_EQ(editor_.tabs.size(), tabs);
        EXPECT_EQ(read_bytes(folder_ / "src/main.asm"), "one\n");
        EXPECT_EQ(read_bytes(folder_ / "real/linked.asm"), "linked\n");
        for (const char* never : {"src/new.asm", "src/renamed.asm", "lib/copy.asm"})
            EXPECT_FALSE(std::filesystem::exists(folder_ / never)) << never;
        EXPECT_EQ(editor_.documents.at(main_).path, folder_ / "src/main.asm");
        EXPECT_TRUE(editor_.documents.at(main_).is_modified());
        EXPECT_TRUE(editor_.documents.at(linked_).is_modified());
    }
}

TEST_F(UnderWriteLocks, ALockCoversWhatLiesBelowItComponentByComponent) {
    open_both(false);
    lock({"src"});
    EXPECT_TRUE(editor_.path_locked(folder_ / "src/main.asm"));
    EXPECT_FALSE(editor_.path_locked(folder_ / "srcx/a.asm"));
    // The neighbour is really opened while src is locked, so the check covers the opening path as
    // well as path_locked.
    editor_.open_file_nailed(folder_ / "srcx/a.asm");
    settle();
    EXPECT_EQ(active_text(), "untouched\n");
    EXPECT_TRUE(editor_.document_write_locked(main_));
    // Replaces the lock on src, which is why main.asm is expected to be free again below.
    lock({"real"});
    EXPECT_TRUE(editor_.document_write_locked(linked_)) << "locked through its resolved path";
    EXPECT_FALSE(editor_.document_write_locked(main_));
}

TEST_F(UnderWriteLocks, EditsToALockedDocumentAreDropped) {
    open_both(false);
    // The test needs a profile in which a plain x types itself.
    editor_.keymap_profile = KeymapProfile::Standard;
    ASSERT_TRUE(editor_.focus_document(main_));
    lock({"src"});
    EXPECT_TRUE(editor_.active_document_locked());
    send(editor_, msg::KeyEvent{gui::keyboard::Event(char_press("x"))});
    EXPECT_EQ(text_of(main_), "one\n");
    lock({});
    // The release makes the editor read the unedited main.asm again; that read has to land before
    // the next key. The x then goes in at the start, giving "xone\n".
    settle();
    send(editor_, msg::KeyEvent{gui::keyboard::Event(char_press("x"))});
    EXPECT_EQ(text_of(main_), "xone\n");
}

TEST_F(UnderWriteLocks, OnReleaseAnUneditedFileIsReadAgainAndAnEditedOneKeepsItsBuffer) {
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "unedited");
        editor_ = fresh_editor();
        std::filesystem::remove_all(folder_ / "src");
        open_both(edited);
        lock({"src"});
        // Written while the lock is held and without any notice to the editor, so the release
        // alone must cause the new read.
        shell("printf 'copied\\n' > \"$0/src/main.asm\"", folder_.path());
        lock({});
        settle();
        EXPECT_EQ(text_of(main_), edited ? "one\nmine" : "copied\n");
        EXPECT_FALSE(editor_.documents.at(main_).changed_on_disk) << "only a destination notice raises the question";
        EXPECT_EQ(status_text(), "");
    }
}

TEST_F(UnderWriteLocks, TheSameListTwiceDoesNothingTheSecondTime) {
    open_both(false);
    lock({"src"});
    lock({});
    // Nothing is settled between these calls, so requests stay in the queue where they can be
    // counted. The one request is for main.asm; linked.asm lies outside src.
    auto queued = editor_.io_requests.size();
    auto pending = editor_.pending_reads.size();
    ASSERT_EQ(queued, 1u) << "the release reads main.asm again";
    lock({});
    EXPECT_EQ(editor_.io_requests.size(), queued);
    EXPECT_EQ(editor_.pending_reads.size(), pending);
    lock({"src"});
    EXPECT_TRUE(editor_.pending_reads.empty()) << "the lock cancels the read of its file";
    pending = editor_.pending_reads.size();
    lock({"src"});
    EXPECT_EQ(editor_.pending_reads.size(), pending);
}

struct InFlight {
    std::string name;
    std::string opened;  // below the folder
    std::string lock;    // below the folder
    std::string written; // the file another program rewrites meanwhile
};

// A read already with the helper when the lock arrives is cancelled or held; after the release the file
// is read again and its fresh content shown.
TEST_F(UnderWriteLocks, AReadInFlightWhenTheLockArrivesShowsTheFreshContentAfterTheRelease) {
    const std::vector<InFlight> reads{
        {"opened by its own name", "src/main.asm", "src", "src/main.asm"},
        {"opened through a link to the locked folder", "link/linked.asm", "real", "real/linked.asm"},
    };
    for (const InFlight& r : reads) {
        SCOPED_TRACE(r.name);
        editor_ = fresh_editor();
        std::filesystem::create_directories(folder_ / "src");
        folder_.write("src/main.asm", "one\n");
        editor_.open_file_in_new_tab(folder_ / r.opened);
        DocumentId id = editor_.active_pane().document;
        // Drains without settling: the request leaves the editor, but the test does not wait for
        // the text.
        io::deliver(io_, editor_, io_.drain(editor_)); // the read is with the helper now
        lock({r.lock});
        // Waits for the helper alone. settle() would also wait for the editor to have nothing
        // pending, while the document has to stay loading as long as the lock is held.
        ASSERT_TRUE(eventually([&] {
            io::deliver(io_, editor_, io_.poll(editor_));
            return !io_.busy();
        }));
        EXPECT_TRUE(editor_.documents.at(id).is_loading()) << "nothing lands while the file is written";
        // Changed between the first read and the release, so showing the old text would reveal
        // that the earlier answer was used.
        shell("printf 'fresh\\n' > \"$0/" + r.written + "\"", folder_.path());
        lock({});
        settle();
        EXPECT_EQ(text_of(id), "fresh\n");
        EXPECT_TRUE(editor_.held_completions.empty());
        // Puts linked.asm back to its first content, as the start of a round rewrites only
        // src/main.asm.
        shell("printf 'linked\\n' > \"$0/real/linked.asm\"", folder_.path());
    }
}

TEST_F(UnderWriteLocks, AWrittenDestinationIsReadAgainUnderItsResolvedName) {
    open_both(false);
    shell("printf 'replaced\\n' > \"$0/real/linked.asm\"", folder_.path());
    // The notice gives the real path although the document was opened through link, so the match
    // has to be made on the resolved name.
    editor_.notify_destination_written(folder_ / "real/linked.asm");
    settle();
    EXPECT_EQ(text_of(linked_), "replaced\n");
    EXPECT_EQ(text_of(main_), "one\n");
    EXPECT_EQ(status_text(), "");
}

} // namespace
} // namespace editor::testing
