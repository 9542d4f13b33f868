/*
 * Applies one import, delete or rename to a disk image, or builds a new image. A change takes the
 * lock first, parses the image, edits a copy of its bytes in memory and writes those to a staging
 * file in the same folder. The staged file is parsed again before a rename puts it over the
 * original, so the path holds its old content until then. Failures of the disk layer pass through
 * mutation_error, which turns them into errors a user can act on.
 */
#include <cerrno>
#include <core/try.hpp>
#include <core/unique_fd.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/mutate.hpp>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disk::cbm::mutate {
namespace {

// An exclusive lock on the image file that is currently at `path`. A change publishes by renaming
// a new file over the path, so after waiting the lock is only kept when the path still names the
// locked file; otherwise the new file is locked in turn.
class ImageLock {
  public:
    // Example: a waiter has opened inode 10 while the lock holder renames inode 11 over the path.
    // The waiter wakes with a lock on inode 10, sees that the path now gives 11, closes its
    // descriptor and starts again with 11. Without the comparison two changes could run at once on
    // different files.
    static ImageLock acquire(const std::filesystem::path& path) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return ImageLock(-1); // open_image reports the missing file
            // The wait can be long, and a signal may interrupt it with EINTR before the lock is
            // held, so the call is repeated.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat locked {
            }, current{};
            if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &current) == 0 && locked.st_dev == current.st_dev &&
                locked.st_ino == current.st_ino)
                return ImageLock(fd);
            ::close(fd);
        }
        return ImageLock(-1);
    }
    // Two copies would close the same descriptor. This also rules out moves, so acquire has to
    // return its objects directly as temporaries.
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;
    // Closing the descriptor gives up the flock lock with it; -1 means there is nothing to
    // release.
    ~ImageLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }

  private:
    explicit ImageLock(int fd) : fd_(fd) {}
    int fd_;
};

// stat follows symbolic links, so a link to a regular file is accepted, while a folder, a pipe or
// a missing path is not.
bool is_host_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Compares the stored bytes and not the display text, since different bytes can show as the same
// characters. The result points into image.entries and is valid only as long as the image is.
const ImageEntry* find_entry(const Image& image, std::span<const std::uint8_t> raw_name) {
    for (const auto& entry : image.entries)
        if (std::ranges::equal(entry.raw_name, raw_name))
            return &entry;
    return nullptr;
}

// The checks that leave the disk alone come first: source, name, duplicate, opening the source. A
// failure after create_file can leave a partial file in the in-memory disk, which apply then drops
// without staging it.
std::expected<void, Error> import_file(Disk& disk, const Image& image, const Import& change) {
    if (!is_host_file(change.source))
        return std::unexpected(Error::source_not_file(change.source));
    auto name = TAMLORE_TRY(encoded_name(change.name));
    if (const auto* existing = find_entry(image, name.bytes()))
        return std::unexpected(Error::duplicate(existing->name));
    int fd = ::open(change.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(io_error("cannot read " + path_text(change.source), IoError::from_errno(errno)));
    // Takes over the descriptor, so the returns below need no close of their own.
    core::UniqueFd closer(fd);
    auto shown = debug_quoted(change.name);
    auto file = disk.create_file(name.bytes(), directory_type_of(change.file_type), Scheme::Linear);
    if (!file)
        return std::unexpected(mutation_error("cannot create " + shown, change.name, file.error()));
    auto writer = (*file)->writer();
    if (!writer)
        return std::unexpected(mutation_error("cannot open " + shown, change.name, writer.error()));
    // A source of 40000 bytes can arrive as 16384, 16384 and 7232 bytes, followed by a read of 0
    // that ends the loop.
    std::uint8_t buffer[16384];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(mutation_error("cannot write " + shown, change.name, IoError::from_errno(errno)));
        if (got == 0)
            break;
        // Passes on just the bytes of this read; after a short read the rest of the buffer still
        // holds older data.
        auto written = (*writer)->write(std::span(buffer, static_cast<std::size_t>(got)));
        if (!written)
            return std::unexpected(mutation_error("cannot write " + shown, change.name, written.error()));
    }
    // The import counts as done only once the flush succeeds, so its failure is reported like that
    // of a write.
    if (auto flushed = (*writer)->flush(); !flushed)
        return std::unexpected(mutation_error("cannot finish " + shown, change.name, flushed.error()));
    return {};
}

// The lookup in the parsed image rejects a stale request before the disk is touched, and supplies
// the display name for the messages.
std::expected<void, Error> delete_file(Disk& disk, const Image& image, const Delete& change) {
    const auto* entry = find_entry(image, change.raw_name);
    if (!entry)
        return std::unexpected(Error::file_missing(change.raw_name));
    auto context = "cannot delete " + debug_quoted(entry->name);
    auto file = disk.open_file(change.raw_name);
    if (!file)
        return std::unexpected(mutation_error(context, entry->name, file.error()));
    if (auto removed = (*file)->remove(); !removed)
        return std::unexpected(mutation_error(context, entry->name, removed.error()));
    return {};
}

