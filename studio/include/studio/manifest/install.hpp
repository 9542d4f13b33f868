#pragma once

// Installing a pinned tool: download with curl, check the SHA-256 digest, fall back to the maker's mirror,
// unpack, build from source where the recipe says so, and move the result into place in one step. Everything
// is assembled in a staging folder beside the install, removed whatever the outcome.

#include <studio/error.hpp>
#include <studio/manifest/pin.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace studio::manifest {

enum class Phase { Downloading = 0, Verifying = 1, Unpacking = 2, Building = 3 };

struct Progress {
    std::uint64_t bytes = 0;
    Phase phase = Phase::Downloading;
    bool operator==(const Progress&) const = default;
};
using ProgressFn = std::function<void(Progress)>;

namespace refusal {
struct Mismatch {
    std::string expected;
    std::string actual;
    bool versioned_url = false;
};
struct Download {
    std::string text;
};
struct Verify {
    std::string text;
};
struct Install {
    std::string text;
};
struct Build {
    std::string text;
};
} // namespace refusal

struct Refusal {
    std::variant<refusal::Mismatch, refusal::Download, refusal::Verify, refusal::Install, refusal::Build> kind;
    std::string sentence(const Pin& pin) const;
};

template <class T = void> using Installed = std::expected<T, Refusal>;

// The maker's mirror: its server ("https://host") and what it holds (lines of digest, space, file name).
struct Mirror {
    std::string server;
    std::string inventory;
};
Mirror standard_mirror();

std::optional<std::string> available_mirror(const Mirror& mirror, std::string_view url, std::string_view digest,
                                            bool mirrored);

Installed<std::filesystem::path> install(const Pin& pin, const std::filesystem::path& root, const ProgressFn& progress,
                                         const Mirror& mirror = standard_mirror());

// `max_bytes`: curl refuses a larger file (0: no limit).
Installed<> download(std::string_view url, const std::filesystem::path& destination, std::uint64_t base,
                     std::uint64_t max_bytes, const ProgressFn& progress);
Installed<> verify_archive(const std::filesystem::path& file, std::string_view expected, bool versioned_url);
// A downloaded file could not be read.
enum class ReadFault : std::uint8_t { Unreadable };
using ReadError = Error<ReadFault>;
// The file's SHA-256 as 64 lowercase hexadecimal digits.
std::expected<std::string, ReadError> digest(const std::filesystem::path& file);

namespace unpack {
Installed<> unpack(Archive kind, const std::filesystem::path& archive, const std::filesystem::path& destination);
void make_executable(const std::filesystem::path& path);
} // namespace unpack

// This system's C compiler and make, found on PATH.
struct Toolchain {
    std::filesystem::path cc;
    std::filesystem::path make;
    // "{cc}" becomes the compiler; "{sysroot}" disappears (there is no separate SDK here).
    std::string expand(std::string_view text) const;
};
extern const std::string_view no_compiler;
// What this computer lacks to build a tool from source.
enum class ToolchainFault : std::uint8_t {
    NoCompiler, // no C compiler on PATH
    NoMake,     // a compiler but no make
};
using ToolchainError = Error<ToolchainFault>;
std::expected<Toolchain, ToolchainError> toolchain();

Installed<> compile(const Compile& recipe, const std::filesystem::path& unpacked, std::string_view member,
                    std::uint64_t base, const ProgressFn& progress);
Installed<> run_make(const MakeRecipe& recipe, const std::filesystem::path& piece_folder, std::string_view piece_label,
                     std::uint64_t base, const ProgressFn& progress);

} // namespace studio::manifest
