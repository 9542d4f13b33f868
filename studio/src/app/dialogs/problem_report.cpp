/*
 * Runs the problem report dialog, whose whole state is app.report: empty means closed. toggle
 * starts a report with the configured tools and perhaps a build snapshot, layer draws whatever the
 * report has so far, and open_draft and copy_text act on its text. The text arrives after the
 * dialog opens, so the view and both actions have to cope with a report that has none yet.
 */
#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/app/wizard/flow.hpp>

#include <fmt/format.h>

namespace studio::app::report_dialog {

namespace {

std::string_view status_name(build::BuildStatus status) {
    switch (status) {
    case build::BuildStatus::Idle:
        return "Idle";
    case build::BuildStatus::Running:
        return "Running";
    case build::BuildStatus::Succeeded:
        return "Succeeded";
    case build::BuildStatus::Failed:
        return "Failed";
    }
    // Reached just for a value outside the enum; the switch has no default, so a compiler can warn
    // when a new status is not handled.
    return "Idle";
}

gui::Color tone_colour(const core::theme::Theme& t, build::Tone tone) {
    switch (tone) {
    case build::Tone::Good:
        return dialogs::view::colour(t.fg);
    case build::Tone::Attention:
        return dialogs::view::colour(t.attention);
    case build::Tone::Failure:
        return dialogs::view::colour(t.danger);
    }
    return dialogs::view::colour(t.fg);
}

} // namespace

Task toggle(StudioApp& app) {
    // The same message opens and closes, so an open report is dropped here together with its text
    // and outcome.
    if (app.report) {
        app.report.reset();
        return Task::none();
    }
    std::optional<report::BuildSnapshot> snapshot;
    const bool running = app.build.status() == build::BuildStatus::Running;
    // A running build is not counted: with one build started and still running, 1 > 1 is false and
    // no snapshot is taken. Once it has ended, 1 > 0 holds and its status and output go in.
    if (app.build.started() > (running ? 1u : 0u))
        snapshot = report::BuildSnapshot{std::string(status_name(app.build.status())), app.build.output()};
    // Without a readable setup there are no tools to list, so the dialog stays closed and the
    // reason becomes a notice.
    if (!app.setup.last) {
        app.set_notice(notice_failure(app.setup.last.error()));
        return Task::none();
    }
    app.report = report::Report::start(wizard_flow::configured_tools(*app.setup.last), std::move(snapshot));
    app.idle = 0;
    return Task::none();
}

Task open_draft(StudioApp& app) {
    // A second press while the draft is opening does nothing.
    if (app.report && !app.report->opening()) {
        app.report->open_draft();
        app.idle = 0;
    }
    return Task::none();
}

Task copy_text(StudioApp& app) {
    // Before the text is ready there is nothing to copy, and no outcome may claim otherwise.
    if (!app.report || !app.report->text())
        return Task::none();
    app.report->set_outcome(notice_good("Copied — paste it into any mail."));
    return Task(gui::clipboard_write(*app.report->text()));
}

std::optional<gui::Element<app::Message>> layer(const StudioApp& app) {
    using namespace dialogs::view;
    if (!app.report)
        return std::nullopt;
    const auto& report = *app.report;
    const auto& t = app.theme;
    const float s = dialogs::dialog_scale(app.font_size);
    auto column = gui::column<app::Message>().spacing(16);
    column.push(label("Report a Problem", 18 * s, colour(t.accent)));
    column.push(label(fmt::format("This is the whole mail. It opens as a draft to {} in your mail program; nothing is "
                                  "sent until you press Send there.",
                                  report::feedback_address),
                      13 * s, colour(t.fg)));
    // Stays empty when there is neither text nor gathering under way.
    auto body = gui::column<app::Message>().width(gui::Length::fill());
    if (report.text())
        body.push(label(*report.text(), 12 * s, colour(t.fg)));
    else if (report.gathering())
        body.push(label("Gathering details and checking which tools are installed…", 13 * s, colour(t.muted)));
    // The mail scrolls in what a short window leaves beside the title, the sentence above and the buttons.
    column.push(scroll_area(t, body, capped(360 * s, app.window_height, 80 + 220 * s)));
    if (const auto& outcome = report.outcome())
        column.push(label(outcome->text, 13 * s, tone_colour(t, outcome->tone)));
    const bool ready = report.text() && !report.opening();
    // Without a message the button has nothing to send, so both actions are off until the text is
    // there and again while a draft is opening.
    auto when_ready = [&](app::Message m) { return ready ? std::optional(std::move(m)) : std::nullopt; };
    column.push(gui::row<app::Message>(
                    {gui::container(button("Open Mail Draft", colour(t.accent), s,
                                           when_ready(app::Message(msg::OpenReportDraft{}))))
                         .id(gui::Id(open_draft_id)),
                     gui::container(button("Copy Text", colour(t.fg), s, when_ready(app::Message(msg::CopyReport{}))))
                         .id(gui::Id(copy_text_id)),
                     button("Close (Esc)", colour(t.fg), s, app::Message(msg::ReportToggled{}))})
                    .spacing(10 * s));
    return card(t, column, 640 * s, app.window_width, colour(t.accent));
}

} // namespace studio::app::report_dialog
