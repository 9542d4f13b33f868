#pragma once

// Studio release versions (semantic versions) and the release list a signed manifest publishes.

#include <core/product.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace studio::update {

inline constexpr std::string_view running_version = core::product_version;

// A numeric pre-release identifier or an alphanumeric one.
using Identifier = std::variant<std::uint64_t, std::string>;

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<Identifier> pre;

    static std::optional<Version> parse(std::string_view text);
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// Digits only, no leading zero unless "0", fits 64 bits.
std::optional<std::uint64_t> numeric(std::string_view text);

struct Release {
    std::string version;
    std::string url;
    std::string sha256;
    std::string notes;
    bool operator==(const Release&) const = default;
};

struct Releases {
    std::optional<Release> stable;
    std::optional<Release> beta;
    bool operator==(const Releases&) const = default;

    // None when valid, else the first problem ("beta: the version is not a semantic version").
    std::optional<std::string> check() const;
};

bool is_lower_hex_digest(std::string_view text);
bool is_http_url(std::string_view text);

} // namespace studio::update
