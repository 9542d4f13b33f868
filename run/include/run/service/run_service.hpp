#pragma once

#include "run/run_plan.hpp"
#include "run/service/process_tree.hpp"

#include <core/channel.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace run {

// What start reports when an Amiga emulator was already running and picks the program up through its marker.
struct Started {
    std::string emulator;
    std::string copied;
    bool operator==(const Started&) const = default;
};

// A success text or an error text, as the user sees it.
using DeployResult = std::expected<std::string, std::string>;

// Sends an artifact's bytes to a network machine; blocking, runs on the deploy thread.
using Deployer =
    std::function<DeployResult(const DeployDevice& device, const std::string& bytes, const std::string& label)>;

// What carrying out a plan leaves behind: the emulator the service holds from then on (the one it held, or the
// one just started), a deploy under way, and whether the deploy it was waiting for was given up.
struct Carried {
    std::expected<std::optional<Started>, std::string> started;
    std::optional<tree::ProcessTree> child;
    std::optional<core::Receiver<DeployResult>> deploy;
    bool deploy_dropped = false;
};

// Carries out run plans: owns at most one emulator process and at most one pending deploy, and keeps the last
// deploy's outcome until its owner takes it. start, launch, poll and stop run on the owner's interface thread.
class RunService {
  public:
    explicit RunService(Deployer deployer) : deployer_(std::move(deployer)) {}

    // Nothing when an emulator or a deploy was started; Started when a running Amiga emulator got the
    // program. Waits for the files, the process start and the emulator's stop.
    std::expected<std::optional<Started>, std::string> start(const RunPlan& plan);
    // Carries the plan out on a thread of its own and never waits: poll takes what it started, and its
    // failure, or the Amiga emulator's pick-up, becomes the outcome. A plan launched while another is still
    // starting follows it; of several such, the latest.
    void launch(RunPlan plan);
    void poll();
    void stop();
    // What stop does, without waiting: the service counts stopped at once and hands back the wait for the
    // emulator's processes, for a thread that may wait (nothing when none runs).
    std::function<void()> stopping();

    bool starting() const { return starting_.has_value(); }
    bool deploy_pending() const { return deploy_.has_value(); }
    bool emulator_running() const { return child_.has_value(); }
    std::optional<pid_t> emulator_pid() const;
    const std::optional<DeployResult>& outcome() const { return outcome_; }
    std::optional<DeployResult> take_outcome() { return std::exchange(outcome_, std::nullopt); }

  private:
    // Shared with a launch's thread: once stopped, what it started is stopped there and not handed over.
    struct Launching {
        std::mutex mutex;
        bool abandoned = false;
    };

    void begin(RunPlan plan);
    void settle(Carried carried);
    std::optional<tree::ProcessTree> take_child();
    void stop_child();

    Deployer deployer_;
    std::optional<DeployResult> outcome_;
    std::optional<core::Receiver<DeployResult>> deploy_;
    std::optional<tree::ProcessTree> child_;
    std::optional<core::Receiver<Carried>> starting_;
    std::shared_ptr<Launching> launching_;
    std::optional<RunPlan> next_;
};

// Whether a program of that name runs for this user (pgrep -x, limited to the user's own processes).
bool program_running(const std::string& name);

} // namespace run
