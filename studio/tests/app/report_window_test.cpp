// Report a Problem in the real program under Xvfb: chosen from the Help menu with the keyboard, Copy Text
// read back from the X clipboard with xclip, and Open Mail Draft handed through xdg-open to a mail handler
// registered in the fresh home.

#include "report/percent_decoded.hpp"
#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"

#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/report/report.hpp>

namespace studio::app::testing {
namespace {

struct Buttons {
    QPointF copy_text;
    QPointF open_draft;
    std::size_t help_menu = 0;
};

// The buttons of the dialog drawn headless, before or after Copy Text.
Buttons where_in(const TempFolder& home, bool copied) {
    Buttons found;
    std::ostringstream errors;
    auto state = construct(options_in(home), errors);
    const auto menus = menu_bar::studio_menus(*state);
    found.help_menu =
        static_cast<std::size_t>(std::ranges::find(menus, "Help", &ui::menu::Menu<Message>::title) - menus.begin());
    state->window_width = 1024;
    state->window_height = 768;
    state->report = report::Report::start_with([] { return std::string("text"); }, report::open_url);
    if (copied)
        state->report->set_outcome(notice_good("Copied — paste it into any mail."));
    gui::Headless<Held, Message> ui(Held{std::move(state)}, headless_application(), {1024, 768});
    ui->render();
    auto copy = ui->bounds_of(gui::Id(report_dialog::copy_text_id));
    auto draft = ui->bounds_of(gui::Id(report_dialog::open_draft_id));
    EXPECT_TRUE(copy && draft);
    if (copy && draft) {
        found.copy_text = copy->center();
        found.open_draft = draft->center();
    }
    return found;
}

// Where the dialog's buttons stand in a 1024 × 768 window, from the same view drawn headless. Copy Text's
// notice lengthens the card, so the draft button is found where it stands once the text was copied.
Buttons buttons_in(const TempFolder& home) {
    Buttons found;
    found.help_menu = where_in(home, false).help_menu;
    found.copy_text = where_in(home, false).copy_text;
    found.open_draft = where_in(home, true).open_draft;
    return found;
}

TEST(ReportWindow, CopyTextPutsTheReportOnTheClipboardAndTheDraftReachesTheMailHandler) {
    TempFolder home;
    const Buttons buttons = buttons_in(home);
    home.write("mail-handler.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (home / "mailed").string() + "\"\n", true);
    home.write(".local/share/applications/tamlore-test-mail.desktop",
               "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + (home / "mail-handler.sh").string() +
                   " %u\nMimeType=x-scheme-handler/mailto;\n");

    XDisplay x(home.path(), {"XDG_DATA_DIRS=" + (home / "no-system-data").string(), "BROWSER=tamlore-no-browser"});
    ASSERT_TRUE(x.started());
    auto started = start_studio(x, home.path());
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");

    std::vector<std::string> keys{"key", "--delay", "50", "F10"};
    for (std::size_t i = 0; i < buttons.help_menu; ++i)
        keys.push_back("Right");
    keys.insert(keys.end(), {"Return", "Down", "Return"}); // Help ▸ Report a Problem…
    EXPECT_EQ(x.xdotool(keys).status, 0);

    auto click = [&](QPointF at) {
        return x.xdotool({"mousemove", "--window", window, std::to_string(static_cast<int>(at.x())),
                          std::to_string(static_cast<int>(at.y())), "click", "1"});
    };
    // The button answers once the details are gathered.
    std::string copied;
    EXPECT_TRUE(eventually_true([&] {
        click(buttons.copy_text);
        copied =
            run_with_env({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, x.env(), std::chrono::seconds(10)).out;
        return !copied.empty();
    })) << read_file(home / "studio.log");
    EXPECT_TRUE(copied.starts_with("What happened, and what did you expect instead?\n\n\n\n"
                                   "---- Details gathered by Studio (edit or remove anything) ----\n\n"
                                   "Studio:  1.5.0-beta.7\nSystem:  " +
                                   report::host_os() + "\nMachine: " + report::host_machine() + "\n\n"))
        << copied;
    EXPECT_TRUE(copied.ends_with("\n\nLast build: none this session\n")) << copied;
    EXPECT_EQ(copied.find(home.path().string() + "/"), std::string::npos) << copied;

    click(buttons.open_draft);
    std::string mailed;
    EXPECT_TRUE(eventually_true([&] {
        mailed = read_file(home / "mailed");
        return !mailed.empty();
    })) << read_file(home / "studio.log");
    auto body = mailed.find("&body=");
    ASSERT_NE(body, std::string::npos) << mailed;
    std::string crlf;
    for (char c : copied) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(studio::testing::percent_decoded(mailed.substr(body + 6)), crlf);

    // Escape closes the report, then the welcome chooser a fresh home opens with.
    EXPECT_EQ(x.xdotool({"key", "--delay", "100", "Escape", "Escape", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

} // namespace
} // namespace studio::app::testing
