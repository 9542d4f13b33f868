/*
 * Runs one toolchain build at a time on a worker thread and turns its result into the status,
 * diagnostics, artifacts and output that callers read. start clears the last result and queues a
 * job with its own copy of the context; the job sends one Outcome back through a channel. The
 * build counts as Running until poll takes that Outcome or stopping gives the build up, so the
 * owner has to keep polling. The job works on copies and on the child cell it shares with the
 * service, and leaves the service's own fields alone.
 */
#include <studio/build/build_service.hpp>
#include <studio/build/toolchain.hpp>

#include "build/build_worker.hpp"

#include <run/io.hpp>
#include <run/text.hpp>

#include <core/debug_text.hpp>
#include <core/fatal.hpp>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <system_error>
#include <unistd.h>

namespace studio::build {

namespace {

// Relative names count from the project root, not from this process's working directory: with root
// /p, src/a.asm becomes /p/src/a.asm. Diagnostics without a file, or with an absolute one, stay as
// they are.
void make_files_absolute(std::vector<Diagnostic>& diagnostics, const std::filesystem::path& root) {
    for (auto& diagnostic : diagnostics) {
        if (diagnostic.file && diagnostic.file->is_relative())
            diagnostic.file = root / *diagnostic.file;
    }
}

} // namespace

BuildService::BuildService() : worker_(std::make_unique<BuildWorker>()) {}
BuildService::BuildService(RunLimits limits) : limits_(limits), worker_(std::make_unique<BuildWorker>()) {}
// A tool still running when the service goes is stopped, and its thread waited for: the job reads the
// adapters and the tool's output, which may not outlive the program's own teardown.
BuildService::~BuildService() {
    // After a move the worker pointer is null and there is nothing to stop. This test has to come
    // first, since a moved-from optional such as receiver_ still counts as filled.
    if (!worker_)
        return;
    if (receiver_)
        cancel();
    // The patience covers both graces a stopped tool may use up, plus one second for the job to
    // wrap up. With graces of 2 s and 1 s the wait ends after 4 s at the latest.
    worker_->finish(limits_.kill_grace + limits_.drain_grace + std::chrono::seconds(1));
}
BuildService::BuildService(BuildService&&) noexcept = default;

// Adds to the diagnostics already there; start has cleared those of the last build before this can
// be reached.
void BuildService::fail_with(std::string message) {
    ++revision_;
    diagnostics_.push_back(plain_error(std::move(message)));
    status_ = BuildStatus::Failed;
}

namespace {

// For a build that ended before its tool ran. poll looks at refused first, so the other fields can
// keep their defaults.
Outcome refusal(std::vector<Diagnostic> diagnostics) {
    Outcome outcome;
    outcome.refused = true;
    outcome.diagnostics = std::move(diagnostics);
    return outcome;
}

Outcome refusal(PlanError error) {
    return refusal(std::vector<Diagnostic>{plan_diagnostic(std::move(error))});
}

// The whole of one build on the worker's thread, from removing the last artifacts to reading the tool's report.
Outcome run_build(const ToolchainAdapter& adapter, const BuildContext& context, const ChildCell& child,
                  const RunLimits& limits) {
    const auto artifacts = adapter.artifacts(context);
    // Nothing of an earlier build may be left to run once this one fails.
    for (const auto& artifact : artifacts) {
        // ENOENT is fine, as on a first build. Any other failure ends the build before the tool
        // runs, because the old file could later pass for a new one.
        if (::unlink(artifact.path.c_str()) != 0 && errno != ENOENT)
            return refusal(fmt::format("cannot remove the previous {} before building: {}",
                                       core::path_text(artifact.path),
                                       ::run::io::error_text(std::error_code(errno, std::system_category()))));
    }
    auto plan = adapter.plan(context);
    if (!plan)
        return refusal(std::move(plan.error()));
    // One problem of any severity is enough to stop here. The old artifacts are already gone by
    // now, so a refused build leaves none of them to run.
    if (auto problems = adapter.check(context); !problems.empty()) {
        make_files_absolute(problems, context.root());
        return refusal(std::move(problems));
    }
    std::error_code created;
    std::filesystem::create_directories(context.root() / "build", created);
    if (created)
        return refusal(fmt::format("cannot create build directory: {}", ::run::io::error_text(created)));

    auto outcome = execute(*plan, child, limits);
    outcome.diagnostics = adapter.parse_diagnostics(outcome.output);
    make_files_absolute(outcome.diagnostics, context.root());
    const bool has_error = std::any_of(outcome.diagnostics.begin(), outcome.diagnostics.end(),
                                       [](const Diagnostic& d) { return d.severity == Severity::Error; });
    // Missing files are looked for only when the build otherwise went well; after an error or a
    // stop their absence is expected and would hide the real cause.
    if (outcome.success && !has_error && !outcome.stopped) {
        for (const auto& artifact : artifacts)
            if (!regular_file_exists(artifact.path))
                outcome.unwritten.push_back(artifact.path);
    }
    return outcome;
}

} // namespace

// Returns false only while another build is running. A build that cannot start still returns true
// and shows up as Failed with a diagnostic, so callers must look at the status as well.
bool BuildService::start(BuildContext context) {
    if (status_ == BuildStatus::Running)
        return false;
    ++started_;
    ++revision_;
    diagnostics_.clear();
    artifacts_.clear();
    output_.clear();
    refused_ = false;

    const auto* adapter = toolchain(context.target().toolchain);
    if (!adapter) {
        refused_ = true;
        fail_with(fmt::format("no toolchain adapter registered for {:?}", context.target().toolchain));
        return true;
    }

    status_ = BuildStatus::Running;
    // Copied, since the job below takes the original by move and poll needs the context again to
    // list the artifacts.
    running_.emplace(context);
    // A cancel of the last build left its mark; this build starts unstopped.
    child_->store(0);
    // Each build gets its own channel, so a late result of a build that was given up cannot be
    // taken for this one's.
    auto [sender, receiver] = core::channel<Outcome>();
    receiver_.emplace(std::move(receiver));
    try {
        worker_->run([context = std::move(context), sender = std::move(sender), child = child_, limits = limits_,
                      adapter]() mutable {
            // The tools' places as the shared set-up holds them now, also when it was edited by hand.
            if (auto fresh = context.read_setup_afresh(); !fresh) {
                sender.send(refusal(std::vector<Diagnostic>{plain_error(fresh.error().message())}));
                return;
            }
            sender.send(run_build(*adapter, context, child, limits));
        });
    } catch (const std::system_error& error) {
        // Unsaved work in the window must survive a system out of threads: the build fails instead.
        receiver_.reset();
        running_.reset();
        fail_with(fmt::format("could not start the build: {}", error.what()));
    }
    return true;
}

// Gives the build up at once: the status is Failed on return, while the tool may still be ending.
// The returned function waits up to both graces and tells whether the job has ended; only a
// timeout gives false. It is empty when no build is running, so test it before calling.
std::function<bool()> BuildService::stopping() {
    if (!receiver_)
        return {};
    cancel();
    // std::function needs a callable that can be copied; the shared pointer makes it so even if
    // the receiver can only be moved.
    auto receiver = std::make_shared<core::Receiver<Outcome>>(std::move(*receiver_));
    receiver_.reset();
    running_.reset();
    fail_with("the build was stopped");
    const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(limits_.kill_grace + limits_.drain_grace);
    return [receiver = std::move(receiver), grace] {
        auto received = receiver->recv_for(grace);
        return received || received.error() != core::RecvError::Timeout;
    };
}

bool BuildService::poll() {
    if (!receiver_)
        return false;
    auto received = receiver_->try_recv();
    if (!received && received.error() == core::RecvError::Empty)
        return false;
    // A channel closed without a value also ends the build, or it would stay Running forever. The
    // text stands in for tool output, and the fallback below turns it into the diagnostic.
    Outcome outcome = received ? std::move(*received) : Outcome{"the build ended without a result", false, {}};
    receiver_.reset();
    if (!running_)
        core::fatal("running build has a context");
    const BuildContext context = std::move(*running_);
    running_.reset();
    const auto* adapter = toolchain(context.target().toolchain);
    if (!adapter)
        core::fatal("build started through registry");

    ++revision_;
    if (outcome.refused) {
        refused_ = true;
        diagnostics_ = std::move(outcome.diagnostics);
        status_ = BuildStatus::Failed;
        return true;
    }
    diagnostics_ = std::move(outcome.diagnostics);
    // Noted before the stop message is added: the raw output becomes the message only when the
    // adapter found nothing in it and the build was not stopped.
    const bool parsed_any = !diagnostics_.empty();
    if (outcome.stopped)
        diagnostics_.push_back(plain_error(*outcome.stopped));
    const bool has_error = std::any_of(diagnostics_.begin(), diagnostics_.end(),
                                       [](const Diagnostic& d) { return d.severity == Severity::Error; });
    if (has_error || !outcome.success) {
        status_ = BuildStatus::Failed;
        if (!parsed_any && !outcome.stopped)
            diagnostics_.push_back(plain_error(std::string(::run::text::trim(outcome.output))));
    } else {
        for (const auto& path : outcome.unwritten)
            diagnostics_.push_back(plain_error(fmt::format(
                "the tool exited successfully but {} was not written — the command line must produce the artifact "
                "at {{output}} (Settings ▸ Target ▸ Command line, Reset to default restores the factory line)",
                core::path_text(path))));
        // Checked again because the loop above may just have added errors for unwritten artifacts.
        if (std::any_of(diagnostics_.begin(), diagnostics_.end(),
                        [](const Diagnostic& d) { return d.severity == Severity::Error; })) {
            status_ = BuildStatus::Failed;
        } else {
            artifacts_ = adapter->artifacts(context);
            status_ = BuildStatus::Succeeded;
        }
    }
    output_ = std::move(outcome.output);
    return true;
}

bool BuildService::reset() {
    if (status_ == BuildStatus::Running)
        return false;
    status_ = BuildStatus::Idle;
    ++revision_;
    diagnostics_.clear();
    artifacts_.clear();
    output_.clear();
    return true;
}

// Takes the first artifact, in the adapter's order, whose file exists. It asks the disk and not
// the service, so it also finds what an earlier session built, and it does not compare the file
// with the sources.
std::optional<Artifact> runnable_on_disk(const BuildContext& context) {
    const auto* adapter = toolchain(context.target().toolchain);
    if (!adapter)
        return std::nullopt;
    for (auto& artifact : adapter->artifacts(context)) {
        if (regular_file_exists(artifact.path))
            return artifact;
    }
    return std::nullopt;
}

} // namespace studio::build
