#pragma once

#include "run/run_plan.hpp"
#include "run/service/process_tree.hpp"

#include <core/channel.hpp>
#include <expected>
#include <functional>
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

// Carries out run plans: owns at most one emulator process and at most one pending deploy, and keeps the last
// deploy's outcome until its owner takes it. start, poll and stop run on the owner's interface thread.
class RunService {
  public:
    explicit RunService(Deployer deployer) : deployer_(std::move(deployer)) {}

    // Nothing when an emulator or a deploy was started; Started when a running Amiga emulator got the
    // program.
    std::expected<std::optional<Started>, std::string> start(const RunPlan& plan);
    void poll();
    void stop();

    bool deploy_pending() const { return deploy_.has_value(); }
    bool emulator_running() const { return child_.has_value(); }
    std::optional<pid_t> emulator_pid() const;
    const std::optional<DeployResult>& outcome() const { return outcome_; }
    std::optional<DeployResult> take_outcome() { return std::exchange(outcome_, std::nullopt); }

  private:
    std::expected<void, std::string> start_process(const ProcessPlan& plan);
    std::expected<void, std::string> start_deploy(const RunPlan::Deploy& plan);
    std::expected<std::optional<Started>, std::string> start_emulator_deploy(const RunPlan::EmulatorDeploy& plan);
    void stop_child();

    Deployer deployer_;
    std::optional<DeployResult> outcome_;
    std::optional<core::Receiver<DeployResult>> deploy_;
    std::optional<tree::ProcessTree> child_;
};

// Whether a program of that name runs for this user (pgrep -x, limited to the user's own processes).
bool program_running(const std::string& name);

} // namespace run
