/*
 * Opens the context menu through app messages, then compares its rows and drives it by keys.
 * Showing the menu fills it at once and returns a task; for a file, running that task reads the
 * file and its answer updates the rows. The tests therefore look at rows before and after running
 * the task, or let the answer arrive too late. The menu entries are flattened into plain values so
 * that whole menus can be compared.
 */
#include "app_harness.hpp"

#include <file_manager/app/open_files.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using disk::cbm::testing::write_bytes;
using testing::AppHarness;

// One row as the menu shows it: label, shortcut, and the hint or reason under it; live or greyed.
struct Shown {
    std::string label;
    std::optional<std::string> shortcut;
    std::optional<std::string> detail;
    bool live = false;
    friend bool operator==(const Shown&, const Shown&) = default;
};
// Stands for any entry that is not an item, so an expected list also fixes where the dividers
// fall.
const Shown separator{"—", std::nullopt, std::nullopt, false};

// GoogleTest prints mismatches through this, for example "live Rename… [F2] ". A missing shortcut
// and an empty one print alike although they compare unequal.
std::ostream& operator<<(std::ostream& out, const Shown& row) {
    return out << (row.live ? "live " : "grey ") << row.label << " [" << row.shortcut.value_or("") << "] "
               << row.detail.value_or("");
}

// Copies every text out of the menu, so the returned rows stay valid after the menu changes or
// closes. The tests rely on this when they compare rows taken at different moments.
std::vector<Shown> shown(const std::vector<ContextEntry>& entries) {
    std::vector<Shown> out;
    for (const auto& entry : entries) {
        const auto* item = std::get_if<ui::context_menu::Item<Message>>(&entry);
        if (item == nullptr) {
            out.push_back(separator);
            continue;
        }
        const std::string* detail = item->detail();
        out.push_back({item->label, item->shortcut, detail ? std::optional(*detail) : std::nullopt, item->enabled()});
    }
    return out;
}

// Returns the first match as a pointer into the given vector, or null when the label is absent.
// The vector must outlive the pointer, which is why callers keep rows in a named variable first.
const Shown* row_labelled(const std::vector<Shown>& rows, std::string_view label) {
    for (const auto& row : rows) {
        if (row.label == label) {
            return &row;
        }
    }
    return nullptr;
}

