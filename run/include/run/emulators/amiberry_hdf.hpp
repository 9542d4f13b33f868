#pragma once

#include "run/context/run_context.hpp"
#include "run/run_plan.hpp"

#include <atomic>
#include <cstdint>
#include "run/plan_error.hpp"
#include <filesystem>
#include <string>
#include <string_view>

// Booting or attaching an Amiga hard-disk image in Amiberry.
namespace run::amiberry::hdf {

enum class Mode { Boot, Attach };

struct PreparedConfig {
    std::string text;
    std::uint32_t unit = 0;
};

// The configuration with every drive's boot priority set to -128 (unless attaching), and the lowest free DH
// unit.
std::expected<PreparedConfig, PlanError> prepare_config(std::string_view text, std::string_view path_for_messages,
                                                        Mode mode);

// The file name of the derived boot configuration inside the boot folder.
inline constexpr std::string_view boot_config_name = "amiberry-hdf-boot.uae";

// Plans Amiberry with the image added as the next free DH unit; in boot mode writes the derived configuration
// into boot_folder first.
std::expected<RunPlan, PlanError> hdf_plan(const context::RunContext& context, const std::filesystem::path& image,
                                           const std::filesystem::path& config, Mode mode,
                                           const std::filesystem::path& boot_folder);

} // namespace run::amiberry::hdf
