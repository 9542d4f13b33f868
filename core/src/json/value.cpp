/*
 * Looks up members of a JSON value and puts a value into words by dispatching on the type it
 * holds.
 */
#include <core/json/value.hpp>

namespace core::json {

// Null covers both a value that is no object and an absent key; a member holding JSON null still
// gives a non-null pointer. The pointer refers into this value's object, so it must not outlive
// that member.
const Value* Value::find(std::string_view key) const {
    const Object* object = as_object();
    if (object == nullptr) {
        return nullptr;
    }
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

std::string describe(const Value& value) {
    struct Describe {
        std::string operator()(std::nullptr_t) const { return "unit value"; }
        std::string operator()(bool b) const { return describe_bool(b); }
        std::string operator()(const Number& n) const {
            if (auto u = std::get_if<std::uint64_t>(&n)) {
                return describe_unsigned(*u);
            }
            if (auto i = std::get_if<std::int64_t>(&n)) {
                return describe_signed(*i);
            }
            // With both integer forms ruled out, the number is taken as a double.
            return describe_float(std::get<double>(n));
        }
        std::string operator()(const std::string& s) const { return describe_string(s); }
        std::string operator()(const Value::Array&) const { return "sequence"; }
        std::string operator()(const Value::Object&) const { return "map"; }
    };
    return std::visit(Describe{}, value.data());
}

} // namespace core::json