class ContextMenuTest : public ::testing::Test {
  protected:
    // The files have to exist before the first task runs, because later lookups by name search the
    // pane's loaded entries.
    ContextMenuTest() {
        fs::create_directories(left() / "sub");
        std::ofstream(left() / "notes.txt") << "line one\tcolumn\r\nline two\n";
        std::ofstream(left() / "tool.sh") << "echo hi\n";
        // The content is plain text; the execute bit alone sets this file apart from notes.txt.
        fs::permissions(left() / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
        // A program file starts with its load address, low byte first: 0x01 0x08 is $0801 here,
        // and 0x00 0xc0 in high.prg is $C000.
        write_bytes(left() / "game.prg", {0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x9e});
        write_bytes(left() / "high.prg", {0x00, 0xc0, 0xa9, 0x00});
        std::ofstream(left() / "b.txt") << "b";
        harness.run(std::move(harness.first_task));
    }
    fs::path left() const { return harness.left_folder(); }
    App& app() { return harness.app(); }
    // An unknown name fails the test but yields an empty id, so the test goes on without
    // dereferencing null.
    EntryId id(std::string_view name) {
        const Entry* entry = harness.entry_named(PaneId::Left, name);
        EXPECT_NE(entry, nullptr) << name;
        return entry ? entry->id : EntryId{};
    }
    // Hands the task back without running it, so each test decides when the file read answers. The
    // menu is already open by then, unless it was refused.
    Task show(std::string_view name) { return app().update(msg::Context{context_msg::Show{id(name), PaneId::Left}}); }
    std::vector<Shown> rows() { return app().context_menu ? shown(app().context_menu->entries) : std::vector<Shown>{}; }

    AppHarness harness;
};

TEST_F(ContextMenuTest, AFolderOffersExactlyItsRowsWithoutReadingAnything) {
    const Task task = show("sub");
    // A task may come back for a folder, provided it produces no message.
    EXPECT_TRUE(task.is_none() || AppHarness::results_of(task).empty()) << "a folder is never read";
    const std::vector<Shown> want = {
        {"Open", "double-click", std::nullopt, true},
        {"Open with Default App", std::nullopt, std::nullopt, true},
        separator,
        {"Rename…", "F2", std::nullopt, true},
        {"Move to Trash", "Delete", std::nullopt, true},
        {"Copy to the Other Pane", "F5", std::nullopt, true},
        {"Move to the Other Pane", "F6", std::nullopt, true},
    };
    EXPECT_EQ(rows(), want);
}

TEST_F(ContextMenuTest, TheOpenerIsOfferedOnlyOnceTheBackgroundCheckAnswered) {
    const Task task = show("notes.txt");
    ASSERT_FALSE(task.is_none());
    // Until the answer arrives the double-click row is a grey "Run" with a waiting text, since it
    // is not yet known what a double-click would do.
    auto before = rows();
    ASSERT_NE(row_labelled(before, "Run"), nullptr);
    EXPECT_EQ(*row_labelled(before, "Run"), (Shown{"Run", "double-click", "Reading the file…", false}));
    EXPECT_EQ(*row_labelled(before, "Open with Default App"),
              (Shown{"Open with Default App", std::nullopt, "Reading the file…", false}));
    EXPECT_EQ(row_labelled(before, "Open in Editor"), nullptr);

    // The answer updates the open menu, so the rows have to be taken again afterwards.
    harness.run(task);
    auto after = rows();
    EXPECT_EQ(row_labelled(after, "Run"), nullptr) << "text has no run row";
    EXPECT_EQ(*row_labelled(after, "Open in Editor"), (Shown{"Open in Editor", "double-click", std::nullopt, true}));
    EXPECT_EQ(*row_labelled(after, "Open with Default App"),
              (Shown{"Open with Default App", std::nullopt, std::nullopt, true}));
}

TEST_F(ContextMenuTest, AnExecutableIsNeverHandedToTheOpener) {
    harness.run(show("tool.sh"));
    // The execute bit outweighs the text content: no editor row appears, and the opener row stays
    // grey with its reason.
    auto after = rows();
    EXPECT_EQ(*row_labelled(after, "Open with Default App"),
              (Shown{"Open with Default App", std::nullopt, std::string(would_run_reason), false}));
    EXPECT_EQ(row_labelled(after, "Open in Editor"), nullptr);
}

TEST_F(ContextMenuTest, ProgramsGetTheirRunRowsFromTheirLoadAddress) {
    // Load address $0801 is enough to make both run rows live, each with its own double-click
    // shortcut.
    harness.run(show("game.prg"));
    auto c64 = rows();
    ASSERT_NE(row_labelled(c64, "Run in VICE"), nullptr);
    EXPECT_TRUE(row_labelled(c64, "Run in VICE")->live);
    EXPECT_EQ(row_labelled(c64, "Run in VICE")->shortcut, "double-click");
    ASSERT_NE(row_labelled(c64, "Run on C64 Ultimate"), nullptr);
    EXPECT_TRUE(row_labelled(c64, "Run on C64 Ultimate")->live);
    EXPECT_EQ(row_labelled(c64, "Run on C64 Ultimate")->shortcut, "Alt+double-click");
    EXPECT_EQ(row_labelled(c64, "Open in Editor"), nullptr);

    harness.run(show("high.prg"));
    auto other = rows();
    // $C000 matches neither $0801 nor $2001, so the emulator row asks for the machine and the
    // hardware row is grey.
    EXPECT_EQ(*row_labelled(other, "Run in…"),
              (Shown{"Run in…", "double-click", "Asks which machine it is for", true}));
    EXPECT_EQ(
        *row_labelled(other, "Run on Machine"),
        (Shown{"Run on Machine", std::nullopt,
               "It loads at $C000, not at a C64's $0801 or a MEGA65's $2001, so no machine is sure to run it", false}));
}

TEST_F(ContextMenuTest, KeysMoveOverLiveRowsOnlyAndEscapeCloses) {
    harness.run(show("tool.sh"));
    // This refers into the open menu, so it must not be used once Enter has closed it.
    const auto& entries = app().context_menu->entries;
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (ui::context_menu::is_selectable(entries[i])) {
            live.push_back(i);
        }
    }
    // With a single live row, first and last would be the same and the wrap below would prove
    // nothing.
    ASSERT_GE(live.size(), 2u);
    app().handle_key(gui::Key::named(gui::NamedKey::ArrowUp), 0);
    EXPECT_EQ(app().context_menu->highlighted, live.back());
    app().handle_key(gui::Key::named(gui::NamedKey::ArrowDown), 0);
    EXPECT_EQ(app().context_menu->highlighted, live.front()) << "wraps around";

    // Enter on the highlighted row runs its action and closes the menu: "Rename…" opens its dialog.
    std::size_t rename = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto* item = std::get_if<ui::context_menu::Item<Message>>(&entries[i]);
        if (item != nullptr && item->label == "Rename…") {
            rename = i;
        }
    }
    // Set directly, so the test does not depend on how many key presses lead to the row.
    app().context_menu->highlighted = rename;
    harness.run(app().handle_key(gui::Key::named(gui::NamedKey::Enter), 0));
    EXPECT_FALSE(app().context_menu);
    EXPECT_TRUE(app().dialog && std::holds_alternative<dialog::Rename>(*app().dialog));

    app().dialog.reset();
    harness.run(show("tool.sh"));
    app().handle_key(gui::Key::named(gui::NamedKey::Escape), 0);
    EXPECT_FALSE(app().context_menu);
}

TEST_F(ContextMenuTest, SelectionsSurfacesAndLateAnswers) {
    // Two entries are selected, with b.txt among them, so a menu on b.txt must keep both.
    app().left.select_only(id("b.txt"));
    app().left.toggle_select(id("notes.txt"));
    harness.run(show("b.txt"));
    EXPECT_EQ(app().left.selection.size(), 2u) << "inside the selection only the cursor moves";
    EXPECT_EQ(app().left.cursor, id("b.txt"));
    harness.run(show("sub"));
    EXPECT_EQ(app().left.selection.size(), 1u) << "outside it, just that entry";

    // A read that answers after its menu was replaced by another entry's changes nothing.
    const Task late = show("game.prg");
    harness.run(show("sub"));
    const auto folder_rows = rows();
    for (auto& message : AppHarness::results_of(late)) {
        harness.send(std::move(message));
    }
    EXPECT_EQ(rows(), folder_rows);

    app().update(msg::Context{context_msg::Close{}});
    app().card = Card::Settings;
    harness.run(show("b.txt"));
    EXPECT_FALSE(app().context_menu) << "no menu over a card";
    // The cursor is still where the last folder menu put it, which shows that the refusal comes
    // before the pane is touched.
    EXPECT_EQ(app().left.cursor, id("sub")) << "not even the selection changes";
}

} // namespace
} // namespace file_manager::app
