/*
 * Draws the whole window from chosen application states and checks its sizes, its texts and the
 * messages its buttons send. Tests set fields of app() directly, make a window with ui() and look
 * up texts by their full wording to read or press them. Presses are recorded and not applied, so
 * one window keeps its layout through a series of them. When the state changes, a new window is
 * made to show it.
 */
#include <file_manager/app/chrome/window_view.hpp>

#include "window_fixture.hpp"

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager::chrome::window_tests {
namespace {

TEST_F(WindowView, MeasuresFollowTheChromeScale) {
    struct Case {
        float t;
        float swap;
        float dock;
    };
    // The expected values are 24 and 132 times the chrome scale: at 12 points 0.8 gives 19.2 and
    // 105.6, and at 25 points 1.333 gives 32 and 176. The functions are checked first, then the
    // height the dock really gets in a drawn window.
    for (const Case c : {Case{12, 19.2f, 105.6f}, Case{15, 24, 132}, Case{25, 32, 176}}) {
        EXPECT_NEAR(swap_column_width(c.t), c.swap, 1e-3) << c.t;
        EXPECT_NEAR(dock_body_height(c.t), c.dock, 1e-3) << c.t;
        app().text_size = c.t;
        Ui window = ui();
        const auto body = window->bounds_of(gui::Id("fm-dock-scroll"));
        ASSERT_TRUE(body.has_value());
        EXPECT_NEAR(body->height(), c.dock, 0.5) << c.t;
        EXPECT_NEAR(body->bottom(), 768, 1.0) << "the dock closes the window at the bottom";
    }
}

TEST_F(WindowView, PressesOnTheChromeSendApplicationMessages) {
    Ui window = ui();
    // A row of the right-hand list, found by its name.
    const auto alpha = text_bounds(window, "alpha.prg");
    ASSERT_TRUE(alpha.has_value());
    window->click(alpha->center());
    const auto* clicked = last_of<msg::RowClicked>(window);
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->pane, PaneId::Left);
    EXPECT_EQ(clicked->entry, harness.entry_named(PaneId::Left, "alpha.prg")->id);
    // A second press on the same spot with no time advanced in between makes a double press.
    window->click(alpha->center());
    const auto* opened = last_of<msg::OpenEntry>(window);
    ASSERT_NE(opened, nullptr) << "a double press opens the entry";
    // A second goes by so that the right press stands alone and is not counted with the two before
    // it.
    window->advance(std::chrono::seconds(1));
    window->click(alpha->center(), gui::MouseButton::Right);
    const auto* context = last_of<msg::Context>(window);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(std::holds_alternative<app::context_msg::Show>(context->message));

    const auto queue = text_bounds(window, "Queue");
    ASSERT_TRUE(queue.has_value());
    window->click(queue->center());
    const auto* tab = last_of<msg::DockTab>(window);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->tab, app::DockTab::Queue);

    // This arrow stands in the open dock; a hidden dock shows "▸" instead.
    const auto arrow = text_bounds(window, "▾");
    ASSERT_TRUE(arrow.has_value());
    window->click(arrow->center());
    EXPECT_NE(last_of<msg::ToggleDock>(window), nullptr);

    // The swap button sits centred between the panes, 42 × s below their top.
    const auto left = window->bounds_of(gui::Id(pane_scroll_id(PaneId::Left)));
    ASSERT_TRUE(left.has_value());
    // These offsets hold at chrome scale 1, where the swap column is 24 wide and 42 × s is 42. The
    // point is 12 below the button's top, so another text size would need other numbers.
    window->click({left->right() + 4 + 1 + 12 + 12, 42 + 12});
    EXPECT_NE(last_of<msg::SwapSides>(window), nullptr);
}

