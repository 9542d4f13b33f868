#pragma once

// The sample projects the studio carries: one small, complete project per machine and language. They are
// laid out into the user's projects folder as copies the user owns, or into a private folder for a
// throwaway proof build.

#include <studio/project/project_error.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace studio::samples {

struct Sample {
    std::string_view id;
    std::string_view label;
    std::string_view lesson;
    std::vector<std::pair<std::string_view, std::string_view>> files; // (file name, contents)
};

const std::vector<Sample>& all();
const Sample* sample(std::string_view id);

// Run targets that run on this system; a copied project file keeps only targets of these.
bool for_this_os(std::string_view run_target);

// The setting trimmed when not blank, else ~/Documents/Tamlore Corvana ("." for an unknown home).
std::filesystem::path projects_dir(const std::optional<std::string>& setting);

// Writes a fresh copy under root (named by the id, or "{id}-{n}" for the first free n from 2 to 99).
std::expected<std::filesystem::path, project::ProjectError> unpack(const Sample& sample,
                                                                   const std::filesystem::path& root);

namespace copy {
struct Copied {
    std::filesystem::path path;
};
struct Already {
    std::filesystem::path path;
};
struct Failed {
    std::string sentence;
};
} // namespace copy
using CopyOutcome = std::variant<copy::Copied, copy::Already, copy::Failed>;

// Reuses an untouched earlier copy (the remembered one, or the folder named by the id holding this
// sample's project) rather than copying again.
CopyOutcome copy_once(const Sample& sample, const std::filesystem::path& projects,
                      const std::optional<std::filesystem::path>& previous);

} // namespace studio::samples
