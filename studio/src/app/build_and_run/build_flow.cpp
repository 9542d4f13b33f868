/*
 * Takes a build from the request through saving, launching and its refusals, then plans and starts
 * what can follow it: a run, a distribution image or an asset transfer. start_build saves first
 * and parks a ticket in app.pending_build; save_all_finished lets the build go on only for that
 * ticket. Running and sending assets work in two steps: a job rereads the set-up and makes a plan,
 * and the plan comes back as a message that run_planned or assets_planned acts on. Image creation
 * and asset transfer run on detached threads, whose receivers are kept in the app until their
 * results are taken. Refusals and failures reach the user as notices.
 */
#include <studio/app/build_and_run/build_flow.hpp>
#include <studio/app/settings/persistence/setup_reads.hpp>
#include <studio/build/notice_chords.hpp>

#include <studio/build/asset_plan.hpp>
#include <studio/build/distribution.hpp>
#include <studio/build/run_adapter.hpp>
#include <studio/app/wizard/machine_setup.hpp>

#include <file_manager/emulators/readiness.hpp>

#include <core/debug_text.hpp>

#include <transfer/mega65ftp/card.hpp>

#include <fmt/format.h>

#include <system_error>
#include <thread>

namespace studio::app::build_flow {

namespace {

void show_build_tab(StudioApp& app) {
    app.bottom_tab = BottomTab::Build;
    app.output_visible = true;
}

// A build that could not start because a tool is not set up points at the machine's set-up entry.
void offer_set_up(StudioApp& app, std::string_view machine) {
    // The first diagnostic whose remedy has an offer wins, so one notice is set however many tools
    // are missing. With no offer at all, the notice stays as it was.
    for (const auto& diagnostic : app.build.diagnostics())
        if (auto offer = wizard::offer_for(diagnostic.remedy, machine)) {
            app.set_notice(notice_failure(fmt::format("a tool is missing — File ▸ {}", *offer)));
            return;
        }
}

// On a job: the context takes the set-up file as it is now; the read goes back to the studio's copy.
msg::SetupRead read_afresh(build::BuildContext& context, std::uint64_t number) {
    // The request's number goes into both outcomes, since a failed read has to be matched to its
    // request just as a good one does.
    if (auto read = context.read_setup_afresh(); !read)
        return msg::SetupRead{number, std::unexpected(read.error().message())};
    return msg::SetupRead{number, context.setup()};
}

std::string_view machine_running(file_manager::emulators::Emulator emulator) {
    switch (emulator) {
    case file_manager::emulators::Emulator::Vice:
        return "C64";
    case file_manager::emulators::Emulator::Xemu:
        return "MEGA65";
    // Anything but Vice and Xemu is named Amiga, so a new emulator for another machine needs its
    // own case here or the dialog names the wrong one.
    default:
        return "Amiga";
    }
}

// The card the file manager shows for the same run: why the emulator cannot start, and Return to set it up.
void offer_emulator_set_up(StudioApp& app, const std::string& id, const std::string& reason) {
    // An id that names no emulator opens no dialog; run_planned still sets the failure as a
    // notice.
    const auto emulator = file_manager::emulators::from_id(id);
    if (!emulator)
        return;
    const auto name = file_manager::emulators::label(*emulator);
    // This takes the place of any confirmation already open. The id travels inside SetUpEmulator,
    // so the answer knows which emulator to set up.
    app.dialogs.confirm =
        dialogs::confirm::Confirm{dialogs::confirm::SetUpEmulator{id}, "Not set up",
                                  fmt::format("This {} program runs in {}, and {} cannot start yet. {}",
                                              machine_running(*emulator), name, name, reason),
                                  "Set up… (Return)", "Close (Esc)"};
}

Notice no_runnable_artifact() {
    return notice_attention(fmt::format("no runnable artifact — build first ({})", build::studio_chord("⌘B")));
}

} // namespace

// Runs the job on a detached thread and hands back the receiving end of its channel. Nothing joins
// the thread, so the job must own all it uses: a reference to the caller's locals would dangle,
// and the app must not be touched from it. An empty result means the thread could not start and
// the notice already says so, so callers just return.
std::optional<core::Receiver<WorkerResult>> start_worker(StudioApp& app, std::function<WorkerResult()> job) {
    auto [sender, receiver] = core::channel<WorkerResult>();
    try {
        std::thread([job = std::move(job), sender = std::move(sender)] { sender.send(job()); }).detach();
    } catch (const std::system_error& error) {
        app.set_notice(notice_failure(fmt::format("could not start a background task: {}", error.what())));
        return std::nullopt;
    }
    app.idle = 0;
    return std::move(receiver);
}

Task start_build(StudioApp& app) {
    // This context only proves that a build is possible before any file is saved. launch_build
    // makes its own, because the save may finish much later.
    if (auto context = app.build_context(); !context) {
        app.set_notice(std::move(context.error()));
        return Task::none();
    }
    // Checked before the notice is cleared and the ticket is raised, so a second request leaves
    // the running build's state alone.
    if (app.build.status() == build::BuildStatus::Running) {
        app.set_notice(notice_attention("a build is already running"));
        return Task::none();
    }
    app.notice.reset();
    Task tab = update(app, msg::DockTabSelected{BottomTab::Build});
    // Each build request gets a new ticket before the save begins, so a late report from an
    // earlier save cannot start this build. With ticket 5 still out and 6 now pending, a report
    // for 5 matches nothing.
    ++app.save_ticket;
    // True means files are being saved and the build waits for save_all_finished. False means
    // there is nothing to wait for, and the build is launched below at once.
    if (app.editor.save_all_files(app.save_ticket)) {
        app.pending_build = app.save_ticket;
        return tab;
    }
    // Nothing to save: the editor may still have reported the (empty) save-all; that report is for no build.
    return Task::batch({std::move(tab), launch_build(app)});
}

Task launch_build(StudioApp& app) {
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return Task::none();
    }
    if (!app.build.start(std::move(*context)))
        return Task::none();
    app.idle = 0;
    // A start can be accepted and have failed already, before any tool has run. The follow-up is
    // dropped then, so that no run or image stays waiting on a build that never took place.
    if (app.build.status() == build::BuildStatus::Failed) {
        app.after_build = AfterBuild::Nothing;
        build_refused(app);
    }
    return Task::none();
}

