#pragma once

// The retro machines the studio targets: the languages written for each, hover help for hardware register
// addresses, and reference pages of the registers.

#include "text/lang/language.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace text::machine {

struct RegisterInfo {
    std::string name;
    std::string description;
    friend bool operator==(const RegisterInfo&, const RegisterInfo&) = default;
};

using DescribeFn = std::optional<RegisterInfo> (*)(std::uint32_t address);

struct Machine {
    std::string_view id;
    std::string_view name;
    std::span<const lang::Language* const> languages;
    DescribeFn describe;
    std::span<const lang::CatalogPage> pages;

    std::optional<RegisterInfo> describe_register(std::uint32_t address) const { return describe(address); }
};

// Exact, case-sensitive.
const Machine* machine(std::string_view id);

namespace c64 {
extern const Machine MACHINE;
std::optional<RegisterInfo> describe_register(std::uint32_t address);
const std::string& registers_page();
} // namespace c64
namespace mega65 {
extern const Machine MACHINE;
std::optional<RegisterInfo> describe_register(std::uint32_t address);
const std::string& registers_page();
} // namespace mega65
namespace amiga {
extern const Machine MACHINE;
std::optional<RegisterInfo> describe_register(std::uint32_t address);
const std::string& registers_page();
const std::string& cia_page();
} // namespace amiga

} // namespace text::machine