TEST_F(WindowView, TheDockShowsNoticesAndTheQueueByTab) {
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Nothing to report yet."));
    }
    // One notice of each tone. The last holds a line break, which has to come out as a visible
    // sign because a notice has one line.
    app().notify("Copied 'a'.", NoticeTone::Neutral);
    app().notify("Type the Ultimate's host name or address.", NoticeTone::Attention);
    app().notify("The folder is gone.\nReally", NoticeTone::Failure);
    {
        Ui window = ui();
        EXPECT_FALSE(shows(window, "Nothing to report yet."));
        EXPECT_TRUE(shows(window, "!"));
        EXPECT_TRUE(shows(window, "✕"));
        EXPECT_TRUE(shows(window, "The folder is gone.␊Really")) << "a notice stays one line";
        // The failure glyph is drawn in the theme's danger colour.
        const auto glyph = text_bounds(window, "✕");
        ASSERT_TRUE(glyph.has_value());
        const QImage image = window->render();
        const QColor danger = ui::to_gui(app().theme.danger).to_qcolor();
        // Adds up the differences of the three channels, at most 765, and accepts less than 24.
        // Smoothed glyph edges mix with the background, so an exact match cannot be asked of a
        // pixel.
        const auto near_danger = [&](QColor c) {
            return std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) +
                       std::abs(c.blue() - danger.blue()) <
                   24;
        };
        bool found = false;
        // Looks inside the glyph's own bounds, so the same colour elsewhere in the window does not
        // count, and stops at the first pixel that is near enough.
        for (int y = static_cast<int>(glyph->top()); y < glyph->bottom() && !found; ++y)
            for (int x = static_cast<int>(glyph->left()); x < glyph->right() && !found; ++x)
                found = near_danger(image.pixelColor(x, y));
        EXPECT_TRUE(found);
    }
    // Nothing has been queued, so the tab shows its empty text and has no finished rows to offer
    // for clearing.
    app().dock_tab = app::DockTab::Queue;
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "No queued operations."));
        EXPECT_FALSE(shows(window, "Clear finished"));
    }
    // Hiding wins over the chosen tab: the body is gone from the view although the Queue tab is
    // still set.
    app().dock_hidden = true;
    {
        Ui window = ui();
        EXPECT_FALSE(window->bounds_of(gui::Id("fm-dock-scroll")).has_value());
        EXPECT_TRUE(shows(window, "▸"));
    }
}

TEST(QueueStatus, TextsByStatusAndAmount) {
    using queue::QueueRow;
    using queue::QueueRowStatus;
    struct Case {
        QueueRowStatus status;
        std::uint64_t bytes;
        std::string text;
    };
    // The amounts sit on the edges of the 1024 steps: 1023 is still bytes, 1024 is 1.0 KiB and
    // 1'048'576, which is 1024 × 1024, is 1.0 MiB. The rows that are not running have 0 bytes and
    // show no amount.
    for (const Case& c :
         {Case{QueueRowStatus::Queued, 0, "Waiting"}, Case{QueueRowStatus::Running, 1023, "Running · 1023 B"},
          Case{QueueRowStatus::Running, 1024, "Running · 1.0 KiB"},
          Case{QueueRowStatus::Running, 1'048'576, "Running · 1.0 MiB"},
          Case{QueueRowStatus::WaitingForConflict, 0, "Waiting for conflict choice"},
          Case{QueueRowStatus::Cancelling, 0, "Cancelling…"}, Case{QueueRowStatus::Completed, 0, "Completed"},
          Case{QueueRowStatus::Cancelled, 0, "Cancelled"}, Case{QueueRowStatus::Failed, 0, "Failed"}}) {
        EXPECT_EQ(queue_status_text(QueueRow{"Copy 'a' → 'b'", 1, c.bytes, c.status}), c.text);
    }
}

TEST_F(WindowView, OneCardAtATimeTheClosingQuestionFirst) {
    // The picker, a dialog and the closing question are set together, and the test then takes them
    // away from the top. The order it shows is closing question, picker, dialog; the Settings card
    // set on the way gives way to the last two.
    app().picker = app::Picker{};
    app().dialog = app::dialog::Rename{*harness.entry_named(PaneId::Left, "alpha.prg"), "alpha.prg", PaneId::Left};
    app().close_prompt.prompt = true;
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Finishing file operations"));
        EXPECT_TRUE(shows(window, "Finishing the confirmed file operation before closing."));
        EXPECT_TRUE(shows(window, "Keep open"));
        EXPECT_FALSE(shows(window, "Cancel transfers and close")) << "nothing to cancel";
        EXPECT_FALSE(shows(window, "Rename"));
        window->click(text_bounds(window, "Keep open")->center());
        EXPECT_NE(last_of<msg::CancelClose>(window), nullptr);
    }
    app().close_prompt.prompt = false;
    app().card = app::Card::Settings;
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Go to — left pane"));
        EXPECT_TRUE(
            shows(window, "No places yet. Ctrl+Shift+D bookmarks the current folder; visited folders appear here."));
        // The card is 640 wide at 1024: the filter field fills it less the padding.
        const auto filter = window->bounds_of(gui::Id("fm-picker-filter"));
        ASSERT_TRUE(filter.has_value());
        EXPECT_NEAR(filter->width(), 640 - 48, 0.5);
        window->click(text_bounds(window, "Cancel (Esc)")->center());
        EXPECT_NE(last_of<msg::ClosePicker>(window), nullptr);
    }
    app().picker.reset();
    {
        // The dialog has been waiting under the other two since the start and comes up once they
        // are gone, though Settings is still the chosen card.
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Rename"));
        EXPECT_TRUE(window->bounds_of(gui::Id("fm-mutation-name")).has_value());
    }
}

