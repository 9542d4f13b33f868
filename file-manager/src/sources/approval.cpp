/*
 * Lets a worker ask a host for permission before it touches files, and tells the host when it is
 * done. MutationGate posts a numbered request and waits; HostBoundary hands it to the host and
 * keeps the reply channel under that number until answer is called. The lease then sends a release
 * with the same number and the changed paths.
 */
#include <file_manager/sources/approval.hpp>

#include <chrono>

namespace file_manager {

MutationLease& MutationLease::operator=(MutationLease&& other) noexcept {
    if (this != &other) {
        // The lease held so far is given back before its number is overwritten.
        release();
        paths_ = std::move(other.paths_);
        channel_ = std::move(other.channel_);
        number_ = other.number_;
    }
    return *this;
}

void MutationLease::complete(PathsChanged paths) && {
    paths_ = std::move(paths);
    release();
}

void MutationLease::release() {
    // Clearing the channel marks the lease as given back, so a second call sends nothing.
    if (!channel_) {
        return;
    }
    auto channel = std::move(channel_);
    channel_.reset();
    channel->sender.send(approval::Release{std::move(paths_), number_});
}

Result<MutationLease> MutationGate::approve(const FilesystemOperation& operation,
                                            const std::shared_ptr<std::atomic<bool>>& cancel) const {
    // With no path to judge or no host attached, an empty lease is granted without asking.
    if ((!operation.source && !operation.target) || !channel_) {
        return MutationLease();
    }
    const std::uint64_t number = channel_->next.fetch_add(1);
    auto [reply, answer] = core::reply<Verdict>();
    const bool sent = channel_->sender.send(
        approval::Approve{std::make_shared<core::ReplySender<Verdict>>(std::move(reply)), operation, number});
    if (!sent) {
        return fail(ProviderErrorKind::Interrupted, "Filesystem approval host closed.");
    }
    MutationLease lease(channel_, number);
    // Waits in steps of 50 ms so that a cancel is noticed while the host has not answered; without
    // a cancel flag only the host can end the wait.
    while (true) {
        if (cancel && cancel->load()) {
            return fail(ProviderErrorKind::Interrupted, "Transfer cancelled while waiting for filesystem approval.");
        }
        auto verdict = answer.recv_for(std::chrono::milliseconds(50));
        if (!verdict) {
            if (verdict.error() == core::RecvError::Timeout || verdict.error() == core::RecvError::Empty) {
                continue;
            }
            return fail(ProviderErrorKind::Interrupted, "Filesystem approval host closed.");
        }
        if (!*verdict) {
            return fail(ProviderErrorKind::Unsupported, verdict->error());
        }
        return lease;
    }
}

HostBoundary::HostBoundary() : HostBoundary(core::channel<approval::Event>()) {}

HostBoundary::HostBoundary(std::pair<core::Sender<approval::Event>, core::Receiver<approval::Event>> ends)
    : events_(std::move(ends.second)), channel_(std::make_shared<approval::Channel>(std::move(ends.first))) {}

std::optional<BoundaryRequest> HostBoundary::take() {
    auto event = events_.try_recv();
    if (!event) {
        return std::nullopt;
    }
    if (auto* approve = std::get_if<approval::Approve>(&*event)) {
        // Stored before the host sees the request, so its answer can find the reply.
        pending_[approve->number] = std::move(approve->reply);
        return BoundaryRequest(embed::ApproveFilesystemOperation{std::move(approve->operation), approve->number});
    }
    auto& release = std::get<approval::Release>(*event);
    // Drops a reply still unanswered; after an answer there is nothing left to erase.
    pending_.erase(release.number);
    return BoundaryRequest(embed::ReleaseFilesystemLease{std::move(release.paths), release.number});
}

// Each number can be answered once; unknown or repeated ones are ignored.
void HostBoundary::answer(std::uint64_t number, Verdict verdict) {
    auto found = pending_.find(number);
    if (found == pending_.end()) {
        return;
    }
    auto reply = std::move(found->second);
    pending_.erase(found);
    std::move(*reply).send(std::move(verdict));
}

} // namespace file_manager
