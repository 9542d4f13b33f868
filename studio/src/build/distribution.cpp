/*
 * Puts a built program and the project's assets on a D64 or D81 disk image. create checks the
 * artifact kind and the target's settings, lists the program first and then the assets in project
 * order, and hands the list to build_atomic, which makes the image in the build folder. Every
 * asset is resolved before that call, so a missing file or nested folder ends the work before an
 * image is begun. Errors are returned as text.
 */
#include <studio/build/distribution.hpp>
#include <studio/build/toolchain.hpp>

#include <run/io.hpp>
#include <run/text.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <algorithm>
#include <fmt/format.h>

namespace studio::build::distribution {

namespace {

namespace fs = std::filesystem;

std::string error_text(const std::error_code& error) {
    return ::run::io::error_text(error);
}

// host is the path that is read, shown the one used in messages. Entries found before an error
// stay in resolved, so the caller has to drop the list on failure, as expand_assets does.
std::expected<void, PlanError> expand_folder(const fs::path& host, const fs::path& shown,
                                             std::vector<ResolvedAsset>& resolved) {
    std::error_code error;
    if (!fs::exists(host, error))
        return std::unexpected(fmt::format("asset folder does not exist: {}", core::path_text(shown)));
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator walk(host, error);
    // On failure the walk stops just as it does at the end of the folder, so only the error code
    // tested after the loop tells the two apart.
    for (; !error && walk != fs::directory_iterator(); walk.increment(error))
        entries.push_back(*walk);
    if (error)
        return std::unexpected(
            fmt::format("cannot read asset folder {}: {}", core::path_text(shown), error_text(error)));
    // File systems list folders in differing orders. Sorting by the raw name makes the same folder
    // give the same list each time.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().native() < b.path().filename().native(); });
    for (const auto& entry : entries) {
        const auto name = entry.path().filename();
        const auto entry_shown = core::path_text(shown / name);
        // Does not follow links, so a symbolic link inside the folder is neither a file nor a
        // directory here and ends in the last branch. An asset named on its own may be a link,
        // because expand_assets follows it.
        const auto status = entry.symlink_status(error);
        if (error)
            return std::unexpected(
                fmt::format("cannot inspect distribution path {}: {}", entry_shown, error_text(error)));
        if (fs::is_regular_file(status))
            resolved.push_back({entry.path(), core::path_text(name)});
        else if (fs::is_directory(status))
            return std::unexpected(fmt::format("D64/D81 images cannot contain the nested folder {}", entry_shown));
        else
            return std::unexpected(fmt::format("distribution path is not a regular file: {}", entry_shown));
    }
    return {};
}

// The text after the last dot of a file name, as path libraries name extensions.
std::string_view extension_of(std::string_view name) {
    // The last dot counts: a.b.prg gives prg. A name whose only dot comes first, such as .prg, has
    // no extension.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace

std::expected<std::vector<ResolvedAsset>, PlanError> expand_assets(const fs::path& root,
                                                                   const std::vector<project::Asset>& assets) {
    std::vector<ResolvedAsset> resolved;
    for (const auto& asset : assets) {
        const auto host = root / asset.source;
        if (asset.kind == project::AssetKind::FolderContents) {
            TAMLORE_TRY_VOID(expand_folder(host, asset.source, resolved));
            continue;
        }
        std::error_code error;
        if (!fs::is_regular_file(host, error))
            return std::unexpected(fmt::format("asset is not a file: {}", core::path_text(asset.source)));
        resolved.push_back({host, asset.name ? *asset.name : core::path_text(host.filename())});
    }
    return resolved;
}

// Replaces each character, not each byte, outside ASCII letters, digits and the underscore with
// one dash: "Größe 1" becomes "Gr--e-1". Slashes and dots turn into dashes too, so a target name
// cannot lead out of the build folder.
std::string host_file_stem(std::string_view name) {
    std::string stem;
    for (const char32_t c : core::utf8::decode(name)) {
        const bool kept = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
        stem += kept ? static_cast<char>(c) : '-';
    }
    return stem;
}

std::string_view image_kind(const project::Target& target) {
    const auto settings = target.distribution_settings();
    if (!settings)
        return "disk";
    return settings->format == project::DistributionFormat::D64 ? "D64" : "D81";
}

Result create(const fs::path& root, const project::Target& target, const Artifact& artifact) {
    if (artifact.kind != "c64-prg" && artifact.kind != "mega65-prg")
        return std::unexpected(
            fmt::format("{} cannot be placed in a D64/D81 distribution", core::path_text(artifact.path)));
    const auto settings = target.distribution_settings();
    if (!settings)
        return std::unexpected(std::string("this target has no supported distribution image format"));

    disk::cbm::BuildSpec spec;
    spec.name = settings->disk_name;
    spec.id = settings->disk_id;
    spec.format =
        settings->format == project::DistributionFormat::D64 ? disk::cbm::Format::D64 : disk::cbm::Format::D81;
    // A program name from the settings is used unchanged. Otherwise the artifact's file name is
    // taken without its extension and in upper case, so demo.prg becomes DEMO.
    std::string program = settings->program_name.value_or("");
    if (!settings->program_name) {
        const auto file = core::path_text(artifact.path.filename());
        const auto dot = file.rfind('.');
        program = ::run::text::ascii_upper(dot == std::string::npos || dot == 0 ? file : file.substr(0, dot));
        if (program.empty())
            program = "PROGRAM";
    }
    spec.files.push_back({artifact.path, program, disk::cbm::FileType::Prg});
    auto assets = TAMLORE_TRY(expand_assets(root, target.assets));
    for (auto& asset : assets) {
        // The host file's extension decides the type, not the name given on the disk: intro.PRG is
        // stored as PRG, and a file with another extension or none as SEQ.
        const bool is_program = ::run::text::ascii_iequal(extension_of(asset.host.filename().native()), "prg");
        spec.files.push_back({std::move(asset.host), std::move(asset.name),
                              is_program ? disk::cbm::FileType::Prg : disk::cbm::FileType::Seq});
    }
    auto stem = host_file_stem(target.name);
    // Only an empty target name gives an empty stem, since characters are replaced and not
    // dropped.
    if (stem.empty())
        stem = "distribution";
    const auto image = root / "build" / (stem + (spec.format == disk::cbm::Format::D64 ? ".d64" : ".d81"));
    auto built = disk::cbm::build_atomic(spec, image);
    if (!built)
        return std::unexpected(built.error().to_string());
    return std::move(*built);
}

} // namespace studio::build::distribution
