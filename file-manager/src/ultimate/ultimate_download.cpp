#include <file_manager/ultimate/ultimate_provider.hpp>
#include <core/try.hpp>

#include <net/socket.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

namespace file_manager {
namespace {

namespace net = transfer::net;

class UltimateDownload final : public ByteReader {
  public:
    UltimateDownload(ftp::Lease lease, core::UniqueFd data) : lease_(std::move(lease)), data_(std::move(data)) {}
    ~UltimateDownload() override {
        if (lease_) {
            // The completion reply is still due on this control: it cannot be pooled.
            lease_->control().mark_lost();
        }
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (done_) {
            return 0;
        }
        const auto limit = lease_->control().timeouts().data;
        // The whole download has one data limit and, on top, time in proportion to what arrived at a slow but
        // honest rate: a server that trickles a byte now and then runs out of time instead of holding the job.
        const auto earned = std::chrono::duration_cast<net::Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(received_) / slowest_rate));
        auto got = net::receive(data_.get(), reinterpret_cast<char*>(buffer.data()), buffer.size(), limit,
                                started_ + limit + earned);
        if (!got) {
            return fail(ProviderErrorKind::Other, std::generic_category().message(got.error()));
        }
        if (*got > 0) {
            received_ += *got;
            return *got;
        }
        done_ = true;
        data_.reset();
        ftp::Lease lease = std::move(*lease_);
        lease_.reset();
        auto reply = lease.control().read_reply();
        if (!reply) {
            return fail(ProviderErrorKind::Other, reply.error().message);
        }
        if (reply->code != 226) {
            return fail(ProviderErrorKind::Other,
                        fmt::format("the device reported '{}' after sending the file", reply->text()));
        }
        return 0;
    }

  private:
    static constexpr double slowest_rate = 16 * 1024; // bytes per second

    std::optional<ftp::Lease> lease_;
    core::UniqueFd data_;
    net::Clock::time_point started_ = net::Clock::now();
    std::uint64_t received_ = 0;
    bool done_ = false;
};

} // namespace

Result<std::unique_ptr<ByteReader>> UltimateProvider::open_read(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id(), entry_id));
    auto path = TAMLORE_TRY(ultimate::checked_absolute(entry_id.opaque));
    auto lease = TAMLORE_TRY(pool_->lease());
    ftp::Control& control = lease.control();
    auto data = TAMLORE_TRY(control.open_data());
    auto started = TAMLORE_TRY(control.command("RETR ", path));
    if (started.code == 150 || started.code == 125) {
        return std::make_unique<UltimateDownload>(std::move(lease), std::move(data));
    }
    data.reset();
    auto present = TAMLORE_TRY(ultimate::stat(control, path));
    if (!present) {
        return fail(ProviderErrorKind::NotFound,
                    fmt::format("'{}' is not on {}.", core::utf8::to_lossy(ultimate::name_of(path)), host()));
    }
    if ((present)->kind != EntryKind::File) {
        return fail(ProviderErrorKind::Unsupported, fmt::format("Not a regular file: {}", core::utf8::to_lossy(path)));
    }
    return std::unexpected(control.refused(started, "read", path));
}

} // namespace file_manager
