/*
 * Copies built-in sample projects into the user's projects folder. copy_once first looks for a
 * copy that can be reused and otherwise calls unpack, which writes the files to a staging folder
 * and renames it to a free name. On the way, the project file loses the targets that cannot run on
 * this system. Errors travel up as ProjectError, and copy_once reduces them to a sentence.
 */
#include <studio/samples/samples.hpp>

#include <studio/project/project.hpp>

#include "project/rename_no_replace.hpp"

#include <core/atomic_file.hpp>
#include <core/json/reader.hpp>
#include <core/json/writer.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace studio::samples {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view project_file = "tamlore-project.json";

// Does not follow links, so a dangling symlink counts as occupying the name. A path whose status
// cannot be read also counts as taken, because only not_found passes.
bool nothing_at(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// The carried project file, without the targets whose run target cannot run here.
std::expected<std::string, project::ProjectError> project_text_for_this_os(std::string_view carried) {
    core::json::Reader reader(carried);
    auto value = reader.read_value();
    if (!value)
        return std::unexpected(project::ProjectError{
            project::Fault::Parse, fmt::format("a shipped sample manifest is not JSON: {}", value.error().text())});
    bool removed = false;
    if (auto* object = value->as_object())
        if (auto found = object->find("targets"); found != object->end())
            if (auto* targets = found->second.as_array()) {
                auto before = targets->size();
                // Removes only targets that name an unsupported run target. One that is not an
                // object, or has no string run_target, is kept as it is.
                std::erase_if(*targets, [](const core::json::Value& target) {
                    const auto* fields = target.as_object();
                    if (fields == nullptr)
                        return false;
                    auto run = fields->find("run_target");
                    if (run == fields->end() || run->second.as_string() == nullptr)
                        return false;
                    return !for_this_os(*run->second.as_string());
                });
                removed = targets->size() != before;
            }
    // With nothing removed, the carried bytes are returned as they are, so the writer does not
    // reformat them.
    if (!removed)
        return std::string(carried);
    return core::json::to_pretty(*value) + "\n";
}

// Tries the plain id, then id-2 up to id-99, which makes 99 names in all. The result is only a
// probe: the name can be taken before it is used, which unpack handles at the rename.
std::expected<fs::path, project::ProjectError> free_root(const Sample& sample, const fs::path& root) {
    if (nothing_at(root / sample.id))
        return root / sample.id;
    for (int n = 2; n <= 99; ++n) {
        fs::path candidate = root / fmt::format("{}-{}", sample.id, n);
        if (nothing_at(candidate))
            return candidate;
    }
    return std::unexpected(project::ProjectError{
        project::Fault::Exists, fmt::format("{} already has {} copies of {}", root.string(), 99, sample.id)});
}

} // namespace

// Returns null for an unknown id.
const Sample* sample(std::string_view id) {
    for (const Sample& s : all())
        if (s.id == id)
            return &s;
    return nullptr;
}

// Compares whole names exactly, including case. Adding a run target here also keeps its targets in
// newly copied project files.
bool for_this_os(std::string_view run_target) {
    static constexpr std::string_view here[] = {"vice-x64sc", "c64-ultimate", "xemu-xmega65", "mega65-etherload",
                                                "amiberry",   "fs-uae",       "apollo"};
    return std::ranges::find(here, run_target) != std::end(here);
}

fs::path projects_dir(const std::optional<std::string>& setting) {
    if (setting) {
        // A setting of only whitespace counts as unset and falls through to the default.
        auto trimmed = core::utf8::trim(*setting);
        if (!trimmed.empty())
            return fs::path(std::string(trimmed));
    }
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the default becomes relative to the current working directory.
    fs::path base = home != nullptr && *home != '\0' ? fs::path(home) : fs::path(".");
    return base / "Documents" / "Tamlore Corvana";
}

