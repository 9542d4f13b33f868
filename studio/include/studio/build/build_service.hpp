#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/contract.hpp>

#include <run/process_plan.hpp>

#include <core/channel.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace studio::build {

enum class BuildStatus { Idle, Running, Succeeded, Failed };

// What the worker sends once: the tool's standard output then its standard error (or a sentence about a
// failure to start or wait), and whether it exited with status 0.
struct Outcome {
    std::string output;
    bool success = false;
    // Set when the build ran past its time limit and was stopped.
    std::optional<std::string> stopped;
    // What the adapter reads in the output, files made absolute. Read on the build's own thread, so that a
    // tool's long output never holds up the window that polls.
    std::vector<Diagnostic> diagnostics;
    // Set when the build failed before its tool ran (an old artifact that stays, the plan, the adapter's
    // check, the build folder): then the diagnostics say why, and nothing else counts.
    bool refused = false;
    // The artifacts a tool that succeeded should have written and did not, looked for on the build's thread.
    std::vector<std::filesystem::path> unwritten;
};

// The process number of the running tool, 0 when none; a canceller exchanges it for `cancelled_mark` and
// signals the group, and a tool that starts after that mark is stopped at once.
using ChildCell = std::shared_ptr<std::atomic<std::int32_t>>;
inline constexpr std::int32_t cancelled_mark = -1;

// Limits of one tool run.
struct RunLimits {
    // A tool still running after this is stopped and the build fails.
    std::chrono::milliseconds time_limit{std::chrono::minutes(10)};
    // Between SIGTERM and SIGKILL when a build is stopped.
    std::chrono::milliseconds kill_grace{std::chrono::seconds(2)};
    // How long the pipes are still read after the tool exited, for a grandchild that keeps them open.
    std::chrono::milliseconds drain_grace{std::chrono::seconds(2)};
    // Output kept, standard output and standard error together; the rest is read and dropped.
    std::size_t output_cap = 16 * 1024 * 1024;
};

// Starts the plan's program directly in its own process group and collects its output; blocks until the
// tool has ended. `child` holds its process number while it runs.
Outcome execute(const ::run::ProcessPlan& plan, const ChildCell& child, const RunLimits& limits = {});

// Sends SIGTERM to the running tool's process group, once; the worker escalates to SIGKILL after the grace.
void cancel(const ChildCell& child);

// The first of the target's artifacts that is a regular file on disk; looks at the files.
std::optional<Artifact> runnable_on_disk(const BuildContext& context);

// Runs one build at a time: everything that touches files or processes (removing the last artifacts,
// planning, the adapter's check, the tool itself) runs on its worker thread; diagnostics, artifacts and status
// settle when polled.
class BuildWorker;

class BuildService {
  public:
    BuildService();
    explicit BuildService(RunLimits limits);
    ~BuildService();
    BuildService(BuildService&&) noexcept;
    // Dropping a service stops its running build, so it is moved but never assigned over.
    BuildService& operator=(BuildService&&) = delete;

    // False only while a build runs; the status is Running from here until poll settles it, unless the target
    // names no toolchain.
    bool start(BuildContext context);
    // True when the worker's outcome was taken and the status settled; never blocks.
    bool poll();
    bool reset();
    // Whether the last build failed before its tool ran.
    bool refused() const { return refused_; }
    // Stops the running tool (its process group): SIGTERM, then SIGKILL after the grace.
    void cancel() const { build::cancel(child_); }
    // Cancels a running build and hands back the wait for its worker (at most the kill grace and the drain
    // grace, true when its tool's whole group ended), to run off the window's thread; empty when no build runs.
    // The build counts as stopped at once. For leaving the program.
    std::function<bool()> stopping();

    BuildStatus status() const { return status_; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    const std::vector<Artifact>& artifacts() const { return artifacts_; }
    const std::string& output() const { return output_; }
    const ChildCell& child() const { return child_; }
    std::uint64_t started() const { return started_; }
    // Changes whenever the diagnostics or the output change, so a view may keep what it drew from them.
    std::uint64_t revision() const { return revision_; }

  private:
    void fail_with(std::string message);

    std::optional<core::Receiver<Outcome>> receiver_;
    std::vector<Diagnostic> diagnostics_;
    std::string output_;
    std::vector<Artifact> artifacts_;
    std::optional<BuildContext> running_;
    ChildCell child_ = std::make_shared<std::atomic<std::int32_t>>(0);
    std::uint64_t started_ = 0;
    std::uint64_t revision_ = 0;
    BuildStatus status_ = BuildStatus::Idle;
    bool refused_ = false;
    RunLimits limits_;
    std::unique_ptr<BuildWorker> worker_;
};

} // namespace studio::build
