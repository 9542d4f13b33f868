/*
 * Carries out file operations on the card by turning each one into command lines for an external
 * tool and judging what the tool printed. The lines are built first, so a refused name or path
 * returns before the tool starts; then run() executes them and verdict() examines the output. Each
 * run is a new process that remembers nothing of the last, so every batch begins with the command
 * that enters the directory. Downloads go through a temporary file and are checked by size before
 * they take their final name.
 */
#include "transfer/mega65ftp/card.hpp"
#include <core/try.hpp>

#include <core/platform/rename.hpp>
#include <core/temp_name.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer::mega65ftp {

namespace {

FtpError asset_not_found(std::string_view path) {
    return FtpError{.kind = FtpError::Kind::AssetNotFound, .name = std::string(path)};
}

// stat follows symbolic links, so a link to a regular file counts. A directory, or a path that
// cannot be examined, does not.
bool is_file(std::string_view path) {
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A fresh name beside the destination for the tool to write into.
std::string temporary_beside(std::string_view local) {
    const std::string path(local);
    const auto slash = path.rfind('/');
    // For "out/a.prg" the slash is at 3 and the prefix is "out/". Without a slash, npos + 1 wraps
    // to 0 and the prefix is empty, which means the current directory. Sharing the destination's
    // directory lets a plain rename finish the download.
    return path.substr(0, slash + 1) + core::temp::sibling_name("", {.lead = ".tamlore-get-", .tag = ""});
}

// Passes an error on unchanged and drops the output of a successful run.
Result<void> without_output(Result<RunOutput> judged) {
    TAMLORE_TRY_VOID(std::move(judged));
    return {};
}

} // namespace

Result<std::vector<Entry>> Card::list(std::string_view directory) const {
    auto cd = TAMLORE_TRY(enter(directory));
    // All three commands must share one run, because the entered directory does not carry over to
    // another process.
    auto output = TAMLORE_TRY(run_judged({cd, "dirent_raw 1", "dir"}, false));
    return listing(output.standard_output);
}

Result<void> Card::make_directory(std::string_view directory, std::string_view name) const {
    auto commands = TAMLORE_TRY(in_directory(directory, "mkdir", {name}));
    return without_output(run_judged(commands, false));
}

Result<std::uint64_t> Card::get(std::string_view directory, std::string_view name, std::string_view local) const {
    auto cd = TAMLORE_TRY(enter(directory));
    auto quoted = TAMLORE_TRY(card_name(name));
    auto destination = TAMLORE_TRY(local_path(local));
    // The command with the destination itself decides the length refusal; the tool gets a temporary name.
    TAMLORE_TRY_VOID(command({"get", quoted, destination}));
    const auto temporary = temporary_beside(local);
    auto into = TAMLORE_TRY(local_path(temporary));
    auto get = TAMLORE_TRY(command({"get", quoted, into}));

    // A lambda, so that each early return inside it, those of the TRY macros included, still
    // reaches the cleanup below.
    const auto fetched = [&]() -> Result<std::uint64_t> {
        auto output = TAMLORE_TRY(run({cd, get}, false));
        TAMLORE_TRY_VOID(verdict(output));
        const std::uint64_t reported = TAMLORE_TRY(downloaded_bytes(output.standard_output, name));
        struct stat info {};
        // A missing file counts as 0 bytes. If the tool reported 4096 and 4000 are on disk, the
        // copy is refused as Incomplete with both numbers.
        const std::uint64_t on_disk =
            ::stat(temporary.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
        if (on_disk != reported) {
            return std::unexpected(FtpError{.kind = FtpError::Kind::Incomplete,
                                            .name = std::string(name),
                                            .on_disk = on_disk,
                                            .reported = reported});
        }
        // Never over an existing file: the rename fails instead when something took the name meanwhile.
        if (const std::error_code error =
                core::platform::rename_path(temporary, std::string(local), core::platform::Replace::No)) {
            return std::unexpected(
                FtpError{.kind = FtpError::Kind::Tool,
                         .name = fmt::format("cannot put the copy of {} at {}: {}", name, local, error.message())});
        }
        // After the rename the temporary name no longer exists, so success needs no cleanup.
        return reported;
    }();
    // Whatever the outcome, the temporary copy never stays behind.
    if (!fetched)
        ::unlink(temporary.c_str());
    return fetched;
}

Result<void> Card::put(std::string_view directory, std::string_view local, std::string_view name) const {
    // Checked before anything else, so a missing local file is reported as such without starting
    // the tool.
    if (!is_file(local))
        return std::unexpected(asset_not_found(local));
    auto cd = TAMLORE_TRY(enter(directory));
    auto from = TAMLORE_TRY(local_path(local));
    auto quoted = TAMLORE_TRY(card_name(name));
    auto put = TAMLORE_TRY(command({"put", from, quoted}));
    return without_output(run_judged({cd, put}, false));
}

Result<void> Card::delete_entry(std::string_view directory, std::string_view name, bool yes) const {
    auto commands = TAMLORE_TRY(in_directory(directory, "del", {name}));
    // `yes` makes run() add the tool's "-y" option; the other operations here pass false.
    return without_output(run_judged(commands, yes));
}

Result<void> Card::rename(std::string_view directory, std::string_view old_name, std::string_view new_name) const {
    auto commands = TAMLORE_TRY(in_directory(directory, "rename", {old_name, new_name}));
    return without_output(run_judged(commands, false));
}

Result<std::vector<std::string>> Card::in_directory(std::string_view directory, std::string_view verb,
                                                    const std::vector<std::string_view>& names) const {
    auto cd = TAMLORE_TRY(enter(directory));
    std::vector<std::string> quoted;
    for (const auto name : names) {
        auto one = TAMLORE_TRY(card_name(name));
        quoted.push_back(std::move(one));
    }
    // The words are views into `quoted`, so that vector must be complete before they are taken:
    // growing it later could move the strings and leave the views dangling.
    std::vector<std::string_view> words{verb};
    words.insert(words.end(), quoted.begin(), quoted.end());
    auto line = TAMLORE_TRY(command(words));
    return std::vector<std::string>{std::move(cd), std::move(line)};
}

// An error from run() means there is no complete output to judge, for instance because the tool
// did not start or ran past its limit; verdict() sees only finished runs.
Result<RunOutput> Card::run_judged(const std::vector<std::string>& commands, bool yes) const {
    auto output = TAMLORE_TRY(run(commands, yes));
    TAMLORE_TRY_VOID(verdict(output));
    return output;
}

Result<std::string> put_assets(const std::string& program, const std::optional<std::string>& address,
                               const std::vector<AssetPut>& assets, std::chrono::milliseconds limit) {
    if (assets.empty())
        return std::unexpected(FtpError{.kind = FtpError::Kind::NoAssets});
    auto root = TAMLORE_TRY(enter("/"));
    // One batch holds a single directory command followed by one put per asset, so three assets
    // make four lines.
    std::vector<std::string> commands{root};
    for (const auto& asset : assets) {
        if (asset.name.find('/') != std::string::npos)
            return std::unexpected(
                FtpError{.kind = FtpError::Kind::CannotSend,
                         .name = asset.name,
                         .reason = "SD names are plain file names — subdirectories are not supported"});
        auto from = TAMLORE_TRY(local_path(asset.local));
        auto name = TAMLORE_TRY(card_name(asset.name));
        auto put = TAMLORE_TRY(command({"put", from, name}));
        commands.push_back(std::move(put));
    }
    // Runs after every name has been accepted, so a refused name in the second asset is reported
    // ahead of a missing file in the first. Nothing is sent unless all files are present at this
    // point.
    for (const auto& asset : assets)
        if (!is_file(asset.local))
            return std::unexpected(asset_not_found(asset.local));
    const Card card(Ethernet{address}, program, limit);
    TAMLORE_TRY_VOID(card.run_judged(commands, false));
    if (assets.size() == 1)
        return assets.front().name + " is on the SD card";
    return fmt::format("{} assets are on the SD card", assets.size());
}

} // namespace transfer::mega65ftp
