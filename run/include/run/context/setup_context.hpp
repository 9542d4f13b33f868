#pragma once

#include "run/context/run_context.hpp"
#include "run/credentials/keychain.hpp"
#include "run/setup/setup.hpp"
#include "run/setup/setup_file.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace run::context {

// The machine a destination runs on: the named one (which must be of the destination's kind), else the kind's
// default; none for destinations without machines.
std::expected<std::optional<setup::Machine>, std::string>
select_machine(const setup::Setup& setup, std::string_view destination, const std::optional<std::string>& name);

// The file manager's run context: answers from a snapshot of the shared set-up and from the keychain.
class SetupContext final : public RunContext {
  public:
    SetupContext(std::optional<std::string> machine, std::shared_ptr<const credentials::Keychain> keychain,
                 std::string page, setup::Setup setup)
        : machine_(std::move(machine)), keychain_(std::move(keychain)), page_(std::move(page)),
          setup_(std::move(setup)) {}

    static std::expected<SetupContext, std::string> read(const setup::SetupFile& file,
                                                         std::shared_ptr<const credentials::Keychain> keychain,
                                                         std::optional<std::string> machine, std::string page);

    Answer tool(std::string_view id, std::string_view key) const override;
    Answer machine_setting(std::string_view destination, std::string_view key) const override;
    Answer password(std::string_view destination) const override;
    Answer machine_setting_for(std::string_view destination, std::string_view key,
                               const std::optional<std::string>& machine) const override;
    Answer password_for(std::string_view destination, const std::optional<std::string>& machine) const override;
    std::string setting_page(std::string_view id, std::string_view key) const override;

    const setup::Setup& setup() const { return setup_; }

  private:
    std::optional<std::string> machine_;
    std::shared_ptr<const credentials::Keychain> keychain_;
    std::string page_;
    setup::Setup setup_;
};

} // namespace run::context
