// Report a Problem and the update notice in the headless studio: opening, Esc, Copy Text onto the
// clipboard, a broken set-up, and the update switches reaching the check through Save.

#include "dialogs/dialogs_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/workbench/dock_view.hpp>

#include <gui/clip_report.hpp>

#include <future>

namespace studio::app::testing {
namespace {

// Gives the text of the first clipboard write among the task's actions, or nothing if there is
// none. It looks only at what the update asked for; no clipboard is touched.
std::optional<std::string> clipboard_written(const Task& task) {
    for (const auto& action : task.actions())
        if (auto* write = std::get_if<gui::TaskAction::ClipboardWrite>(&action.kind))
            return write->text;
    return std::nullopt;
}

class ReportDialog : public DialogsFixture {};

TEST_F(ReportDialog, TheMenuItemOpensItGatheringThenCopyTextCopiesTheShownReport) {
    open_project();
    send(menu_bar::command_message(menus::Command::ReportProblem));
    ASSERT_TRUE(app_->report);
    EXPECT_TRUE(dialogs::any_open(*app_));
    // The report is gathered in the background, so the test ticks the app until the text is there.
    // The text is then copied out, to be compared with what Copy Text puts in its task.
    ASSERT_TRUE(tick_until([&] { return app_->report->text().has_value(); })) << notice();
    const std::string text = *app_->report->text();
    EXPECT_TRUE(text.starts_with("What happened, and what did you expect instead?\n\n\n\n")) << text;
    EXPECT_NE(text.find("Last build: none this session\n"), std::string::npos) << text;
    // The temporary home stands as "~" in the report, never as its path.
    EXPECT_EQ(text.find(home_.path().string() + "/"), std::string::npos) << text;

    Task copied = send(Message(msg::CopyReport{}));
    EXPECT_EQ(clipboard_written(copied), text);
    ASSERT_TRUE(app_->report->outcome());
    EXPECT_EQ(app_->report->outcome()->text, "Copied — paste it into any mail.");

    auto esc = dialogs::close_message(*app_);
    ASSERT_TRUE(esc);
    send(*esc);
    EXPECT_FALSE(app_->report);
    EXPECT_FALSE(dialogs::any_open(*app_));
}

TEST_F(ReportDialog, CopyTextWhileGatheringDoesNothing) {
    start();
    // Keeps the gathering unfinished for as long as the test wants. The future is shared because
    // the lambda captures it by value, and a plain std::future could not be copied along with it.
    std::promise<void> release;
    auto released = release.get_future().share();
    app_->report = report::Report::start_with(
        [released] {
            released.wait();
            return std::string("gathered");
        },
        report::open_url);
    Task copied = send(Message(msg::CopyReport{}));
    EXPECT_FALSE(clipboard_written(copied));
    EXPECT_FALSE(app_->report->outcome());
    // Opening a draft needs the gathered text just as copying does, so it must not start either.
    send(Message(msg::OpenReportDraft{}));
    EXPECT_FALSE(app_->report->opening());
    // From here the gathering can finish, and the same CopyReport that did nothing above now
    // yields the text.
    release.set_value();
    ASSERT_TRUE(tick_until([&] { return app_->report->text().has_value(); }));
    EXPECT_EQ(clipboard_written(send(Message(msg::CopyReport{}))), "gathered");
}

TEST_F(ReportDialog, ABrokenSharedSetUpOnlyGivesAFailureNotice) {
    // The file is broken before the app starts, so no good copy of the set-up has been read
    // earlier in this test.
    home_.write("setup.json", "{ not json");
    start();
    send(Message(msg::ReportToggled{}));
    EXPECT_FALSE(app_->report);
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->tone, build::Tone::Failure);
    EXPECT_FALSE(app_->notice->text.empty());
}

// A fresh home shows the first-run machine chooser; the report, opened later, stands above it and takes the press.
TEST_F(ReportDialog, APressOnCopyTextPutsTheShownTextOnTheClipboard) {
    start();
    app_->window_width = 1024;
    app_->window_height = 768;
    // A line break inside, one at the end and a letter outside ASCII: the clipboard must receive
    // them all unchanged, with nothing trimmed.
    app_->report = report::Report::start_with([] { return std::string("line one\nline two ä\n"); }, report::open_url);
    ASSERT_TRUE(tick_until([&] { return app_->report->text().has_value(); }));
    // Makes sure the chooser is really open underneath; otherwise the click would prove nothing
    // about which of the two takes the press.
    ASSERT_TRUE(app_->setup_wizard.chooser);

    // The app moves into the headless window here, so app_ must not be used until it is moved back
    // at the end. The bounds of the button are known only after a render has laid it out.
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(), {1024, 768});
    ui->render();
    auto bounds = ui->bounds_of(gui::Id(report_dialog::copy_text_id));
    ASSERT_TRUE(bounds);
    ui->click(bounds->center());
    ui->render();
    EXPECT_EQ(ui->host().memory_clipboard().text, std::optional<std::string>("line one\nline two ä\n"));
    app_ = std::move(ui.state().app);
}

