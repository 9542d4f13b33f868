#pragma once

#include <studio/build/build_context.hpp>
#include <studio/build/contract.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Sending a target's distribution contents to the root of a networked MEGA65's SD card with mega65_ftp.
namespace studio::build::etherload {

// One file to put, and its name in the card's root.
struct AssetPut {
    std::filesystem::path host;
    std::string name;
    bool operator==(const AssetPut&) const = default;
};

// Everything the card client needs to run the copy: the tool, how to reach the machine, a time limit and
// the files with distinct names.
struct AssetsPlan {
    std::string program;
    std::optional<std::string> address;
    std::chrono::seconds timeout{0};
    std::vector<AssetPut> puts;
    bool operator==(const AssetsPlan&) const = default;
};

// Decides on the calling thread, before anything is sent, whether the copy can run; reads only the disk.
std::expected<AssetsPlan, Notice> assets_plan(const BuildContext& context);

// "sending NAME to the MEGA65…" or "sending N assets to the MEGA65…".
std::string sending_text(const AssetsPlan& plan);

} // namespace studio::build::etherload
