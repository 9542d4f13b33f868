// Input nobody should give the editor, given anyway: damaged preferences and sessions, impossible file
// names, stray answers, a helper that dies, files that are not files. Each ends with at most one plain
// sentence on the status line, no edit lost, no file half written and nothing waiting for ever.

#include "app/over_helper.hpp"
#include "fs_agent/client_supervisor.hpp"
#include "support/run_program.hpp"
#include "support/stalling_mount.hpp"

#include <core/unique_fd.hpp>
#include <editor/settings/preferences.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>

#include <fcntl.h>
#include <signal.h>

namespace editor::testing {
namespace {

using namespace app;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool one_sentence(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

struct BadFile {
    std::string name;
    std::string bytes;
    std::string names; // a piece of the reason that names the fault: the key or the value
};

const std::vector<BadFile>& bad_preferences() {
    static const std::vector<BadFile> files{
        {"a repeated key", R"({"font_size": 14.0, "font_size": 20.0})", "font_size"},
        {"a number as text", R"({"font_size": "20"})", R"(string "20")"},
        {"a wrong type inside the tabs", R"({"tabs": [{"title": 7}]})", "integer `7`"},
        {"the key map with a capital letter", R"({"keymap_profile": "Vim", "font_size": 20.0})", "Vim"},
        {"a path that is not UTF-8", "{\"recent_files\": [\"/tmp/caf\xE9.asm\"], \"font_size\": 20.0}", ""},
        {"a file cut short", R"({"font_size": 20.0, "wrap": tr)", ""},
    };
    return files;
}

TEST(BadInput, DamagedPreferencesGiveDefaultsAndAreNeverOverwritten) {
    TempFolder home;
    const std::string file = home / "config.json";
    for (const BadFile& bad : bad_preferences()) {
        SCOPED_TRACE(bad.name);
        write_bytes(file, bad.bytes);
        EditorApp editor = fresh_editor();
        config::adopt_user_preferences(editor, file);
        EXPECT_EQ(editor.font_size, 15.0f) << "all defaults";
        EXPECT_EQ(editor.keymap_profile, KeymapProfile::Vim);
        EXPECT_FALSE(editor.status) << "silent at start";
        config::set_font_size(editor, 18);
        EXPECT_EQ(editor.font_size, 18.0f) << "the change lives on in memory";
        EXPECT_EQ(read_bytes(file), bad.bytes);
        ASSERT_TRUE(editor.status);
        EXPECT_TRUE(one_sentence(editor.status->text)) << editor.status->text;
        EXPECT_TRUE(editor.status->text.starts_with("Preferences not saved: config.json could not be used ("))
            << editor.status->text;
        EXPECT_NE(editor.status->text.find(bad.names), std::string::npos) << editor.status->text;
        editor.status.reset();
        config::set_font_size(editor, 19);
        EXPECT_FALSE(editor.status) << "said once";
        EXPECT_EQ(read_bytes(file), bad.bytes);
    }
}

TEST(BadInput, DamagedSessionsAreRefusedWithTheirReason) {
    const std::vector<BadFile> sessions{
        {"a repeated key", R"({"tabs": [], "active_tab": 0, "active_tab": 1})", "active_tab"},
        {"a wrong type", R"({"tabs": "none"})", R"(string "none")"},
        {"a wrong type in a tab", R"({"tabs": [{"title": 7}]})", "integer `7`"},
    };
    for (const BadFile& bad : sessions) {
        SCOPED_TRACE(bad.name);
        auto parsed = core::json::from_text<config::EditorSession>(bad.bytes);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_TRUE(one_sentence(parsed.error().text())) << parsed.error().text();
        EXPECT_NE(parsed.error().text().find(bad.names), std::string::npos) << parsed.error().text();
    }
    const std::vector<BadFile> leaves{
        {"a caret as text", R"({"path": "/a.asm", "caret": "7"})", R"(string "7")"},
        {"a path that is not UTF-8", "{\"path\": \"/caf\xE9.asm\"}", ""},
        {"a repeated path", R"({"path": "/a.asm", "path": "/b.asm"})", "path"},
    };
    for (const BadFile& bad : leaves) {
        SCOPED_TRACE(bad.name);
        auto parsed = core::json::from_text<config::EditorLeaf>(bad.bytes);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_TRUE(one_sentence(parsed.error().text())) << parsed.error().text();
        EXPECT_NE(parsed.error().text().find(bad.names), std::string::npos) << parsed.error().text();
    }
}

class BadInputOverHelper : public OverHelper {};

// Holds the read helper's supervisor where it takes the news of a helper's end, until let go.
class HeldHelperEnd {
  public:
    HeldHelperEnd() {
        // The supervisor may still be leaving the hook as this object goes: the latch is shared with it.
        fs_agent::set_helper_gone_hook([latch = let_go_] { latch->wait(); });
    }
    ~HeldHelperEnd() {
        let_go();
        fs_agent::set_helper_gone_hook({});
    }
    HeldHelperEnd(const HeldHelperEnd&) = delete;
    HeldHelperEnd& operator=(const HeldHelperEnd&) = delete;
    void let_go() {
        if (!gone_) {
            gone_ = true;
            let_go_->count_down();
        }
    }

  private:
    std::shared_ptr<std::latch> let_go_ = std::make_shared<std::latch>(1);
    bool gone_ = false;
};

TEST_F(BadInputOverHelper, ASessionNamingFilesThatAreNotUtf8OrNotThereRestoresTheRest) {
    const std::string latin = folder_.write("caf\xE9.asm", "rts\n");
    const std::string fine = folder_.write("fine.asm", "nop\n");
    config::EditorSession session;
    for (const std::string& path : {latin, folder_ / "gone.asm", fine}) {
        config::TabConfig tab;
        tab.title = "t";
        tab.panes = config::PaneConfig::leaf(config::EditorLeaf{.path = path});
        session.tabs.push_back(std::move(tab));
    }
    editor_.restore_session_with_hosts(
        session, [](const std::string&) { return std::nullopt; }, [](const std::string&) { return false; });
    settle();
    std::map<std::string, std::string> shown;
    for (const auto& [id, doc] : editor_.documents)
        if (doc.path && editor_.is_shown(id))
            shown[*doc.path] = text_of(id);
    EXPECT_EQ(shown[latin], "rts\n");
    EXPECT_EQ(shown[fine], "nop\n");
    if (editor_.status) {
        EXPECT_TRUE(one_sentence(editor_.status->text)) << editor_.status->text;
    }
}

struct BadName {
    std::string name;
    std::string status;
};

TEST_F(BadInputOverHelper, ImpossibleNamesAreRefusedAndTheFileStays) {
    const std::string path = folder_.write("keep.asm", "lda #0\n");
    open(path);
    type_into_active(editor_, "mine");
    const std::vector<BadName> names{
        {"..", "That name is reserved"},
        {".", "That name is reserved"},
        {"a/b", "A name cannot contain a path separator"},
        {std::string("a\0b", 3), "Rename failed: a name cannot hold a NUL character"},
        {std::string(300, 'n'), "Rename failed: File name too long (os error 36)"},
    };
    for (const BadName& bad : names) {
        SCOPED_TRACE(bad.status);
        editor_.status.reset();
        send(editor_, msg::BeginRename{StripTarget{TargetKind::Tab, *editor_.active_tab_id()}});
        send(editor_, msg::RenameInputChanged{bad.name});
        message(msg::CommitRename{});
        EXPECT_EQ(status_text(), bad.status);
        EXPECT_EQ(editor_.active_document().path, path);
        EXPECT_EQ(active_text(), "lda #0\nmine");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"keep.asm"});
    }
}

TEST_F(BadInputOverHelper, UnknownAndRepeatedTicketsChangeNothing) {
    const std::string path = folder_.write("a.asm", "one\n");
    editor_.open_file_nailed(path);
    // Keep every answer the helper gives to hand it in again later.
    std::vector<io::HostIoCompletion> answers;
    io::deliver(io_, editor_, io_.drain(editor_));
    ASSERT_TRUE(eventually([&] {
        for (auto& done : io_.poll(editor_)) {
            answers.push_back(done);
            io::deliver(io_, editor_, {std::move(done)});
        }
        io::deliver(io_, editor_, io_.drain(editor_));
        return !editor_.io_pending() && !io_.busy();
    }));
    ASSERT_FALSE(answers.empty());
    type_into_active(editor_, "mine");
    (void)editor_.request_save(io::after_save::Stay{});
    io::deliver(io_, editor_, io_.drain(editor_));
    ASSERT_TRUE(eventually([&] {
        for (auto& done : io_.poll(editor_)) {
            answers.push_back(done);
            io::deliver(io_, editor_, {std::move(done)});
        }
        io::deliver(io_, editor_, io_.drain(editor_));
        return !editor_.io_pending() && !io_.busy();
    }));
    type_into_active(editor_, " more");
    editor_.status.reset();
    const DocumentId id = editor_.active_pane().document;
    const text::Revision saved = editor_.documents.at(id).saved_revision;

    // Every answer again, then answers to tickets nobody gave out.
    for (const auto& answer : answers)
        send(editor_, msg::HostIo{answer});
    send(editor_, msg::HostIo{io::completion::Saved{path, save_agent::outcome::Written{}, 99, 9999}});
    send(editor_, msg::HostIo{io::completion::ReadRefused{"refused", 9998}});
    EXPECT_EQ(active_text(), "one\nmine more");
    EXPECT_EQ(editor_.documents.at(id).saved_revision, saved);
    EXPECT_TRUE(editor_.active_document().is_modified());
    EXPECT_FALSE(editor_.status) << editor_.status->text;
    EXPECT_EQ(read_bytes(path), "one\nmine");
}

TEST_F(BadInputOverHelper, FilesThatAreNotFilesOrTooLargeOpenNothingAndSaySo) {
    ASSERT_EQ(run_program({"mkfifo", folder_ / "pipe"}).exit_status, 0);
    ASSERT_EQ(run_program({"truncate", "-s", "300M", folder_ / "huge.bin"}).exit_status, 0);
    const std::vector<std::string> paths{folder_ / "pipe", "/dev/zero", "/dev/null", folder_ / "huge.bin",
                                         folder_.path()};
    const std::string fine = folder_.write("fine.asm", "rts\n");
    open(fine);
    type_into_active(editor_, "mine");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        editor_.status.reset();
        editor_.open_file_in_new_tab(path);
        settle();
        ASSERT_TRUE(editor_.status);
        EXPECT_TRUE(one_sentence(editor_.status->text)) << editor_.status->text;
        EXPECT_TRUE(editor_.status->text.starts_with("Could not open " + path + ": ") ||
                    editor_.status->text == "This file is too large to open")
            << editor_.status->text;
    }
    ASSERT_TRUE(editor_.focus_open_path(fine));
    EXPECT_EQ(active_text(), "rts\nmine");
}

