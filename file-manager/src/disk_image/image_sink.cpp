/*
 * Imports a file into a disk image in two stages: the bytes are first collected in a staging file
 * in the image's own folder, then handed to a single mutation of the image. make_image_sink works
 * out the format, measures the free room and opens the staging file in that order, so an image it
 * can't read is turned away before a staging file exists. After that, write appends to the staging
 * file and finish applies the import. The optional staging file doubles as the sink's state: once
 * finish or abandon has reset it, write and finish are refused.
 */
#include "image_sink.hpp"

#include <file_manager/disk_image/disk_image_provider.hpp>

#include <disk/cbm/disk.hpp>
#include <disk/cbm/disk_format.hpp>
#include <disk/cbm/image.hpp>
#include <disk/cbm/mutate.hpp>
#include <disk/cbm/staging_file.hpp>

#include <core/try.hpp>

#include <cerrno>
#include <unistd.h>

namespace file_manager {
namespace {

constexpr std::uint64_t bytes_per_block = 254;

// The image's free blocks, read once when the sink opens: no file larger than they hold can be imported,
// so a sink stops there instead of filling the disk the staging copy sits on.
Result<std::uint64_t> free_bytes(const std::filesystem::path& image_path, disk::cbm::Format format) {
    auto image = disk::cbm::image::Image::open_read_only(image_path);
    if (!image) {
        return std::unexpected(disk_image::io_error(0, image.error().text));
    }
    const auto& native = format == disk::cbm::Format::D81 ? disk::cbm::DiskFormat::d81 : disk::cbm::DiskFormat::d64;
    auto disk = disk::cbm::Disk::from_image(native, std::move(*image));
    if (!disk) {
        return std::unexpected(disk_image::io_error(0, disk.error().text));
    }
    auto blocks = disk->blocks_free();
    if (!blocks) {
        return std::unexpected(disk_image::io_error(0, blocks.error().text));
    }
    // Widened to 64 bits before multiplying. With 664 free blocks, the room is 664 * 254 = 168656
    // bytes.
    return std::uint64_t{*blocks} * bytes_per_block;
}

class ImageSink final : public FileSink {
  public:
    ImageSink(std::filesystem::path image, std::string name, disk::cbm::FileType file_type,
              disk::cbm::StagingFile staging, std::uint64_t room)
        : image_(std::move(image)), name_(std::move(name)), file_type_(file_type), staging_(std::move(staging)),
          room_(room) {}

    // May accept fewer bytes than it was given, so the caller must go by the returned count and
    // pass the rest again.
    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (!staging_) {
            return fail(ProviderErrorKind::Other, "the import has already ended");
        }
        // A chunk that would pass the limit is refused whole, before any of it is written. With
        // 254 bytes of room and 200 written, 54 more fit exactly, but 55 fail.
        if (written_ + bytes.size() > room_) {
            disk::cbm::Error full{.kind = disk::cbm::Error::NoRoom};
            full.name = name_;
            return std::unexpected(disk_image::disk_error(full));
        }
        while (true) {
            const ssize_t put = ::write(staging_->fd(), bytes.data(), bytes.size());
            if (put >= 0) {
                written_ += static_cast<std::uint64_t>(put);
                return static_cast<std::size_t>(put);
            }
            if (errno != EINTR) {
                // Copied first, because building the message may change errno.
                const int code = errno;
                return std::unexpected(disk_image::io_error(code, staging_->path().string() + ": " +
                                                                      std::generic_category().message(code)));
            }
        }
    }

    Status finish() override {
        if (!staging_) {
            return fail(ProviderErrorKind::Other, "the import has already ended");
        }
        // The import names the staging file by path, so the file must stay until this call
        // returns. The reset below runs on failure too, so a failed import also ends the sink.
        auto image = disk::cbm::mutate::apply(
            image_, disk::cbm::mutate::Import{.source = staging_->path(), .name = name_, .file_type = file_type_});
        staging_.reset();
        if (!image) {
            return std::unexpected(disk_image::disk_error(image.error()));
        }
        return {};
    }

    // Only finish changes the image, so dropping the staging copy is enough here. The empty
    // optional tells the caller that no entry came of it.
    Result<std::optional<EntryId>> abandon() override {
        staging_.reset();
        return std::optional<EntryId>();
    }

  private:
    std::filesystem::path image_;
    std::string name_;
    disk::cbm::FileType file_type_;
    std::optional<disk::cbm::StagingFile> staging_;
    std::uint64_t room_ = 0;
    std::uint64_t written_ = 0;
};

} // namespace

Result<std::unique_ptr<FileSink>> make_image_sink(const std::filesystem::path& image, std::string name,
                                                  disk::cbm::FileType file_type) {
    auto format = disk::cbm::format_from_path(image);
    if (!format) {
        return std::unexpected(disk_image::disk_error(format.error()));
    }
    auto room = TAMLORE_TRY(free_bytes(image, *format));
    std::filesystem::path folder = image.parent_path();
    // A bare name such as "disk.d64" has an empty parent path; "." names the same folder
    // explicitly.
    if (folder.empty()) {
        folder = ".";
    }
    auto staging = disk::cbm::staging_file(folder, ".tamlore-import-", "");
    if (!staging) {
        return std::unexpected(disk_image::io_error(0, staging.error().text));
    }
    return std::make_unique<ImageSink>(image, std::move(name), file_type, std::move(*staging), room);
}

} // namespace file_manager
