#include <file_manager/amiga_image/amiga_image_provider.hpp>

namespace file_manager {
namespace {

std::unexpected<ProviderError> not_readable_yet() {
    return fail(ProviderErrorKind::Unsupported, "Amiga images cannot be read yet.");
}

} // namespace

Result<Location> AmigaImageProvider::location(const std::filesystem::path&) { return not_readable_yet(); }
Result<Location> AmigaImageProvider::describe_location(const LocationId&) const { return not_readable_yet(); }
Result<std::vector<Entry>> AmigaImageProvider::list(const LocationId&) const { return not_readable_yet(); }
Result<Location> AmigaImageProvider::child_location(const EntryId&) const { return not_readable_yet(); }
Result<Location> AmigaImageProvider::open_location(const EntryId&) const { return not_readable_yet(); }
Result<std::optional<Location>> AmigaImageProvider::parent_location(const LocationId&) const {
    return not_readable_yet();
}
Result<std::unique_ptr<ByteReader>> AmigaImageProvider::open_read(const EntryId&) const { return not_readable_yet(); }

} // namespace file_manager
