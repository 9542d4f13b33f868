#include <disk/cbm/staging_file.hpp>
#include <core/temp_name.hpp>

#include <cerrno>
#include <utility>

namespace disk::cbm {
namespace {

// Core's failures of its own (no free name) read as the name being taken.
std::unexpected<IoError> staging_error(const core::FileError& error) {
    return std::unexpected(IoError::from_errno(error.code != 0 ? error.code : EEXIST));
}

} // namespace

Result<StagingFile> StagingFile::create(const std::filesystem::path& folder, std::string_view prefix,
                                        std::string_view suffix) {
    // Staged images are named for the image tools (prefix, six letters or digits, the format's suffix) and
    // get the usual permissions of a new file, which a copy then replaces with its source's.
    auto file = core::TemporaryFile::create(
        folder.empty() ? std::filesystem::path(".") : folder, [&] { return core::temp::random_name(prefix, suffix); },
        100, 0666);
    if (!file)
        return staging_error(file.error());
    return StagingFile(std::move(*file));
}

Result<StagingFile> staging_file(const std::filesystem::path& folder, std::string_view prefix,
                                 std::string_view suffix) {
    return StagingFile::create(folder, prefix, suffix);
}

Status StagingFile::write(std::span<const std::uint8_t> bytes) {
    auto written = file_.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written)
        return staging_error(written.error());
    return {};
}

// One sync, of the bytes, before the rename: after a crash the destination holds either its old content
// or the whole new image. The folder is not synced as well: a rename lost in a crash only leaves the old
// content under the name, which a reader sees as a build that did not happen.
Status StagingFile::publish(const std::filesystem::path& destination, Replace replace) {
    auto published =
        file_.publish(destination, std::nullopt, replace == Replace::Yes ? core::Replace::Yes : core::Replace::No,
                      core::SyncFolder::No);
    if (!published)
        return staging_error(published.error());
    return {};
}

} // namespace disk::cbm
