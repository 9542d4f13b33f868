/*
 * Answers what a build or run needs to know about tools, machines and passwords. Most answers look
 * first at the target's own settings for an adapter id, then at the shared set-up, and last at a
 * built-in default. machine() picks the machine, and machine_setting() and password() build on
 * that choice. Passwords come only from the keychain, read on another thread with a time limit.
 * read_setup_afresh() replaces the shared set-up that later answers draw on.
 */
#include <studio/build/build_context.hpp>

#include <run/context/setup_context.hpp>
#include <run/credentials/credential_error.hpp>
#include <run/text.hpp>

#include <core/channel.hpp>
#include <core/debug_text.hpp>
#include <core/try.hpp>

#include <fmt/format.h>
#include <thread>

namespace studio::build {

namespace {

constexpr std::string_view default_apollo_drawer = "Personal:Sources";

// A password read off this thread, so that a keychain stuck on its unlock prompt costs the caller at most
// `wait`; the read itself finishes in the background and unlocks the keychain for the next attempt.
std::expected<std::optional<std::string>, PlanError>
read_password(const std::shared_ptr<const ::run::credentials::Keychain>& keychain, const std::string& id,
              std::chrono::milliseconds wait) {
    using Read = std::expected<std::optional<std::string>, ::run::credentials::CredentialError>;
    auto [sender, receiver] = core::channel<Read>();
    // The thread is detached and may outlive this call, so it owns all it uses: a share in the
    // keychain, a copy of the id and the sender. A reference to the caller's id could dangle after
    // a timeout.
    std::thread([keychain, id, sender = std::move(sender)] { sender.send(keychain->get(id)); }).detach();
    auto read = receiver.recv_for(wait);
    // Two layers are checked: first whether an answer came in time, then whether the keychain
    // reported an error. A success may still hold no password, which the caller has to handle.
    if (!read) {
        return std::unexpected(PlanError("the keychain did not answer in time — unlock it if it asks, then try again"));
    }
    if (!*read)
        return std::unexpected(PlanError(read->error().message()));
    return std::move(**read);
}

} // namespace

std::expected<void, ::run::setup::SetupError> BuildContext::read_setup_afresh() {
    // Without a set-up file this succeeds and leaves the present set-up as it is.
    if (!setup_file_)
        return {};
    auto read = setup_file_->read();
    if (!read) {
        // A failed read keeps the earlier set-up in use and records why; the next successful read
        // clears that record.
        setup_unread_ = read.error().message();
        return std::unexpected(std::move(read.error()));
    }
    setup_ = std::move(*read);
    setup_unread_.reset();
    return {};
}

const core::json::Value::Object* BuildContext::adapter_settings(std::string_view id) const {
    const auto found = target_.settings.find(id);
    if (found == target_.settings.end())
        return nullptr;
    return found->second.as_object();
}

std::optional<std::string> BuildContext::setting(std::string_view id, std::string_view key) const {
    // Refused before any lookup, so a password written into the target's settings or the shared
    // set-up is not handed out through here.
    if (key == "password")
        return std::nullopt;
    if (const auto* settings = adapter_settings(id)) {
        if (const auto value = settings->find(key); value != settings->end()) {
            if (const auto* text = value->second.as_string())
                return *text;
            // A key that is present but not text ends the search; the shared set-up does not fill
            // in for it.
            return std::nullopt;
        }
    }
    if (auto shared = setup_.tool(id, key))
        return shared;
    if (id == "apollo" && key == "drawer")
        return std::string(default_apollo_drawer);
    return std::nullopt;
}

BuildContext::Answer BuildContext::tool(std::string_view id, std::string_view key) const {
    return ::run::context::pick_tool(id, setting(id, key), setup_.managed(id, key), "Machine");
}

std::expected<std::optional<::run::setup::Machine>, std::string> BuildContext::machine(std::string_view id) const {
    std::optional<std::string> name;
    if (const auto* settings = adapter_settings(id)) {
        if (const auto value = settings->find("machine"); value != settings->end()) {
            if (const auto* text = value->second.as_string())
                name = *text;
        }
    }
    return ::run::context::select_machine(setup_, id, name);
}

BuildContext::Answer BuildContext::machine_setting(std::string_view id, std::string_view key) const {
    // The machine is chosen before the target's own key is looked at, so a failed choice is
    // reported even where that key would have given the answer.
    const auto chosen = TAMLORE_TRY(machine(id));
    if (const auto* settings = adapter_settings(id)) {
        if (const auto value = settings->find(key); value != settings->end()) {
            const auto* text = value->second.as_string();
            if (text && !::run::text::is_blank(*text))
                return std::string(::run::text::trim(*text));
            // A blank or non-text value on the target means no answer; it hides the machine's
            // value instead of falling back to it. Unlike setting(), this method trims the text it
            // returns.
            return std::nullopt;
        }
    }
    if (chosen) {
        if (key == "address" || key == "host")
            return chosen->address;
        if (key == "drawer" && chosen->drawer)
            return chosen->drawer;
    }
    // Reached when no machine was chosen or the chosen one names no drawer, provided the target
    // has no drawer key of its own.
    if (id == "apollo" && key == "drawer")
        return std::string(default_apollo_drawer);
    return std::nullopt;
}

BuildContext::Answer BuildContext::password(std::string_view id) const {
    const auto chosen = TAMLORE_TRY(machine(id));
    // Returning early means the keychain, and any unlock prompt it might raise, is left alone when
    // no password is expected.
    if (!chosen || !chosen->has_password)
        return std::nullopt;
    const auto& found = *chosen;
    auto read = read_password(keychain_, found.id, keychain_wait_);
    if (!read)
        return std::unexpected(fmt::format("{} password: {}", found.name, read.error().text));
    // The machine is marked as having a password but the keychain holds none. That is reported as
    // an error, since an empty answer would look like a machine that needs no password.
    if (!*read) {
        const ::run::credentials::CredentialError missing{
            ::run::credentials::CredentialError::PasswordMissing{found.name}};
        return std::unexpected(fmt::format("{} password: {}", found.name, missing.message()));
    }
    return std::move(*read);
}

// The request's machine name comes from the same target settings this context reads, so the answers agree.
BuildContext::Answer BuildContext::machine_setting_for(std::string_view id, std::string_view key,
                                                       const std::optional<std::string>&) const {
    return machine_setting(id, key);
}

BuildContext::Answer BuildContext::password_for(std::string_view id, const std::optional<std::string>&) const {
    return password(id);
}

std::string BuildContext::setting_page(std::string_view id, std::string_view key) const {
    // Only the key's presence counts, whatever its value, in line with setting(), where a present
    // key also hides the shared one.
    if (const auto* settings = adapter_settings(id); settings && settings->find(key) != settings->end())
        return "Target";
    return "Machine";
}

::run::context::RunRequest BuildContext::run_request(std::string_view id, const Artifact& artifact) const {
    ::run::context::RunRequest request;
    request.artifact = core::path_text(artifact.path);
    request.kind = std::string(artifact.kind);
    request.destination = std::string(id);
    request.working_dir = core::path_text(root_);
    request.run_arguments = target_.run_arguments;
    // The machine is filled in only from a text value; otherwise the request keeps its default for
    // that field.
    if (const auto* settings = adapter_settings(id)) {
        if (const auto value = settings->find("machine"); value != settings->end()) {
            if (const auto* text = value->second.as_string())
                request.machine = *text;
        }
    }
    return request;
}

} // namespace studio::build