// Two bookmarks deep in one long folder: each row of the Go-to picker is shortened in its middle with "…", so
// the ends that tell them apart both show, inside the card; resting the pointer on a row shows its whole place.
TEST_F(WindowView, TheGoToPickerShortensLongPlacesInTheirMiddle) {
    const std::string deep =
        "/home/someone/projects/a-folder-with-a-rather-long-name/and-another-one-below-it/and-more";
    // The two places differ in their last name alone, so cutting them at the end would make the
    // rows look the same. Widening the window does not help either: the card stops at 640, which
    // leaves 592 for a row.
    app().config.places.bookmarks = {Place{"local", deep + "/first-game"}, Place{"local", deep + "/second-game"}};
    for (const float width : {1024.0f, 600.0f}) {
        SCOPED_TRACE(width);
        size(width, 768);
        // A fresh picker for each width, so nothing from the round before is carried over.
        app().picker = app::Picker{};
        Ui window = ui();
        const auto filter = window->bounds_of(gui::Id("fm-picker-filter"));
        ASSERT_TRUE(filter.has_value());
        std::vector<std::pair<QRectF, std::string>> rows;
        // The cut is in the middle, so a shortened row still begins with "local:". The rows are
        // gathered before the pointer moves, because the text shown on hover begins the same way.
        for (const auto& [bounds, text] : texts_in(window))
            if (text.starts_with("local:"))
                rows.emplace_back(bounds, text);
        // Stops the test here, since both rows are read by index below.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NE(rows[0].second, rows[1].second);
        for (const auto& [bounds, text] : rows) {
            EXPECT_NE(text.find("\u2026"), std::string::npos) << text;
            // The filter field fills the card's inner width, so its right edge is the limit for
            // the rows; half a pixel is allowed for rounding.
            EXPECT_LE(bounds.right(), filter->right() + 0.5) << text << " runs past the card";
        }
        EXPECT_TRUE(rows[0].second.ends_with("first-game")) << rows[0].second;
        EXPECT_TRUE(rows[1].second.ends_with("second-game")) << rows[1].second;
        window->move_to(rows[1].first.center());
        // The pointer has to rest before the hover text appears, so time is advanced and the
        // window drawn again before looking for it.
        window->advance(std::chrono::milliseconds(400));
        window->render();
        EXPECT_TRUE(shows(window, "local:" + deep + "/second-game")) << "the whole place shows on hover";
    }
    app().picker.reset();
}

TEST_F(WindowView, CardsNarrowWithTheWindowButNeverBelow320) {
    struct Case {
        float window;
        float card;
    };
    // The card is the window less 48, held between 320 and 640: 500 gives 452, and 340 stays at
    // 320 where the margin would leave 292. The filter field, 48 narrower than its card, stands in
    // for the card's width, so at 500 it measures 404.
    for (const Case c : {Case{1024, 640}, Case{600, 552}, Case{500, 452}, Case{368, 320}, Case{340, 320}}) {
        size(c.window, 400);
        app().picker = app::Picker{};
        Ui window = ui();
        const auto filter = window->bounds_of(gui::Id("fm-picker-filter"));
        ASSERT_TRUE(filter.has_value());
        EXPECT_NEAR(filter->width(), c.card - 48, 0.5) << c.window;
    }
}