// A tmpfs made read-only after its file was written (the tests run with mount rights, where file
// permissions would not stop them).
TEST_F(BadInputOverHelper, ASaveIntoAReadOnlyFolderKeepsTheFileAndTheEdits) {
    const std::string point = folder_ / "ro";
    std::filesystem::create_directories(point);
    ASSERT_EQ(run_program({"mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", point}).exit_status, 0);
    const std::string path = point + "/keep.asm";
    write_bytes(path, "old\n");
    open(path);
    type_into_active(editor_, "new");
    ASSERT_EQ(run_program({"mount", "-o", "remount,ro", point}).exit_status, 0);
    (void)editor_.request_save(io::after_save::Stay{});
    settle();
    EXPECT_EQ(read_bytes(path), "old\n");
    EXPECT_EQ(active_text(), "old\nnew");
    EXPECT_TRUE(editor_.active_document().is_modified());
    ASSERT_TRUE(editor_.status);
    EXPECT_TRUE(one_sentence(editor_.status->text)) << editor_.status->text;
    EXPECT_TRUE(editor_.status->text.starts_with("Save failed: ")) << editor_.status->text;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(point), {}), 1) << "no temporary file left";
    run_program({"umount", "-l", point});
}

TEST_F(BadInputOverHelper, AHelperKilledInTheMiddleOfAReadFailsThatReadOnly) {
    StallingMount mount(folder_ / "fuse");
    ASSERT_TRUE(mount.ok());
    const std::string fine = folder_.write("fine.asm", "rts\n");
    const auto before = child_processes();
    open(fine);
    type_into_active(editor_, "mine");
    std::vector<pid_t> helpers;
    for (pid_t pid : child_processes())
        if (!before.contains(pid))
            helpers.push_back(pid);
    ASSERT_FALSE(helpers.empty()) << "the helper runs";
    // A dying helper's input may outlive its output for a moment (the kernel lets go of its files in no
    // set order), and its supervisor may be slow to hear of its end: a read written to that input then,
    // after its answers ended, is taken by nobody. Holding both makes that moment last until the next file
    // has been asked for.
    HeldHelperEnd supervisor;
    std::vector<core::UniqueFd> inputs;
    for (pid_t pid : helpers) {
        inputs.emplace_back(
            ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(inputs.back()) << "the helper's input is open to its parent's user";
    }

    mount.stall();
    editor_.open_file_in_new_tab(mount / "a.txt");
    const DocumentId waiting = editor_.active_pane().document;
    io::deliver(io_, editor_, io_.drain(editor_));
    for (pid_t pid : helpers)
        ::kill(pid, SIGKILL);
    // A thread whose request the stalled server has already taken cannot leave the kernel until that
    // request is answered, even killed: the helper would linger half dead and its pipes stay open. Ending
    // the server fails that request, and the killed thread then dies before it can answer anything.
    mount.kill_server();
    settle();
    ASSERT_TRUE(editor_.status);
    EXPECT_TRUE(editor_.status->text.starts_with("Could not open " + mount / "a.txt" + ": the read helper stopped"))
        << editor_.status->text;
    EXPECT_TRUE(one_sentence(editor_.status->text)) << editor_.status->text;
    EXPECT_FALSE(editor_.documents.at(waiting).is_loading());

    // A new helper serves the next read; the edits elsewhere are untouched.
    const std::string next = folder_.write("next.asm", "nop\n");
    editor_.open_file_nailed(next);
    io::deliver(io_, editor_, io_.drain(editor_));
    supervisor.let_go();
    settle();
    EXPECT_EQ(active_text(), "nop\n") << status_text();
    inputs.clear();
    ASSERT_TRUE(editor_.focus_open_path(fine));
    EXPECT_EQ(active_text(), "rts\nmine");
    mount.stop();
}

} // namespace
} // namespace editor::testing