// Opens the build tab even when no context can be made; the context is needed only for the
// machine's name in the set-up offer.
void build_refused(StudioApp& app) {
    show_build_tab(app);
    if (auto context = app.build_context())
        offer_set_up(app, context->target().machine);
}

Task save_all_finished(StudioApp& app, std::uint64_t ticket) {
    // An empty pending_build equals no ticket, so a report that no build waits for ends here.
    if (app.pending_build != ticket)
        return Task::none();
    // Cleared before the launch, so a repeated report cannot build twice: with 7 pending, the
    // first report for 7 launches and a second one finds nothing pending.
    app.pending_build.reset();
    return launch_build(app);
}

void save_all_failed(StudioApp& app, std::uint64_t ticket, const std::string& message) {
    if (app.pending_build != ticket)
        return;
    app.pending_build.reset();
    // The follow-up goes with the build. Left set, it would still be there for a later build that
    // did not ask for it.
    app.after_build = AfterBuild::Nothing;
    app.set_notice(notice_failure(fmt::format("not built: the save failed ({})", message)));
}

Task run_artifact(StudioApp& app) {
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return Task::none();
    }
    app.notice.reset();
    std::optional<build::Artifact> built;
    // Three cases: a successful build with artifacts runs the first of them; an idle build service
    // leaves built empty, so the job looks on disk; anything else, such as a running or failed
    // build or a success without artifacts, is refused. An older program on disk is therefore not
    // run in place of a build that has just failed.
    if (app.build.status() == build::BuildStatus::Succeeded && !app.build.artifacts().empty())
        built = app.build.artifacts().front();
    else if (app.build.status() != build::BuildStatus::Idle) {
        app.set_notice(no_runnable_artifact());
        return Task::none();
    }
    // Finding the program on disk and planning its run look at files (an emulator's boot configuration is
    // even written): a job does both.
    return gui::blocking(
        [context = std::move(*context), built, refusal = no_runnable_artifact(),
         number = setup_reads::ask(app)]() mutable {
            // A machine added to the set-up by hand since the studio last read it is the one to run on.
            auto fresh = read_afresh(context, number);
            // Braced values are evaluated left to right, so the error text is copied into the
            // notice before fresh is moved. The same order matters in the returns below.
            if (!fresh.setup)
                return msg::RunPlanned{std::unexpected(notice_failure(fresh.setup.error())), std::move(fresh)};
            // The artifact of this session's build comes before whatever lies on disk.
            auto artifact = built ? built : build::runnable_on_disk(context);
            if (!artifact)
                return msg::RunPlanned{std::unexpected(refusal), std::move(fresh)};
            // An emulator that cannot start is offered its set-up, as the file manager's run card does.
            if (const auto emulator = file_manager::emulators::from_id(context.target().run_target)) {
                // Readiness is judged with the context that was just reread, so an emulator added
                // to the set-up by hand a moment ago counts.
                auto ready = file_manager::emulators::readiness(context, *emulator,
                                                                file_manager::emulators::current_search_path());
                // The third value, the emulator's id, is what makes run_planned open the set-up
                // dialog; the other failures leave it empty and show only a notice.
                if (!ready)
                    return msg::RunPlanned{std::unexpected(notice_failure(std::move(ready.error()))), std::move(fresh),
                                           context.target().run_target};
            }
            auto plan = build::plan_run(context, *artifact);
            if (!plan)
                return msg::RunPlanned{std::unexpected(notice_failure(std::move(plan.error()))), std::move(fresh)};
            return msg::RunPlanned{std::move(*plan), std::move(fresh)};
        },
        [](msg::RunPlanned planned) { return Message(std::move(planned)); });
}

