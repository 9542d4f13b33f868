/*
 * Reads and edits the per-tool settings, which live in the tree as tools, then a tool id, then a
 * key, with a nested managed object for a second set of keys. Reads walk the path and stop at the
 * first gap, while writes go through patch and the recursive set_at, which create the parents they
 * need and remove those left empty. Values are trimmed, and a blank one clears the key.
 */
#include "run/setup/setup.hpp"
#include "run/text.hpp"

#include <core/fatal.hpp>

namespace run::setup {

using core::json::Value;

namespace {

// The returned pointer borrows from root, so it must not be kept across a change to the tree.
const std::string* text_at(const Value& root, std::initializer_list<std::string_view> path) {
    const Value* at = &root;
    for (auto key : path) {
        if (at->as_object() == nullptr)
            return nullptr;
        at = at->find(key);
        if (at == nullptr)
            return nullptr;
    }
    return at->as_string();
}

std::optional<std::string> trimmed_value(const std::string* value) {
    if (value == nullptr)
        return std::nullopt;
    const auto trimmed = text::trim(*value);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// That key holds the nested object, and a plain string there would destroy it and make the file
// fail check_rules.
void refuse_managed_key(std::string_view key) {
    if (key == "managed")
        core::fatal("`managed` is a reserved tool key");
}

// The member as an object: created when missing, replacing anything else.
Value::Object& object_member(Value::Object& object, std::string_view key) {
    auto& member = object[std::string(key)];
    if (member.as_object() == nullptr)
        member = Value(Value::Object{});
    return *member.as_object();
}

} // namespace

Value::Object& Setup::object() {
    if (root_.as_object() == nullptr)
        root_ = Value(Value::Object{});
    return *root_.as_object();
}

std::optional<std::string> Setup::tool(std::string_view id, std::string_view key) const {
    return trimmed_value(text_at(root_, {"tools", id, key}));
}

std::optional<std::string> Setup::managed(std::string_view id, std::string_view key) const {
    return trimmed_value(text_at(root_, {"tools", id, "managed", key}));
}

void Setup::set_tool(std::string_view id, std::string_view key, const std::optional<std::string>& value) {
    refuse_managed_key(key);
    patch(id, {std::string(key)}, text::trimmed_or_none(value));
}

void Setup::set_managed(std::string_view id, std::string_view key, const std::optional<std::string>& value) {
    patch(id, {"managed", std::string(key)}, text::trimmed_or_none(value));
}

// Stores an offered value if none is set yet and never overwrites one. For a different existing
// value the caller gets Differs with the current text and can decide; a blank offer changes
// nothing.
ToolAdoption Setup::adopt_tool(std::string_view id, std::string_view key, std::string_view value) {
    const auto offer = text::trim(value);
    const auto current = trimmed_value(text_at(root_, {"tools", id, key}));
    if (offer.empty())
        return {ToolAdoption::Outcome::Unchanged, {}};
    if (!current) {
        refuse_managed_key(key);
        patch(id, {std::string(key)}, std::string(offer));
        return {ToolAdoption::Outcome::Adopted, {}};
    }
    if (*current == offer)
        return {ToolAdoption::Outcome::Unchanged, {}};
    return {ToolAdoption::Outcome::Differs, *current};
}

void Setup::patch(std::string_view id, const std::vector<std::string>& keys, const std::optional<std::string>& value) {
    if (keys.empty())
        core::fatal("a tool setting path needs at least one key");
    auto& root = object();
    auto& tools_object = object_member(root, "tools");
    std::vector<std::string> parents{std::string(id)};
    // The last key is the leaf and all before it are parents: id "x" with keys "managed" and
    // "path" gives the parents "x", "managed" and the leaf "path".
    parents.insert(parents.end(), keys.begin(), keys.end() - 1);
    tools::set_at(tools_object, parents, keys.back(), value);
    // object_member may have created this object just for a clear that had nothing to do, so it is
    // removed again when empty.
    if (tools_object.empty())
        root.erase("tools");
}

namespace tools {

// Each call descends one parent and hands on the rest, until the leaf is set or erased in the
// innermost object.
void set_at(Value::Object& object, const std::vector<std::string>& parents, std::string_view key,
            const std::optional<std::string>& value) {
    if (parents.empty()) {
        if (value)
            object[std::string(key)] = Value(*value);
        else if (auto found = object.find(key); found != object.end())
            object.erase(found);
        return;
    }
    const auto& first = parents.front();
    // Clearing below a missing parent is already done, so no parents are created for it.
    if (!value && !object.contains(first))
        return;
    auto& member = object_member(object, first);
    set_at(member, std::vector<std::string>(parents.begin() + 1, parents.end()), key, value);
    // Runs on the way back up, so erasing the last leaf also removes each parent it leaves empty.
    if (member.empty())
        object.erase(first);
}

} // namespace tools

} // namespace run::setup
