/*
 * Turns one JSON machine entry into a typed Machine and holds the small text rules that go with
 * it. An entry needs a string id, name and kind, or it yields nothing; the other members are
 * optional and a wrong type counts as absent. The helpers in machines trim text, treat blanks as
 * missing and define when two names are equal.
 */
#include "run/setup/machine.hpp"

#include "run/text.hpp"

namespace run::setup {

using core::json::Value;

std::optional<Machine> Machine::from_entry(const Value& entry) {
    if (entry.as_object() == nullptr)
        return std::nullopt;
    const auto* id = entry.find("id");
    const auto* name = entry.find("name");
    const auto* kind = entry.find("kind");
    if (id == nullptr || id->as_string() == nullptr || name == nullptr || name->as_string() == nullptr ||
        kind == nullptr || kind->as_string() == nullptr)
        return std::nullopt;
    // A kind this build does not know makes the whole entry yield nullopt; the JSON value itself
    // is not changed.
    const auto known = kind_from_identifier(*kind->as_string());
    if (!known)
        return std::nullopt;

    Machine machine;
    machine.id = *id->as_string();
    machine.name = *name->as_string();
    machine.kind = *known;
    machine.address = machines::text(entry, "address");
    machine.drawer = machines::text(entry, "drawer");
    if (const auto* flag = entry.find("has_password"); flag != nullptr && flag->as_bool() != nullptr)
        machine.has_password = *flag->as_bool();
    if (const auto* trusts = entry.find("password_trusts"); trusts != nullptr && trusts->as_array() != nullptr)
        for (const auto& element : *trusts->as_array())
            if (const auto* text = element.as_string())
                machine.password_trusts.push_back(*text);
    return machine;
}

namespace machines {

// A member holding just blanks reads as nullopt, the same as a missing one.
std::optional<std::string> text(const Value& entry, std::string_view key) {
    const auto* member = entry.find(key);
    if (member == nullptr || member->as_string() == nullptr)
        return std::nullopt;
    const auto trimmed = run::text::trim(*member->as_string());
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// A missing value erases the key instead of storing null or an empty string.
void set_text(Value& entry, std::string_view key, const std::optional<std::string>& value) {
    auto* object = entry.as_object();
    if (object == nullptr)
        return;
    if (value)
        (*object)[std::string(key)] = Value(*value);
    else if (auto found = object->find(key); found != object->end())
        object->erase(found);
}

// Two names clash when their folded forms match, so "Lab" and " lab " count as one.
std::string folded_name(std::string_view name) {
    return run::text::lower(run::text::trim(name));
}

bool same_name(std::string_view a, std::string_view b) {
    return folded_name(a) == folded_name(b);
}

} // namespace machines

} // namespace run::setup
