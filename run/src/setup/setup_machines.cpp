/*
 * Queries and edits the machine list and the default machine of each kind, working directly on the
 * JSON tree. Queries build Machine values from the entries, while edits look up the raw entry
 * through entry_mut and change single members, so members unknown to this code survive. Names stay
 * unique after folding, and a kind other than Mega65 needs an address when it is added or its
 * address is set. add_machine and remove_machine also adjust the defaults through write_default,
 * so the two parts of the tree move together.
 */
#include "run/setup/setup.hpp"
#include <core/try.hpp>
#include "run/text.hpp"

#include <chrono>
#include <fmt/format.h>
#include <unistd.h>

namespace run::setup {

using core::json::Value;

namespace {

// Gives nullptr for a missing or mistyped list, which lets readers leave the tree as it is;
// machines_list is the counterpart that creates one.
const Value::Array* list_of(const Value& root) {
    const auto* machines = root.find("machines");
    return machines == nullptr ? nullptr : machines->as_array();
}

bool has_id(const Value& element, std::string_view id) {
    const auto* member = element.find("id");
    return member != nullptr && member->as_string() != nullptr && *member->as_string() == id;
}

} // namespace

// Replaces a missing or mistyped member with an empty array, so the dereference at the end always
// has a target.
Value::Array& Setup::machines_list() {
    auto& member = object()["machines"];
    if (member.as_array() == nullptr)
        member = Value(Value::Array{});
    return *member.as_array();
}

// Entries that from_entry rejects, such as those of an unknown kind, are left out of the result
// but stay in the tree and are written back with it.
std::vector<Machine> Setup::machines() const {
    std::vector<Machine> result;
    if (const auto* list = list_of(root_))
        for (const auto& element : *list)
            if (auto machine = Machine::from_entry(element))
                result.push_back(std::move(*machine));
    return result;
}

std::vector<Machine> Setup::machines_of(Kind kind) const {
    std::vector<Machine> result;
    for (auto& machine : machines())
        if (machine.kind == kind)
            result.push_back(std::move(machine));
    return result;
}

std::optional<Machine> Setup::machine(std::string_view id) const {
    for (auto& machine : machines())
        if (machine.id == id)
            return std::move(machine);
    return std::nullopt;
}

std::optional<Machine> Setup::machine_named(std::string_view name) const {
    for (auto& machine : machines())
        if (machines::same_name(machine.name, name))
            return std::move(machine);
    return std::nullopt;
}

// A default counts only if its id leads to a usable machine of the same kind. A leftover id of a
// removed machine therefore reads as no default, and add_machine will fill the place again.
std::optional<Machine> Setup::default_machine(Kind kind) const {
    const auto* defaults = root_.find("defaults");
    if (defaults == nullptr || defaults->as_object() == nullptr)
        return std::nullopt;
    const auto* id = defaults->find(identifier(kind));
    if (id == nullptr || id->as_string() == nullptr)
        return std::nullopt;
    auto found = machine(*id->as_string());
    if (!found || found->kind != kind)
        return std::nullopt;
    return found;
}

// Returns the trimmed name if no other entry uses it. leave_out names the entry being renamed, so
// that changing "Lab" to "LAB" does not clash with itself.
std::expected<std::string, SetupError> Setup::free_name(std::string_view name,
                                                        const std::optional<std::string>& leave_out) const {
    const auto trimmed = std::string(text::trim(name));
    if (trimmed.empty())
        return std::unexpected(SetupError{SetupError::NoName{}});
    // This walks the raw entries, not machines(), so names held by entries of an unknown kind are
    // taken too. Otherwise a duplicate could be saved that check_rules refuses on the next read.
    if (const auto* list = list_of(root_))
        for (const auto& element : *list) {
            if (element.as_object() == nullptr)
                continue;
            if (leave_out && has_id(element, *leave_out))
                continue;
            const auto* other = element.find("name");
            if (other != nullptr && other->as_string() != nullptr && machines::same_name(*other->as_string(), trimmed))
                return std::unexpected(SetupError{SetupError::NameTaken{trimmed}});
        }
    return trimmed;
}

std::string Setup::new_identifier() const {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const std::uint64_t t = nanoseconds > 0 ? static_cast<std::uint64_t>(nanoseconds) : 0;
    // Mixing in the process id makes it less likely that two processes starting from the same
    // instant pick the same value.
    std::uint64_t x = t ^ (static_cast<std::uint64_t>(::getpid()) << 40);
    const auto* list = list_of(root_);
    for (;;) {
        // The low 48 bits become twelve padded hex digits, so a value of 0x2a gives m00000000002a.
        const auto candidate = fmt::format("m{:012x}", x & 0xFFFF'FFFF'FFFFull);
        bool taken = false;
        if (list != nullptr)
            for (const auto& element : *list)
                if (element.as_object() != nullptr && has_id(element, candidate))
                    taken = true;
        if (!taken)
            return candidate;
        // The step is odd, so the low 48 bits run through all their values before one repeats, and
        // the loop ends as soon as a free one turns up.
        x += 0x9E3779B97F4A7C15ull;
    }
}

// All checks run before the first change, so a failed call leaves the tree as it was.
std::expected<std::string, SetupError> Setup::add_machine(Kind kind, std::string_view name,
                                                          const std::optional<std::string>& address) {
    auto free = TAMLORE_TRY(free_name(name));
    const auto trimmed_address = text::trimmed_or_none(address);
    if (!trimmed_address && kind != Kind::Mega65)
        return std::unexpected(SetupError{SetupError::NoAddress{kind}});
    auto id = new_identifier();
    Value::Object entry;
    entry["id"] = Value(id);
    entry["name"] = Value(free);
    entry["kind"] = Value(identifier(kind));
    if (trimmed_address)
        entry["address"] = Value(*trimmed_address);
    machines_list().push_back(Value(std::move(entry)));
    // This must follow the push, since the lookup searches the list. The first machine of a kind
    // becomes its default, and an existing valid default is kept.
    if (!default_machine(kind))
        write_default(kind, id);
    return id;
}

// Finds a machine of this kind with the same address, ignoring case, or adds one. The flag in the
// result is true if the machine is new. Without an address the match is a machine that has none
// either.
std::expected<std::pair<std::string, bool>, SetupError>
Setup::adopt_machine(Kind kind, const std::optional<std::string>& address, std::string_view name) {
    const auto trimmed_address = text::trimmed_or_none(address);
    for (const auto& known : machines_of(kind)) {
        const bool same = trimmed_address
                              ? known.address && text::lower(*known.address) == text::lower(*trimmed_address)
                              : !known.address.has_value();
        if (same)
            return std::pair{known.id, false};
    }
    const auto trimmed_name = text::trim(name);
    const std::string base = trimmed_name.empty() ? std::string(label(kind)) : std::string(trimmed_name);
    std::string candidate = base;
    // A taken name gets a number, starting at 2: with "Lab" in use the next tries are "Lab 2" and
    // "Lab 3". The loop ends because the list is finite.
    for (unsigned n = 2; !free_name(candidate); ++n)
        candidate = fmt::format("{} {}", base, n);
    auto id = TAMLORE_TRY(add_machine(kind, candidate, trimmed_address));
    return std::pair{id, true};
}

// The name is checked before the id, so a call with both a taken name and an unknown id reports
// NameTaken.
std::expected<void, SetupError> Setup::rename_machine(std::string_view id, std::string_view name) {
    auto free = TAMLORE_TRY(free_name(name, std::string(id)));
    auto entry = TAMLORE_TRY(entry_mut(id));
    machines::set_text(*entry, "name", free);
    return {};
}

std::expected<void, SetupError> Setup::set_address(std::string_view id, const std::optional<std::string>& address) {
    // The machine is looked up first because its kind decides whether the address may be cleared.
    const auto found = machine(id);
    if (!found)
        return std::unexpected(SetupError{SetupError::UnknownMachine{std::string(id)}});
    const auto trimmed = text::trimmed_or_none(address);
    if (!trimmed && found->kind != Kind::Mega65)
        return std::unexpected(SetupError{SetupError::NoAddress{found->kind}});
    auto entry = TAMLORE_TRY(entry_mut(id));
    machines::set_text(*entry, "address", trimmed);
    return {};
}

std::expected<void, SetupError> Setup::set_drawer(std::string_view id, const std::optional<std::string>& drawer) {
    const auto trimmed = text::trimmed_or_none(drawer);
    auto entry = TAMLORE_TRY(entry_mut(id));
    machines::set_text(*entry, "drawer", trimmed);
    return {};
}

std::expected<void, SetupError> Setup::set_default(std::string_view id) {
    const auto found = machine(id);
    if (!found)
        return std::unexpected(SetupError{SetupError::UnknownMachine{std::string(id)}});
    write_default(found->kind, found->id);
    return {};
}

// Sets or clears the default of one kind without checking the id, which is left to the callers. An
// emptied defaults object is removed, so clearing the last one leaves no trace in the file.
void Setup::write_default(Kind kind, const std::optional<std::string>& id) {
    auto& root = object();
    auto& defaults = root["defaults"];
    if (defaults.as_object() == nullptr)
        defaults = Value(Value::Object{});
    auto& members = *defaults.as_object();
    if (id)
        members[std::string(identifier(kind))] = Value(*id);
    else if (auto found = members.find(identifier(kind)); found != members.end())
        members.erase(found);
    // After this erase the references to defaults and members are dead, so it has to stay the last
    // step.
    if (members.empty())
        root.erase("defaults");
}

std::expected<void, SetupError> Setup::set_has_password(std::string_view id, bool has_password) {
    auto entry = TAMLORE_TRY(entry_mut(id));
    auto& object = *entry->as_object();
    if (has_password)
        object["has_password"] = Value(true);
    else {
        object.erase("has_password");
        // The trust list belongs to the password and is dropped with it, so a password set later
        // starts without old entries.
        object.erase("password_trusts");
    }
    return {};
}

std::expected<void, SetupError> Setup::set_password_trusts(std::string_view id,
                                                           const std::vector<std::string>& trusts) {
    auto entry = TAMLORE_TRY(entry_mut(id));
    auto& object = *entry->as_object();
    if (trusts.empty())
        object.erase("password_trusts");
    else {
        Value::Array list;
        for (const auto& trust : trusts)
            list.push_back(Value(trust));
        object["password_trusts"] = Value(std::move(list));
    }
    return {};
}

std::expected<Machine, SetupError> Setup::remove_machine(std::string_view id) {
    auto found = machine(id);
    if (!found)
        return std::unexpected(SetupError{SetupError::UnknownMachine{std::string(id)}});
    const auto old_default = default_machine(found->kind);
    // Worked out before the erase, because default_machine finds no default once its entry is
    // gone.
    const bool was_default = old_default && old_default->id == found->id;
    auto& list = machines_list();
    std::erase_if(list, [&](const Value& element) { return has_id(element, id); });
    if (was_default) {
        // The remaining machines are counted after the erase. If one is left it becomes the
        // default; if two are left the choice is open, so the default is cleared.
        const auto remaining = machines_of(found->kind);
        write_default(found->kind, remaining.size() == 1 ? std::optional(remaining.front().id) : std::nullopt);
    }
    return std::move(*found);
}

// Returns a pointer into the machines array, which stays valid until that array is changed. The
// first check makes entries that from_entry rejects count as unknown, so they cannot be edited by
// id.
std::expected<Value*, SetupError> Setup::entry_mut(std::string_view id) {
    if (!machine(id))
        return std::unexpected(SetupError{SetupError::UnknownMachine{std::string(id)}});
    for (auto& element : machines_list())
        if (element.as_object() != nullptr && has_id(element, id))
            return &element;
    return std::unexpected(SetupError{SetupError::UnknownMachine{std::string(id)}});
}

} // namespace run::setup
