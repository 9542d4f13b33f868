#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/contract.hpp>

#include <run/run_plan.hpp>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace studio::build {

// Where a built program runs: an emulator here or a machine on the network. Adapters hold no state; each
// asks the run library to plan with the build context as its run context.
class RunAdapter {
  public:
    virtual ~RunAdapter() = default;
    virtual std::string_view id() const = 0;
    virtual std::expected<::run::RunPlan, std::string> plan(const BuildContext& context,
                                                            const Artifact& artifact) const = 0;
    virtual std::span<const SettingField> settings_schema() const = 0;
};

// The adapter whose id is exactly this text, or none.
const RunAdapter* run_adapter(std::string_view id);

// Every run adapter, in the order of the run target table.
std::span<const RunAdapter* const> run_adapters();

// Plans the artifact on the target's run target, for the run service to carry out: the one road from a built
// program to a running one. Planning looks at files and may write an emulator's boot configuration. Errors are
// one sentence for a failure notice.
std::expected<::run::RunPlan, std::string> plan_run(const BuildContext& context, const Artifact& artifact);

} // namespace studio::build
