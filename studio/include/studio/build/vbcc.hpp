#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/contract.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// vbcc's driver runs its stages by name through a shell, with its arguments expanded unquoted: everything
// here keeps what the studio passes intact through that step.
namespace studio::build::vbcc {

inline constexpr std::string_view config_name = "aos68k";
inline constexpr std::string_view stages[] = {"vbccm68k", "vasmm68k_mot", "vlink"};
inline constexpr std::string_view fallback_search_path = "/usr/bin:/bin:/usr/sbin:/sbin";

std::expected<std::string, PlanError> program(const BuildContext& context);
std::expected<std::filesystem::path, PlanError> root(const BuildContext& context, std::string_view driver);
std::expected<std::filesystem::path, PlanError> validated_root(const BuildContext& context, std::string_view driver);
std::expected<std::optional<std::filesystem::path>, PlanError> ndk(const BuildContext& context,
                                                                   const std::filesystem::path& directory);
std::expected<std::string, PlanError> host_search_path(const BuildContext& context,
                                                       const std::filesystem::path& directory, std::string_view driver);
std::vector<std::string> missing_stages(std::string_view search_path);

// The value in double quotes, or why the shell step cannot carry it.
std::expected<std::string, PlanError> quoted(std::string_view value, std::string_view what);
// Success when the value is one plain word the shell leaves alone.
std::expected<void, PlanError> bare(std::string_view value, std::string_view what);
std::expected<std::string, PlanError> checked_entry(const std::filesystem::path& entry);
std::string stem(const std::filesystem::path& entry);
std::optional<std::filesystem::path> autodocs_dir(const BuildContext& context);

} // namespace studio::build::vbcc
