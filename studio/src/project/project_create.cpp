#include <studio/project/fs_ops.hpp>
#include <studio/project/project.hpp>
#include <studio/project/text.hpp>

#include "project/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace studio::project {
namespace fs = std::filesystem;

namespace {

// Writes a new file; an existing file of that name is left as it is (even one that appears meanwhile).
std::error_code write_new_file(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? std::error_code{} : std::error_code(errno, std::generic_category());
    std::error_code result;
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            result = std::error_code(errno, std::generic_category());
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (!result && ::fsync(fd) != 0)
        result = std::error_code(errno, std::generic_category());
    if (::close(fd) != 0 && !result)
        result = std::error_code(errno, std::generic_category());
    return result;
}

} // namespace

std::expected<Project, std::string> Project::create(const fs::path& parent, std::string_view name,
                                                    const ProjectTemplate& from, bool with_hardware) {
    const std::string_view trimmed = trim_space(name);
    if (trimmed.empty())
        return std::unexpected("project name is empty");
    if (trimmed.find('/') != std::string_view::npos || trimmed.find('\\') != std::string_view::npos)
        return std::unexpected("project name cannot contain path separators");
    // The folder is named after the project: the Explorer's name rules keep it a plain name inside
    // `parent` ("." and ".." would name the parent itself or the folder above it).
    if (auto valid = fs_ops::validate_name(trimmed); !valid)
        return std::unexpected(valid.error().text());
    return create_in(parent / fs::path(std::string(trimmed)), trimmed, from, with_hardware);
}

std::expected<Project, std::string> Project::create_in(const fs::path& folder, std::string_view name,
                                                       const ProjectTemplate& from, bool with_hardware) {
    const std::string_view trimmed = trim_space(name);
    if (trimmed.empty())
        return std::unexpected("project name is empty");
    const fs::path manifest_file = folder / manifest_file_name;
    if (metadata_readable(manifest_file))
        return std::unexpected(fmt::format("{} already has a {}", folder.string(), manifest_file_name));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    const fs::path starter = folder / from.entry;
    if (!metadata_readable(starter)) {
        if (const std::error_code written = write_new_file(starter, from.contents))
            return std::unexpected(fmt::format("cannot write {}: {}", starter.string(), written.message()));
    }

    Project project;
    project.manifest.version = 1;
    project.manifest.name = std::string(trimmed);
    project.manifest.targets.push_back(template_target(from));
    if (with_hardware) {
        if (const auto hardware = hardware_run_target(from.machine)) {
            Target second = project.manifest.targets.front();
            second.name = fmt::format("{}-hardware", from.id);
            second.run_target = *hardware;
            project.manifest.targets.push_back(std::move(second));
        }
    }
    project.manifest.default_target = project.manifest.targets.front().name;
    const fs::path canonical = fs::canonical(folder, error);
    project.root = error ? folder : canonical;
    project.on_disk = true;
    if (auto saved = project.save_manifest(); !saved)
        return std::unexpected(saved.error());
    return project;
}

} // namespace studio::project
