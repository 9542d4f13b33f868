#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace gui {

// Names a widget so that operations can reach it and its state survives moves in the tree.
// An identifier is a generated unique number or a name; two match when both kind and value match.
class Id {
  public:
    explicit Id(std::string name) : value_(std::move(name)) {}
    explicit Id(const char* name) : value_(std::string(name)) {}
    static Id unique();

    std::string to_string() const;
    const std::variant<std::uint64_t, std::string>& value() const { return value_; }
    friend bool operator==(const Id&, const Id&) = default;

  private:
    explicit Id(std::uint64_t number) : value_(number) {}
    std::variant<std::uint64_t, std::string> value_;
};

} // namespace gui

template <> struct std::hash<gui::Id> {
    std::size_t operator()(const gui::Id& id) const noexcept {
        return std::hash<std::variant<std::uint64_t, std::string>>()(id.value());
    }
};