// Makes no duplicate check of its own: a FileExists from the disk becomes the duplicate error in
// mutation_error. The new name is passed there because a clash or an excessive length concerns
// that name.
std::expected<void, Error> rename_file(Disk& disk, const Image& image, const Rename& change) {
    const auto* entry = find_entry(image, change.from);
    if (!entry)
        return std::unexpected(Error::file_missing(change.from));
    auto name = TAMLORE_TRY(encoded_name(change.to));
    if (auto renamed = disk.rename(change.from, name.bytes()); !renamed)
        return std::unexpected(
            mutation_error("cannot rename " + debug_quoted(entry->name), change.to, renamed.error()));
    return {};
}

} // namespace

// The context is used only in the default case; the other kinds build their message from the name.
// An error without a disk code, such as a failed read of the source, counts as Unknown and so
// keeps its context and text.
Error mutation_error(std::string context, std::string_view name, const IoError& error) {
    switch (error.disk.value_or(DiskError::Unknown)) {
    case DiskError::NotFound:
        return Error::file_missing({name.begin(), name.end()});
    case DiskError::FilenameTooLong:
        return Error::invalid_file_name("at most 16 PETSCII bytes", std::string(name));
    case DiskError::FileExists:
        return Error::duplicate(std::string(name));
    case DiskError::DiskFull: {
        Error out{.kind = Error::NoRoom};
        out.name = name;
        return out;
    }
    case DiskError::NonLinearFile: {
        Error out{.kind = Error::NotStreamable};
        out.name = name;
        out.kind_text = "non-linear";
        return out;
    }
    default:
        return Error::failed(std::move(context), error.text);
    }
}

std::expected<void, Error> mutate_in_memory(Disk& disk, const Image& image, const Mutation& mutation) {
    std::expected<void, Error> changed;
    if (const auto* change = std::get_if<Import>(&mutation))
        changed = import_file(disk, image, *change);
    else if (const auto* change = std::get_if<Delete>(&mutation))
        changed = delete_file(disk, image, *change);
    else
        changed = rename_file(disk, image, std::get<Rename>(mutation));
    if (!changed)
        return changed;
    // Block allocation has changed along with the files, and apply takes the image bytes right
    // after this, so the map has to be flushed into them first. A failed change returns before
    // this point.
    auto bam = disk.bam();
    if (!bam)
        return std::unexpected(io_error("cannot write the block availability map", bam.error()));
    if (auto flushed = (*bam)->flush(); !flushed)
        return std::unexpected(io_error("cannot write the block availability map", flushed.error()));
    return {};
}

// An error from a step before publish leaves the image at path as it was. The last open_image runs
// after the replacement, so an error from it does not mean that the old content is still there.
std::expected<Image, Error> apply(const std::filesystem::path& path, const Mutation& mutation) {
    // Taken before the first read and held until return, so the parsed image and the bytes loaded
    // after it are not split by another apply.
    auto lock = ImageLock::acquire(path);
    auto image = TAMLORE_TRY(open_image(path));
    // The change is made to the image's bytes in memory and the result written to a staging file
    // beside it in one go: each byte is written once, and the image itself only changes by the rename.
    auto disk = cbm::open_in_memory(path);
    if (!disk)
        return std::unexpected(io_error("cannot stage a disk-image copy", disk.error()));
    TAMLORE_TRY_VOID(mutate_in_memory(*disk, image, mutation));
    // A bare file name has an empty parent path. The staging file must share the folder of the
    // image, because a rename works only within one file system.
    auto folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::string suffix = ".";
    suffix += extension(image.format);
    auto staging = staging_file(folder, staging_prefix, suffix);
    if (!staging)
        return std::unexpected(io_error("cannot stage a disk-image copy", staging.error()));
    if (auto written = staging->write(disk->blocks()->image_bytes()); !written)
        return std::unexpected(io_error("cannot stage a disk-image copy", written.error()));
    // Gives the new file the permissions of the one it replaces. The mask drops the file type
    // bits: 0100644 becomes 0644.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        ::fchmod(staging->fd(), info.st_mode & 07777);
    auto check = open_image(staging->path());
    if (!check) {
        // The parser names the staging file, which the caller has never seen, so an invalid image
        // is reported under the real path.
        if (check.error().kind == Error::InvalidImage)
            return std::unexpected(
                Error::invalid_image(path, "the edited image did not validate: " + check.error().message));
        return std::unexpected(check.error());
    }
    if (auto published = staging->publish(path, Replace::Yes); !published)
        return std::unexpected(io_error("cannot replace disk image " + path_text(path), published.error()));
    return open_image(path);
}

std::expected<Image, Error> create_image(Format format, std::string_view name, std::string_view id,
                                         const std::filesystem::path& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link also counts as an existing file.
    // Replace::No below covers a file that appears after this check.
    if (::lstat(path.c_str(), &info) == 0)
        return std::unexpected(Error::failed("cannot create disk image " + path_text(path), "the file already exists"));
    BuildSpec spec{std::string(name), std::string(id), {}, format};
    TAMLORE_TRY_VOID(build_and_publish(spec, path, Replace::No));
    return open_image(path);
}

} // namespace disk::cbm::mutate
