#pragma once

#include <studio/build/contract.hpp>
#include <studio/project/manifest.hpp>

#include <run/context/run_context.hpp>
#include <run/context/run_request.hpp>
#include <run/credentials/keychain.hpp>
#include <run/setup/setup.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace studio::build {

// How long a password question waits for the keychain (which may be showing its unlock prompt) before it
// answers with a sentence instead, so the window never hangs on it.
inline constexpr std::chrono::milliseconds keychain_wait{2000};

// Everything a build, a run, a disk image or an asset copy asks about settings, tools, machines and
// passwords, answered from copies taken when it was made; only passwords are read when asked for.
class BuildContext final : public ::run::context::RunContext {
  public:
    using Answer = ::run::context::Answer;

    BuildContext(std::filesystem::path root, project::Target target,
                 std::shared_ptr<const ::run::credentials::Keychain> keychain, ::run::setup::Setup setup)
        : root_(std::move(root)), target_(std::move(target)), keychain_(std::move(keychain)), setup_(std::move(setup)) {
    }

    const std::filesystem::path& root() const { return root_; }
    const project::Target& target() const { return target_; }
    const ::run::setup::Setup& setup() const { return setup_; }
    const std::shared_ptr<const ::run::credentials::Keychain>& keychain() const { return keychain_; }

    // The target's text for the adapter's key, else the shared set-up's; never a password.
    std::optional<std::string> setting(std::string_view id, std::string_view key) const;
    // The network machine a run target deploys to.
    std::expected<std::optional<::run::setup::Machine>, std::string> machine(std::string_view id) const;
    ::run::context::RunRequest run_request(std::string_view id, const Artifact& artifact) const;

    Answer tool(std::string_view id, std::string_view key) const override;
    Answer machine_setting(std::string_view id, std::string_view key) const override;
    Answer password(std::string_view id) const override;
    Answer machine_setting_for(std::string_view id, std::string_view key,
                               const std::optional<std::string>& machine) const override;
    Answer password_for(std::string_view id, const std::optional<std::string>& machine) const override;
    std::string setting_page(std::string_view id, std::string_view key) const override;

    void set_keychain_wait(std::chrono::milliseconds wait) { keychain_wait_ = wait; }

  private:
    // The target's settings object for an adapter, when it has one.
    const core::json::Value::Object* adapter_settings(std::string_view id) const;

    std::filesystem::path root_;
    project::Target target_;
    std::shared_ptr<const ::run::credentials::Keychain> keychain_;
    ::run::setup::Setup setup_;
    std::chrono::milliseconds keychain_wait_ = keychain_wait;
};

} // namespace studio::build
