#include <file_manager/ultimate/ultimate_provider.hpp>
#include <core/try.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace file_manager::ultimate {
namespace {

std::string upload_shown(std::string_view bytes) {
    return core::utf8::to_lossy(bytes);
}

// Streams into a hidden staging name in the destination folder and publishes by rename at `finish`, so no
// listing ever shows a half-written file under its final name.
class UltimateUpload final : public FileSink {
  public:
    UltimateUpload(std::string host, LocationId destination, std::string staging, std::string target, ftp::Lease lease,
                   std::shared_ptr<ftp::Pool> pool, core::UniqueFd data, bool target_known_absent)
        : host_(std::move(host)), destination_(std::move(destination)), staging_(std::move(staging)),
          target_(std::move(target)), lease_(std::move(lease)), pool_(std::move(pool)), data_fd_(data.get()),
          upload_(std::move(data)), target_known_absent_(target_known_absent) {}

    ~UltimateUpload() override { release(); }

    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (!upload_.open()) {
            return fail(ProviderErrorKind::Other, "upload already closed");
        }
        if (auto sent = upload_.write(lease_->control(), bytes); !sent) {
            return std::unexpected(ultimate::provider_error(sent.error()));
        }
        written_ += bytes.size();
        return bytes.size();
    }

    void stop_when(std::shared_ptr<const std::atomic<bool>> stop) override { upload_.stop_when(std::move(stop)); }

    Status flush() override {
        if (!upload_.open()) {
            return fail(ProviderErrorKind::Other, "upload already closed");
        }
        return {};
    }

    Status finish() override {
        if (finished_) {
            return fail(ProviderErrorKind::Other, "This upload was already finished.");
        }
        Status outcome = close_data();
        if (outcome && written_ == 0) {
            auto present = stat(lease_->control(), staging_);
            if (!present) {
                outcome = std::unexpected(present.error());
            } else if (!*present) {
                outcome = fail(ProviderErrorKind::Unsupported,
                               fmt::format("{} keeps nothing for a zero-byte upload; an empty '{}' cannot be stored "
                                           "there.",
                                           host_, upload_shown(name_of(target_))));
            }
        }
        if (outcome) {
            outcome = publish();
            if (!outcome) {
                publish_lost_ = lease_->control().lost();
            }
        }
        if (!outcome) {
            remove_staging();
        }
        finished_ = true;
        lease_.reset();
        return outcome;
    }

    Result<std::optional<EntryId>> abandon() override {
        const LocationId destination = destination_;
        const std::string staging = staging_;
        const bool publish_lost = publish_lost_;
        auto pool = pool_;
        release();
        auto lease = TAMLORE_TRY(ultimate::provided(pool->lease()));
        auto present = TAMLORE_TRY(stat(lease.control(), staging));
        if (present) {
            return std::optional(EntryId{destination, staging});
        }
        if (publish_lost) {
            return fail(ProviderErrorKind::Unavailable,
                        "The publish reply was lost and the staging name is absent; a real-name target cannot safely "
                        "be identified as this transfer's partial.");
        }
        return std::optional<EntryId>();
    }

  private:
    Status close_data() { return ultimate::provided(upload_.close(lease_->control())); }

    Status publish() {
        ftp::Control& control = lease_->control();
        // Some servers let a rename replace what is there: look at the final name just before publishing, unless
        // it is in a folder this transfer made and has not put that name in.
        if (!target_known_absent_) {
            auto taken = TAMLORE_TRY(stat(control, target_));
            if (taken) {
                return fail(ProviderErrorKind::Conflict,
                            fmt::format("'{}' already exists on {}.", upload_shown(name_of(target_)), host_));
            }
        }
        auto from = TAMLORE_TRY(ultimate::provided(control.command("RNFR ", staging_)));
        if (from.code != 350) {
            return std::unexpected(ultimate::provider_error(control.refused(from, "publish", target_)));
        }
        auto to = TAMLORE_TRY(ultimate::provided(control.command("RNTO ", target_)));
        if (to.code == 250) {
            return {};
        }
        auto present = TAMLORE_TRY(stat(control, target_));
        if (present) {
            return fail(ProviderErrorKind::Conflict,
                        fmt::format("'{}' already exists on {}.", upload_shown(name_of(target_)), host_));
        }
        return std::unexpected(ultimate::provider_error(control.refused(to, "publish", target_)));
    }

