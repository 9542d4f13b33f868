/*
 * Refuses each operation that would change an Amiga disk image. The parameters stay unnamed
 * because nothing is looked up first: a stale id gets the same Unsupported error as a good one.
 */
#include <file_manager/amiga_image/amiga_image_provider.hpp>

#include <fmt/format.h>

namespace file_manager {
namespace {

// `action` must be a bare verb phrase that completes "it cannot ...". The returned error converts
// to whatever Result type the calling method has.
std::unexpected<ProviderError> read_only(std::string_view action) {
    return fail(ProviderErrorKind::Unsupported,
                fmt::format("An Amiga image is read-only here, so it cannot {}.", action));
}

} // namespace

Result<Entry> AmigaImageProvider::create_directory(const LocationId&, std::string_view) const {
    return read_only("create a folder");
}
Result<Entry> AmigaImageProvider::create_file(const LocationId&, std::string_view) const {
    return read_only("create a file");
}
Result<Entry> AmigaImageProvider::rename(const EntryId&, std::string_view) const {
    return read_only("rename anything");
}
Result<DeleteOutcome> AmigaImageProvider::remove(const EntryId&, bool, bool) const {
    return read_only("delete anything");
}
Result<ExclusiveFile> AmigaImageProvider::create_file_exclusive(const LocationId&, std::string_view) const {
    return read_only("have files copied into it");
}
Result<Entry> AmigaImageProvider::move_within(const EntryId&, const LocationId&, std::string_view) const {
    return read_only("move anything");
}

} // namespace file_manager
