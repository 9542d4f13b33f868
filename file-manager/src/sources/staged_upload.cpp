/*
 * Gathers an upload in a staging file and gives its descriptor away once; an empty staging_ is
 * what marks the upload as finished.
 */
#include "sources/staged_upload.hpp"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace file_manager {

Result<std::size_t> StagedUpload::write(std::span<const std::uint8_t> bytes) {
    if (!staging_) {
        return fail(ProviderErrorKind::Other, "this upload is already finished");
    }
    const ssize_t put = ::write(staging_.get(), bytes.data(), bytes.size());
    if (put < 0) {
        return fail(ProviderErrorKind::Other, std::generic_category().message(errno));
    }
    // Can be less than was offered; FileSink::write_all calls again with the rest.
    return static_cast<std::size_t>(put);
}

Result<core::UniqueFd> StagedUpload::take_staging() {
    if (!staging_) {
        return fail(ProviderErrorKind::Other, "This upload was already finished.");
    }
    return std::move(staging_);
}

} // namespace file_manager
