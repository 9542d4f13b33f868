/*
 * Unpacks an archive into an existing folder and marks programs as executable. Zip and tar.gz go
 * to system programs run as child processes, lha is extracted in-process, and disk images are
 * refused. Problems come back as install refusals with the unpacker's own words where it gave
 * some.
 */
#include <studio/lha/extract.hpp>
#include <studio/manifest/install.hpp>

#include <core/process.hpp>
#include <core/read_file.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <sys/stat.h>

namespace studio::manifest::unpack {
namespace fs = std::filesystem;
namespace {

constexpr auto unpack_limit = std::chrono::minutes(10);

Installed<> refuse(std::string text) {
    return std::unexpected(Refusal{refusal::Install{std::move(text)}});
}

// Two failures are told apart: the program could not be started, which gives a system error, or it
// ran and failed, which gives its error output. `name` serves only the message.
Installed<> run_unpacker(const std::string& program, std::vector<std::string> args, std::string_view name) {
    core::process::Command c{.program = program, .args = std::move(args)};
    c.env["LC_ALL"] = "C";
    c.timeout = unpack_limit;
    auto ran = core::process::run(c);
    if (!ran)
        return refuse(fmt::format("cannot run {}: {}", name,
                                  std::error_code(ran.error().code, std::generic_category()).message()));
    if (!ran->success())
        return refuse("could not be unpacked: " + std::string(core::utf8::trim(core::utf8::to_lossy(ran->err))));
    return {};
}

} // namespace

Installed<> unpack(Archive kind, const fs::path& archive, const fs::path& destination) {
    switch (kind) {
    case Archive::Zip:
        // -o overwrites without asking, since a prompt would have nobody to answer it. The pattern
        // after -x leaves out the resource folder that macOS adds to zip files.
        return run_unpacker("/usr/bin/unzip",
                            {"-q", "-o", archive.string(), "-x", "__MACOSX/*", "-d", destination.string()}, "unzip");
    case Archive::TarGz:
        return run_unpacker("/usr/bin/tar", {"-xzf", archive.string(), "-C", destination.string()}, "tar");
    case Archive::Dmg:
        return refuse("it is a disk image, and disk images cannot be opened on this system");
    case Archive::Lha: {
        // The whole archive is read into memory before extraction; 1 << 30 is 1,073,741,824 bytes.
        auto bytes = core::read_regular_file(archive, std::size_t{1} << 30);
        if (!bytes)
            return refuse("cannot read the download: " + bytes.error().message());
        auto written = lha::extract(*bytes, destination);
        if (!written)
            return refuse(written.error().text());
        return {};
    }
    }
    return {};
}

// Adds the owner's execute bit and keeps the other permissions, so 0644 becomes 0744. A path that
// cannot be examined is left alone without an error.
void make_executable(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    ::chmod(path.c_str(), st.st_mode | S_IXUSR);
}

} // namespace studio::manifest::unpack