namespace {

// Writes the sample's files into `folder`, an empty folder of ours.
std::expected<void, project::ProjectError> write_files(const Sample& sample, const fs::path& folder) {
    std::error_code ec;
    for (const auto& [name, text] : sample.files) {
        fs::path path = folder / name;
        // A sample's file name may include subfolders, so the parent is created for each file; an
        // existing folder is not an error.
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            return std::unexpected(
                project::ProjectError{project::Fault::Create,
                                      fmt::format("cannot create {}: {}", path.parent_path().string(), ec.message())});
        std::string contents(text);
        // The name is compared with its whole path, so only the project file at the sample's top
        // level is filtered; every other file is written unchanged.
        if (name == project_file)
            contents = TAMLORE_TRY(project_text_for_this_os(text));
        core::WriteOptions options;
        options.replace = core::Replace::No;
        if (auto written = core::write_file_atomically(path, contents, options); !written)
            return std::unexpected(project::ProjectError{
                project::Fault::Create, fmt::format("cannot write {}: {}", path.string(), written.error().message)});
    }
    return {};
}

} // namespace

std::expected<fs::path, project::ProjectError> unpack(const Sample& sample, const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec)
        return std::unexpected(project::ProjectError{project::Fault::Create,
                                                     fmt::format("cannot create {}: {}", root.string(), ec.message())});
    // The copy is laid out under a hidden name and renamed into place whole, so a failure half way never
    // leaves a folder that looks like a finished copy to be reused later.
    const fs::path staging = core::unique_temp_path_for(root / fmt::format(".{}", sample.id));
    // create_directory returns false without an error when the folder already exists. Treating
    // that as a failure means discard_staging can only ever delete a folder made by this call.
    if (!fs::create_directory(staging, ec) || ec)
        return std::unexpected(project::ProjectError{
            project::Fault::Create, fmt::format("cannot create {}: {}", staging.string(),
                                                ec ? ec.message() : std::string("it already exists"))});
    auto discard_staging = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    if (auto written = write_files(sample, staging); !written) {
        discard_staging();
        return std::unexpected(written.error());
    }
    // Another program may take the free name first; the next free one is tried then.
    for (;;) {
        auto folder = free_root(sample, root);
        if (!folder) {
            discard_staging();
            return folder;
        }
        // The rename must refuse an existing target, since the name found by free_root may have
        // been taken in the meantime.
        const std::error_code renamed = project::rename_no_replace(staging, *folder);
        if (!renamed)
            return *folder;
        if (renamed != std::errc::file_exists) {
            discard_staging();
            return std::unexpected(project::ProjectError{
                project::Fault::Create, fmt::format("cannot create {}: {}", folder->string(), renamed.message())});
        }
    }
}

// Tries in order the remembered copy, the folder named after the sample, and a fresh copy.
CopyOutcome copy_once(const Sample& sample, const fs::path& projects, const std::optional<fs::path>& previous) {
    std::error_code ec;
    if (previous) {
        // Links are resolved on both sides before comparing. With projects at /p, a previous copy
        // at /p/a gives "a" and is accepted, while /q/a gives "../q/a" and is refused. An empty
        // result means no relation could be formed and is refused too.
        auto inside = fs::weakly_canonical(*previous, ec).lexically_relative(fs::weakly_canonical(projects, ec));
        bool under = !inside.empty() && *inside.begin() != "..";
        // The remembered folder needs only a project file to be reused, so a copy whose project
        // was renamed by the user still counts.
        if (under && fs::is_regular_file(*previous / project_file, ec))
            return copy::Already{*previous};
    }
    fs::path named = projects / sample.id;
    if (fs::is_regular_file(named / project_file, ec))
        if (auto opened = project::Project::open(named); opened && opened->manifest.name == sample.id)
            return copy::Already{named};
    auto made = unpack(sample, projects);
    if (!made)
        return copy::Failed{made.error().sentence};
    return copy::Copied{*made};
}

} // namespace studio::samples
