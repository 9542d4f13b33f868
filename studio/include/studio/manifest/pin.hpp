#pragma once

// Pinned tool downloads: what to fetch for each tool setting, how to check it and where it lands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace studio::manifest {

enum class Archive { Zip, TarGz, Dmg, Lha };

std::string_view archive_name(Archive archive); // "zip", "tar.gz", "dmg", "lha"
std::optional<Archive> archive_from_name(std::string_view name);

struct Compile {
    std::string dir;
    std::vector<std::string> sources;
    std::vector<std::string> libs;
};

struct MakeRecipe {
    std::string dir;
    std::vector<std::string> args;
    std::vector<std::string> vars;
    std::vector<std::string> outputs;
    bool answer_prompts = false;
};

struct RecipePiece {
    std::string label;
    std::string url;
    std::string sha256;
    std::uint64_t bytes = 0;
    Archive archive = Archive::TarGz;
    bool mirrored = false;
    bool versioned_url = false;
    std::vector<std::pair<std::string, std::string>> copies; // (from, to)
    std::optional<MakeRecipe> make;
};

struct Prebuilt {};
struct Make {
    std::vector<RecipePiece> pieces;
};

enum class RecipeKind { Prebuilt, Compile, Make };

struct Pin {
    std::string adapter_id;
    std::string field_key;
    std::string label;
    std::string version;
    std::string url;
    std::string sha256;
    std::string folder_key;
    std::string name;
    std::string member;
    std::uint64_t bytes = 0;
    std::optional<std::string> also_needs;
    RecipeKind recipe = RecipeKind::Prebuilt;
    Compile compile;                 // for RecipeKind::Compile
    std::vector<RecipePiece> pieces; // for RecipeKind::Make
    bool versioned_url = false;
    bool in_applications = false;
    bool mirrored = false;
    Archive archive = Archive::Zip;

    bool builds_from_source() const { return recipe != RecipeKind::Prebuilt; }
    // Only a pin with an address and the digest its bytes must have can be fetched: the built-in pins carry
    // neither until a verified hosted manifest fills them in.
    bool downloadable() const { return !url.empty() && !sha256.empty(); }
};

// The built-in lists. The host list is what this system installs; the macOS and Windows lists exist for
// the printed manifest.
const std::vector<Pin>& builtin_pins();
const std::vector<Pin>& macos_pins();
const std::vector<Pin>& windows_pins();
// The "os" value of the host list.
inline constexpr std::string_view host_os = "linux";

// First pin of `pins` for the tool setting, compared as exact text.
const Pin* find_pin(const std::vector<Pin>& pins, std::string_view adapter_id, std::string_view field_key);

// Folders. Without a home folder "." stands in for it. Nothing is created.
std::filesystem::path data_dir();
std::filesystem::path tools_dir();
std::filesystem::path apps_dir();
std::filesystem::path root_for(const Pin& pin);
std::filesystem::path install_folder(const Pin& pin, const std::filesystem::path& root);
std::filesystem::path install_path(const Pin& pin, const std::filesystem::path& root);

// Where the pinned tool for the setting is installed, looked up among `pins` and then the built-in list.
std::optional<std::filesystem::path> installed_among(const std::vector<Pin>& pins, std::string_view adapter_id,
                                                     std::string_view field_key);
// The same over the pins in force.
std::optional<std::filesystem::path> installed(std::string_view adapter_id, std::string_view field_key);

std::string vendor_host(std::string_view url);
std::string short_digest(std::string_view digest);

} // namespace studio::manifest

namespace studio::discovery {
// The version the studio's output handling was captured against, by tool setting.
std::optional<std::string> known_good(std::string_view adapter_id, std::string_view field_key);
} // namespace studio::discovery
