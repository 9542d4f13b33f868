#pragma once

#include <studio/build/contract.hpp>
#include <studio/project/manifest.hpp>

#include <run/context/run_context.hpp>
#include <run/context/run_request.hpp>
#include <run/credentials/keychain.hpp>
#include <run/setup/setup.hpp>
#include <run/setup/setup_error.hpp>
#include <run/setup/setup_file.hpp>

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

    // The shared set-up file the copy came from; `unread` when the last read of it failed, with why.
    void follow_setup_file(::run::setup::SetupFile file, std::optional<std::string> unread = std::nullopt) {
        setup_file_ = std::move(file);
        setup_unread_ = std::move(unread);
    }
    // Reads the followed set-up file again, so that a machine or tool added to it by hand since the studio last
    // looked is seen. It reads a file, so the jobs that use the context call it, never the window's thread.
    // A context that follows no file keeps its copy.
    std::expected<void, ::run::setup::SetupError> read_setup_afresh();
    // Why the copy is not the file's (its last read failed), for the answers given on the window's thread.
    const std::optional<std::string>& setup_unread() const { return setup_unread_; }

  private:
    // The target's settings object for an adapter, when it has one.
    const core::json::Value::Object* adapter_settings(std::string_view id) const;

    std::filesystem::path root_;
    project::Target target_;
    std::shared_ptr<const ::run::credentials::Keychain> keychain_;
    ::run::setup::Setup setup_;
    std::optional<::run::setup::SetupFile> setup_file_;
    std::optional<std::string> setup_unread_;
    std::chrono::milliseconds keychain_wait_ = keychain_wait;
};

} // namespace studio::build