TEST_F(WindowView, DialogTextsByKind) {
    // entry_named gives a pointer that is null for a missing name, so these lines rely on the two
    // files the fixture writes. The entries are copied, which lets notes be changed below without
    // touching the pane.
    const Entry alpha = *harness.entry_named(PaneId::Left, "alpha.prg");
    const Entry beta = *harness.entry_named(PaneId::Left, "beta.seq");
    struct Case {
        app::MutationDialog dialog;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // Places made up from the right pane's location by changing its kind and the path shown. No
    // image or machine has to exist, since the dialogs are drawn and not confirmed.
    Location image = app().right.location;
    image.kind = LocationKind::DiskImage;
    image.display_path = "/disks/game.d64";
    Location machine = app().right.location;
    machine.kind = LocationKind::RetroTarget;
    machine.id.provider = ProviderId::make("ultimate:c64u");
    machine.display_path = "c64u:/Usb0";
    // A .txt name does not give a CBM type, which is what brings up the import choice; the .prg
    // and .seq entries do give one.
    Entry notes = alpha;
    notes.name = notes.host_name = "notes.txt";
    // Each case lists texts that must be there and texts that must not. A new disk image starts as
    // D64, with a disk ID and no filesystem, while format 2 is ADF, where this is the other way
    // round. The retro target note belongs to the machine and must stay away from a copy into a
    // disk image; the type choice belongs to notes.txt and must stay away from the move.
    const std::vector<Case> cases{
        {app::dialog::Create{.kind = app::CreateKind::Folder}, {"Create folder", "Create", "Cancel (Esc)"}, {"Format"}},
        {app::dialog::Create{.kind = app::CreateKind::DiskImage},
         {"New disk image", "Filename", "Format", "D64", "D81", "ADF · 880 KiB", "Disk name", "Disk ID",
          "Disk name: 1–16 PETSCII characters. The filename extension must match the format."},
         {"Filesystem", "OFS"}},
        {app::dialog::Create{.kind = app::CreateKind::DiskImage, .image_format = 2},
         {"Filesystem", "OFS", "FFS",
          "1–30 Latin-1 characters; no /, : or control characters. Data disk, not bootable."},
         {"Disk ID"}},
        {app::dialog::Delete{{alpha}, PaneId::Left, app::DeleteMode::Trash},
         {"Trash", "Move 'alpha.prg' to the Trash?", "Move to Trash"},
         {"Delete permanently"}},
        {app::dialog::Delete{{alpha, beta, notes}, PaneId::Left, app::DeleteMode::Permanent},
         {"Delete", "Permanently delete 3 items? This cannot be undone.", "Delete permanently"},
         {}},
        {app::dialog::Transfer{{notes}, image, PaneId::Left, app::TransferAction::Copy, 0},
         {"Copy", "Copy 'notes.txt' to '/disks/game.d64'?",
          "One file's name does not name a CBM type. Import it as:", "PRG", "SEQ", "USR"},
         {"Retro target: nothing is overwritten. A name that already exists offers Skip, Rename incoming or Cancel."}},
        {app::dialog::Transfer{{alpha, beta}, machine, PaneId::Left, app::TransferAction::Move, app::no_file_type},
         {"Move", "Move 2 items to 'c64u:/Usb0'?",
          "Retro target: nothing is overwritten. A name that already exists offers Skip, Rename incoming or Cancel.",
          "Across machines a move copies first and removes the original only after everything landed; a move that "
          "fails keeps its source."},
         {"PRG"}},
    };
    for (const Case& c : cases) {
        app().dialog = c.dialog;
        Ui window = ui();
        // The texts are gathered once per dialog and compared whole, so "Delete" is not satisfied
        // by "Delete permanently".
        const auto texts = plain_texts_in(window);
        for (const auto& text : c.shown)
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        for (const auto& text : c.hidden)
            EXPECT_EQ(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
}

TEST_F(WindowView, DialogButtonsSendTheirMessages) {
    app().dialog = app::dialog::Create{.kind = app::CreateKind::DiskImage};
    Ui window = ui();
    window->click(text_bounds(window, "ADF · 880 KiB")->center());
    const auto* format = last_of<msg::ImageFormat>(window);
    ASSERT_NE(format, nullptr);
    // The same number that selects ADF through image_format in the cases above.
    EXPECT_EQ(format->format, 2);
    // This dialog is titled "New disk image", so the text "Create" belongs to its button. In the
    // folder dialog the title "Create folder" would differ as well, because texts are matched
    // whole.
    window->click(text_bounds(window, "Create")->center());
    EXPECT_NE(last_of<msg::ConfirmDialog>(window), nullptr);
    window->click(text_bounds(window, "Cancel (Esc)")->center());
    EXPECT_NE(last_of<msg::CancelDialog>(window), nullptr);
}

TEST_F(WindowView, TheHexPageCardCloses) {
    // These go to the harness and are applied, unlike a press in the window. The row is pressed
    // first because the viewer message names a pane and no entry.
    harness.send(msg::RowClicked{PaneId::Left, harness.entry_named(PaneId::Left, "alpha.prg")->id});
    harness.send(msg::Hex{app::HexMessage(app::hex_msg::OpenViewer{PaneId::Left})});
    ASSERT_EQ(app().card, app::Card::Hex);
    Ui window = ui();
    // The fixture writes the word "alpha" into the file, which is five bytes.
    EXPECT_TRUE(shows(window, "5 bytes."));
    window->click(text_bounds(window, "Close (Esc)")->center());
    EXPECT_NE(last_of<msg::CloseCards>(window), nullptr);
}

} // namespace
} // namespace file_manager::chrome::window_tests