// Offers a stable release and no beta. The optional is filled with an empty Releases first, since
// reaching through it while empty would be undefined.
manifest::hosted::Status offering(std::string version) {
    manifest::hosted::Status status;
    status.releases = update::Releases{};
    status.releases->stable =
        update::Release{std::move(version), "https://example.org/d", std::string(64, 'a'), "https://example.org/notes"};
    return status;
}

TEST_F(ReportDialog, TheUpdateNoticeFollowsTheSavedSwitches) {
    start();
    int refreshes = 0;
    // The counter shows how often the check really asks for releases. It must still be 1 at the
    // end, after the switches have been turned off and on again.
    app_->updates = update::UpdateCheck(true, false, [&refreshes] {
        ++refreshes;
        return offering("1.5.0");
    });
    EXPECT_FALSE(updates::notice(*app_)); // still checking
    app_->updates.ask();
    app_->updates.wait(std::chrono::seconds(10));
    ASSERT_TRUE(updates::notice(*app_));
    EXPECT_TRUE(app_->presence().update_offered);

    send(Message(msg::OpenSettings{}));
    // SetCheck changes only the dialog's draft. The running check keeps its old value until
    // SaveSettings, which is why the dismissed dialog leaves it enabled.
    send(dialog(dialogs::SetCheck{false}));
    // Dismissed: nothing reaches the check.
    send(dialog(dialogs::DismissSettings{}));
    EXPECT_TRUE(app_->updates.enabled);
    send(Message(msg::OpenSettings{}));
    send(dialog(dialogs::SetCheck{false}));
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_FALSE(app_->updates.enabled);
    EXPECT_FALSE(updates::notice(*app_));
    EXPECT_FALSE(app_->presence().update_offered);
    // Python reads the file independently of the studio's own JSON code; its print shows the JSON
    // value false as "False" and adds the line break.
    EXPECT_EQ(python("import json,sys; print(json.load(open(sys.argv[1]))['check_for_updates'])",
                     {(home_ / "settings.json").string()}),
              "False\n");

    send(Message(msg::OpenSettings{}));
    send(dialog(dialogs::SetCheck{true}));
    send(dialog(dialogs::SetBetas{true}));
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_TRUE(app_->updates.offer_betas);
    // The notice is back without a new request: switching the check off hid the release it had
    // found but did not forget it. With betas on and none offered, the stable release still shows.
    EXPECT_TRUE(updates::notice(*app_));
    EXPECT_EQ(refreshes, 1);
}

// In a small window at a large text size the offered update still reads whole at the end of the dock's header:
// the dock's tabs scroll to make room for it.
TEST_F(ReportDialog, TheUpdateNoticeReadsWholeInASmallWindowAtALargeText) {
    open_project();
    app_->font_size = 24;
    app_->window_width = 800;
    app_->window_height = 500;
    app_->updates = update::UpdateCheck(true, false, [] { return offering("1.5.0"); });
    app_->updates.ask();
    app_->updates.wait(std::chrono::seconds(10));
    ASSERT_TRUE(updates::notice(*app_));

    // The watch has to exist before the render, because it collects the texts cut off while
    // drawing.
    gui::ClipWatch watch;
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(), {800, 500});
    ui->render();
    const auto offer = drawn_text(ui, "Tamlore Corvana 1.5.0 is available — release notes");
    ASSERT_TRUE(offer);
    // The right edge of the whole sentence must lie within the 800 wide window, so a text that
    // runs past it fails even if it was drawn.
    EXPECT_LE(offer->right(), 800);
    EXPECT_TRUE(ui->bounds_of(gui::Id(view::dock::dock_tabs_id))) << "the tabs give way";
    const auto cut = watch.take();
    EXPECT_TRUE(cut.empty()) << (cut.empty() ? std::string() : cut.front().text);
    app_ = std::move(ui.state().app);
}

TEST_F(ReportDialog, NotesThatCannotBeOpenedLeaveAFailureNotice) {
    start();
    app_->updates = update::UpdateCheck(true, false, [] { return offering("1.5.0"); });
    app_->updates.ask();
    app_->updates.wait(std::chrono::seconds(10));
    // Everything the opener would do for the notes address, answered with a refusal.
    send(Message(msg::Update{updates::NotesOpened{"no program on this computer is set up to open web addresses"}}));
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text,
              "could not open the release notes: no program on this computer is set up to open web addresses");
    EXPECT_EQ(app_->notice->tone, build::Tone::Failure);
    // The failure notice and the update notice are separate: being unable to open the notes does
    // not withdraw the offer.
    EXPECT_TRUE(updates::notice(*app_));

    // Without an offered release, OpenNotes starts nothing.
    app_->updates.enabled = false;
    // The release is still known to the check, but with the check disabled it is no longer
    // offered, so the task holds no job that would open anything.
    EXPECT_TRUE(run_jobs(send(Message(msg::Update{updates::OpenNotes{}}))).empty());
}

} // namespace
} // namespace studio::app::testing
