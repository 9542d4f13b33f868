/*
 * Opens a file on the device for reading over FTP. open_read leases a control connection, opens
 * the data connection, sends RETR and, if the transfer starts, moves both connections into an
 * UltimateDownload that the caller reads from. If it does not start, the control connection is
 * used again to find out why.
 */
#include <file_manager/ultimate/ultimate_provider.hpp>
#include <core/try.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

namespace file_manager {
namespace {

// Once a download has started, whatever stops it is a failed read, however the connection failed.
class UltimateDownload final : public ByteReader {
  public:
    UltimateDownload(ftp::Lease lease, core::UniqueFd data) : download_(std::move(lease), std::move(data)) {}

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        auto got = download_.read(buffer);
        if (!got) {
            // The kind is replaced by Other and only the message is kept, so a caller does not
            // take a broken transfer for, say, an unavailable source.
            return fail(ProviderErrorKind::Other, got.error().message);
        }
        return *got;
    }

  private:
    ftp::Download download_;
};

} // namespace

Result<std::unique_ptr<ByteReader>> UltimateProvider::open_read(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(entry_id.opaque));
    auto lease = TAMLORE_TRY(ultimate::provided(pool_->lease()));
    ftp::Control& control = lease.control();
    auto data = TAMLORE_TRY(ultimate::provided(control.open_data()));
    auto started = TAMLORE_TRY(ultimate::provided(control.command("RETR ", path)));
    // In FTP, 150 announces that the data connection is about to be used and 125 that it is
    // already open; both mean the file is coming.
    if (started.code == 150 || started.code == 125) {
        return std::make_unique<UltimateDownload>(std::move(lease), std::move(data));
    }
    // No data will come, so this connection is closed before the control connection is asked about
    // the path.
    data.reset();
    auto present = TAMLORE_TRY(ultimate::stat(control, path));
    if (!present) {
        return fail(ProviderErrorKind::NotFound,
                    fmt::format("'{}' is not on {}.", core::utf8::to_lossy(ultimate::name_of(path)), host()));
    }
    if ((present)->kind != ftp::Listed::Kind::File) {
        return fail(ProviderErrorKind::Unsupported, fmt::format("Not a regular file: {}", core::utf8::to_lossy(path)));
    }
    return std::unexpected(ultimate::provider_error(control.refused(started, "read", path)));
}

} // namespace file_manager