void run_planned(StudioApp& app, msg::RunPlanned planned) {
    // The set-up answer is passed on before the plan is looked at, because the read may have
    // succeeded even though the plan failed.
    if (planned.setup_read)
        setup_reads::answered(app, planned.setup_read->number, std::move(planned.setup_read->setup));
    if (!planned.plan) {
        // The dialog copies the error's text, so it has to come before the notice below, which
        // moves the error away.
        if (planned.emulator_not_set_up)
            offer_emulator_set_up(app, *planned.emulator_not_set_up, planned.plan.error().text);
        app.set_notice(std::move(planned.plan.error()));
        return;
    }
    // The run service starts it on its own thread; a failure, or an emulator that picked the program up, is
    // its outcome, shown by the tick.
    app.run.launch(std::move(*planned.plan));
    app.idle = 0;
    // A start refused at once (no thread for it) is said at once.
    if (!app.run.starting())
        if (auto outcome = app.run.take_outcome())
            app.set_notice(*outcome ? notice_good(std::move(**outcome)) : notice_failure(std::move(outcome->error())));
}

void start_distribution_image(StudioApp& app) {
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return;
    }
    // An image is made only from a build that succeeded and left an artifact; unlike run_artifact,
    // this never falls back to a program on disk.
    if (app.build.status() != build::BuildStatus::Succeeded || app.build.artifacts().empty()) {
        app.set_notice(notice_failure("the fresh build produced no runnable artifact"));
        return;
    }
    auto artifact = app.build.artifacts().front();
    const std::string kind(build::distribution::image_kind(context->target()));
    // Root, target and artifact are copied into the job, because the context ends with this
    // function while the thread goes on.
    auto receiver = start_worker(app, [root = context->root(), target = context->target(), artifact] {
        auto made = build::distribution::create(root, target, artifact);
        if (!made)
            return WorkerResult(std::unexpected(WorkerError{WorkerFault::Image, std::move(made.error().text)}));
        return WorkerResult(fmt::format("created {} with {} files ({} bytes of source data)",
                                        core::path_text(made->path), made->files, made->bytes));
    });
    if (!receiver)
        return;
    // While this receiver is held, the BuildDistribution handler refuses another image.
    app.image_result = std::move(receiver);
    app.set_notice(notice_good(fmt::format("creating fresh {} distribution image…", kind)));
}

Task send_assets(StudioApp& app) {
    // The two values cover the two stages: assets_planning while the job makes the plan,
    // asset_result while the worker sends. Testing just one would let a second transfer in during
    // the other stage.
    if (app.asset_result || app.assets_planning) {
        app.set_notice(notice_attention("assets are already on their way to the MEGA65"));
        return Task::none();
    }
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return Task::none();
    }
    // The plan looks at the files, which may sit on a slow mount: a job makes it.
    app.assets_planning = true;
    return gui::blocking(
        [context = std::move(*context), number = setup_reads::ask(app)]() mutable {
            auto fresh = read_afresh(context, number);
            if (!fresh.setup)
                return msg::AssetsPlanned{std::unexpected(notice_failure(fresh.setup.error())), std::move(fresh)};
            return msg::AssetsPlanned{build::etherload::assets_plan(context), std::move(fresh)};
        },
        [](msg::AssetsPlanned planned) { return Message(std::move(planned)); });
}

void assets_planned(StudioApp& app, msg::AssetsPlanned planned) {
    // Lowered before any return, so a failed plan does not block later transfers. On success
    // asset_result takes over within this same call, leaving no gap between the stages.
    app.assets_planning = false;
    if (planned.setup_read)
        setup_reads::answered(app, planned.setup_read->number, std::move(planned.setup_read->setup));
    if (!planned.plan) {
        app.set_notice(std::move(planned.plan.error()));
        return;
    }
    auto plan = std::move(*planned.plan);
    // The text is made here because the plan is moved into the worker on the next line.
    std::string sending = build::etherload::sending_text(plan);
    auto receiver = start_worker(app, [plan = std::move(plan)] {
        std::vector<transfer::mega65ftp::AssetPut> puts;
        puts.reserve(plan.puts.size());
        for (const auto& put : plan.puts)
            puts.push_back({put.host.string(), put.name});
        auto sent = transfer::mega65ftp::put_assets(plan.program, plan.address, puts, plan.timeout);
        if (!sent)
            return WorkerResult(std::unexpected(WorkerError{WorkerFault::Assets, sent.error().message()}));
        return WorkerResult(std::move(*sent));
    });
    if (!receiver)
        return;
    app.asset_result = std::move(receiver);
    app.set_notice(notice_good(std::move(sending)));
}

} // namespace studio::app::build_flow
