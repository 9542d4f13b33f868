/*
 * Answers questions about tools, machine settings and passwords from one reading of the set-up
 * file. SetupContext::read loads the document once and the queries work on that copy, so later
 * changes to the file stay unseen until another read. Machine questions first go through
 * select_machine and pass its error on; a password is then fetched from the keychain at each call.
 */
#include "run/context/setup_context.hpp"
#include <core/try.hpp>

#include "run/credentials/credentials.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run::context {

using setup::Kind;

namespace {

// Destination names differ from the identifiers of setup::Kind: "c64-ultimate" gives C64u, while
// "c64u" gives nothing.
std::optional<Kind> kind_of_destination(std::string_view destination) {
    if (destination == "c64-ultimate")
        return Kind::C64u;
    if (destination == "mega65-etherload")
        return Kind::Mega65;
    if (destination == "apollo")
        return Kind::Apollo;
    return std::nullopt;
}

} // namespace

// An unknown destination yields no machine and no error. A blank name counts as none and leads to
// the default machine, but a name that matches no machine of this kind is an error, so a mistyped
// name never falls back to the default.
std::expected<std::optional<setup::Machine>, std::string>
select_machine(const setup::Setup& setup, std::string_view destination, const std::optional<std::string>& name) {
    const auto kind = kind_of_destination(destination);
    if (!kind)
        return std::nullopt;
    if (name && !text::is_blank(*name)) {
        const auto trimmed = text::trim(*name);
        // The kind must match as well: the name of an Apollo given for "mega65-etherload" ends in
        // the error below, which lists only MEGA65 machines.
        if (auto found = setup.machine_named(trimmed); found && found->kind == *kind)
            return found;
        std::string names;
        for (const auto& machine : setup.machines_of(*kind))
            names += (names.empty() ? "" : ", ") + machine.name;
        if (names.empty())
            names = "none — add one on the Machine page";
        return std::unexpected(fmt::format("{} machine “{}” was not found; machines on the Machine page: {}",
                                           setup::label(*kind), trimmed, names));
    }
    return setup.default_machine(*kind);
}

std::expected<SetupContext, std::string> SetupContext::read(const setup::SetupFile& file,
                                                            std::shared_ptr<const credentials::Keychain> keychain,
                                                            std::optional<std::string> machine, std::string page) {
    auto setup = file.read();
    if (!setup)
        return std::unexpected(setup.error().message());
    return SetupContext(std::move(machine), std::move(keychain), std::move(page), std::move(*setup));
}

Answer SetupContext::tool(std::string_view id, std::string_view key) const {
    return pick_tool(id, setup_.tool(id, key), setup_.managed(id, key), page_);
}

Answer SetupContext::machine_setting(std::string_view destination, std::string_view key) const {
    return machine_setting_for(destination, key, machine_);
}

Answer SetupContext::password(std::string_view destination) const {
    return password_for(destination, machine_);
}

Answer SetupContext::machine_setting_for(std::string_view destination, std::string_view key,
                                         const std::optional<std::string>& machine) const {
    // A name passed by the caller replaces machine_ even when it is blank, and a blank one then
    // selects the default machine, not machine_.
    auto selected = TAMLORE_TRY(select_machine(setup_, destination, machine ? machine : machine_));
    std::optional<std::string> value;
    if (selected) {
        if (key == "address" || key == "host")
            value = selected->address;
        else if (key == "drawer")
            value = selected->drawer;
    }
    // The fallback drawer applies also when no Apollo is set up; a named machine that was not
    // found has already returned its error above.
    if (!value && destination == "apollo" && key == "drawer")
        return std::string("Personal:Sources");
    return value;
}

Answer SetupContext::password_for(std::string_view destination, const std::optional<std::string>& machine) const {
    auto selected = TAMLORE_TRY(select_machine(setup_, destination, machine ? machine : machine_));
    // The flag in the set-up decides whether the keychain is asked at all.
    if (!selected || !selected->has_password)
        return std::nullopt;
    auto stored = keychain_->get(selected->id);
    if (!stored)
        return std::unexpected(fmt::format("{} password: {}", selected->name, stored.error().message()));
    // A flagged password that the keychain lacks is an error, so that it is not mistaken for a
    // machine that needs none.
    if (!*stored)
        return std::unexpected(fmt::format(
            "{} password: {}", selected->name,
            credentials::CredentialError{credentials::CredentialError::PasswordMissing{selected->name}}.message()));
    return std::move(*stored);
}

std::string SetupContext::setting_page(std::string_view, std::string_view) const {
    return page_;
}

} // namespace run::context