    void remove_staging() {
        if (lease_ && !lease_->control().lost()) {
            (void)lease_->control().command("DELE ", staging_);
        }
    }

    void release() {
        if (!finished_ && lease_) {
            finished_ = true;
            // Given up while the system still holds bytes the device has not taken (a slow link): the data
            // connection is reset, so they are dropped rather than sent at the device's pace before it answers.
            // A connection with nothing left to send closes as usual (the device may not even have taken it up).
            int unsent = 0;
            if (upload_.open() && ::ioctl(data_fd_, SIOCOUTQNSD, &unsent) == 0 && unsent > 0) {
                const linger reset{1, 0};
                (void)::setsockopt(data_fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            // The device is told to stop taking the file rather than left to take in what it was sent so far
            // before it answers; the control then serves the removal of the staging file.
            if (ultimate::provided(upload_.abort(lease_->control()))) {
                remove_staging();
            } else {
                lease_->control().mark_lost();
            }
        }
        lease_.reset();
    }

    std::string host_;
    LocationId destination_;
    std::string staging_;
    std::string target_;
    std::optional<ftp::Lease> lease_;
    std::shared_ptr<ftp::Pool> pool_;
    int data_fd_; // the data connection `upload_` owns, for its reset
    ftp::Upload upload_;
    std::uint64_t written_ = 0;
    bool target_known_absent_ = false;
    bool finished_ = false;
    bool publish_lost_ = false;
};

} // namespace

Result<ExclusiveFile> start_upload(const UltimateProvider& provider, const LocationId& destination,
                                   std::string_view name) {
    TAMLORE_TRY_VOID(validate_name(name));
    TAMLORE_TRY_VOID(check_provider(provider.id(), destination));
    auto folder = TAMLORE_TRY(checked_absolute(destination.opaque));
    const std::string target = join(folder, name);
    auto lease = TAMLORE_TRY(ultimate::provided(provider.pool()->lease()));
    ftp::Control& control = lease.control();
    // In a folder this transfer made, a name it has not put there yet is absent, and so is a new staging name.
    const bool known_absent = provider.made_folders().claim_unseen(folder, name);
    if (!known_absent) {
        auto taken = TAMLORE_TRY(stat(control, target));
        if (taken) {
            return fail(ProviderErrorKind::Conflict,
                        fmt::format("'{}' already exists on {}.", upload_shown(name), provider.host()));
        }
    }
    const std::string staging = join(folder, staging_name());
    if (!known_absent) {
        auto staged = TAMLORE_TRY(stat(control, staging));
        if (staged) {
            return fail(ProviderErrorKind::Conflict, fmt::format("Staging name '{}' is unexpectedly taken on {}.",
                                                                 upload_shown(name_of(staging)), provider.host()));
        }
    }
    auto data = TAMLORE_TRY(ultimate::provided(control.open_data()));
    auto started = TAMLORE_TRY(ultimate::provided(control.command("STOR ", staging)));
    if (started.code != 150 && started.code != 125) {
        return std::unexpected(ultimate::provider_error(control.refused(started, "write", target)));
    }
    auto upload = std::make_unique<UltimateUpload>(provider.host(), destination, staging, target, std::move(lease),
                                                   provider.pool(), std::move(data), known_absent);
    return ExclusiveFile{EntryId{destination, target}, std::move(upload)};
}

} // namespace file_manager::ultimate
