#include <transfer/ultimate/ftp.hpp>

#include "net/socket.hpp"

#include <core/try.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <sys/socket.h>
#include <system_error>

namespace transfer::ultimate::ftp {
namespace {

std::unexpected<FtpError> broke_off(std::string message) {
    return std::unexpected(FtpError{FtpError::Kind::Failed, std::move(message)});
}

std::unexpected<FtpError> not_stored(std::string message) {
    return std::unexpected(FtpError{FtpError::Kind::Refused, std::move(message)});
}

} // namespace

Download::~Download() {
    if (lease_) {
        // The completion reply is still due on this control: it cannot be pooled.
        lease_->control().mark_lost();
    }
}

Result<std::size_t> Download::read(std::span<std::uint8_t> buffer) {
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
        return broke_off(std::generic_category().message(got.error()));
    }
    if (*got > 0) {
        received_ += *got;
        return *got;
    }
    done_ = true;
    data_.reset();
    Lease lease = std::move(*lease_);
    lease_.reset();
    auto reply = lease.control().read_reply();
    if (!reply) {
        return broke_off(reply.error().message);
    }
    if (reply->code != 226) {
        return broke_off(fmt::format("the device reported '{}' after sending the file", reply->text()));
    }
    return 0;
}

Status Upload::write(Control& control, std::span<const std::uint8_t> bytes) {
    if (!data_) {
        return broke_off("upload already closed");
    }
    const auto limit = control.timeouts().data;
    auto sent = net::send_all(data_.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              limit, net::Clock::now() + limit, stop_.get());
    if (!sent) {
        if (sent.error() == ECANCELED) {
            return std::unexpected(FtpError{FtpError::Kind::Stopped, "transfer cancelled"});
        }
        return broke_off(std::generic_category().message(sent.error()));
    }
    return {};
}

Status Upload::abort(Control& control) {
    data_.reset();
    // The replies due: the upload's own (426 when cut short, 226 when it had ended), the abort's (226 or 225, or
    // a refusal from a server without it), then the NOOP's 200, which no other reply here is.
    TAMLORE_TRY(control.command("ABOR"));
    auto reply = TAMLORE_TRY(control.command("NOOP"));
    for (int more = 0; reply.code != 200; ++more) {
        if (more == 2) {
            control.mark_lost();
            return broke_off(fmt::format("{} did not confirm the abort: {}", control.host(), reply.text()));
        }
        reply = TAMLORE_TRY(control.read_reply());
    }
    return {};
}

Status Upload::close(Control& control) {
    if (data_) {
        ::shutdown(data_.get(), SHUT_RDWR);
        data_.reset();
    }
    auto reply = TAMLORE_TRY(control.read_reply());
    if (reply.code == 226) {
        return {};
    }
    if (reply.code == 452) {
        return not_stored(
            fmt::format("{} could not store the file (full or write-protected): {}", control.host(), reply.text()));
    }
    return not_stored(fmt::format("{} did not accept the upload: {}", control.host(), reply.text()));
}

} // namespace transfer::ultimate::ftp
