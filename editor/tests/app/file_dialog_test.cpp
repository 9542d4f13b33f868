// Open, Save As and the first save of an untitled buffer ask through the toolkit's file dialog, and
// the dialog's answer (or its cancel) does what it names, over the real read helper and save agent.

#include "app/app_fixtures.hpp"
#include "app/io_fixtures.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace editor::testing {
namespace {

using namespace app;
using DialogKind = gui::FileDialog::Kind;

const gui::TaskAction::ChooseFiles* file_dialog_in(const Task& task) {
    for (const auto& action : task.actions())
        if (const auto* choose = std::get_if<gui::TaskAction::ChooseFiles>(&action.kind))
            return choose;
    return nullptr;
}

class FileDialogs : public ::testing::Test {
  protected:
    FileDialogs() : io_(TAMLORE_CORVANA_EXE), editor_(fresh_editor()) {}

    // Shows the dialog the task asks for and answers it with these paths (none: cancelled).
    void answer(const Task& task, DialogKind kind, const std::string& suggested, std::vector<std::string> paths) {
        const auto* dialog = file_dialog_in(task);
        ASSERT_NE(dialog, nullptr) << "the task shows no file dialog";
        EXPECT_EQ(dialog->dialog.kind, kind);
        EXPECT_EQ(dialog->dialog.suggested_name, suggested);
        send(editor_, std::any_cast<Message>(dialog->to_message(std::move(paths))));
        ASSERT_TRUE(settle_io(io_, editor_));
    }

    Task menu(Command command) { return update(editor_, msg::MenuCommand{command}); }

    TempFolder folder_;
    io::EditorIo io_;
    EditorApp editor_;
};

TEST_F(FileDialogs, OpenSaveAsAndAFirstSaveAskThroughTheDialog) {
    const std::string a = folder_.write("a.asm", "lda #1\n");

    answer(menu(Command::Open), DialogKind::OpenFile, "", {});
    EXPECT_EQ(editor_.tabs.size(), 1u);
    EXPECT_FALSE(editor_.active_document().path) << "a cancelled Open opens nothing";
    answer(menu(Command::Open), DialogKind::OpenFile, "", {a});
    EXPECT_EQ(editor_.active_document().path, a);
    EXPECT_EQ(editor_.active_document().text()->buffer().text().to_string(), "lda #1\n");

    type_into_active(editor_, "rts\n");
    answer(menu(Command::SaveAs), DialogKind::SaveFile, "a.asm", {});
    EXPECT_FALSE(std::filesystem::exists(folder_ / "b.asm"));
    EXPECT_TRUE(editor_.active_document().is_modified()) << "a cancelled Save As saves nothing";
    answer(menu(Command::SaveAs), DialogKind::SaveFile, "a.asm", {folder_ / "b.asm"});
    EXPECT_EQ(read_bytes(folder_ / "b.asm"), "lda #1\nrts\n");
    EXPECT_EQ(read_bytes(a), "lda #1\n");
    EXPECT_EQ(editor_.active_document().path, folder_ / "b.asm");

    editor_.create_new_tab();
    type_into_active(editor_, "new\n");
    answer(editor_.request_save(io::after_save::Stay{}), DialogKind::SaveFile, "untitled.txt", {folder_ / "new.txt"});
    EXPECT_EQ(read_bytes(folder_ / "new.txt"), "new\n");
    EXPECT_FALSE(editor_.active_document().is_modified());
}

} // namespace
} // namespace editor::testing
