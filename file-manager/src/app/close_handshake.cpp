/*
 * Holds back a close while transfers or file operations remain, and hands pending requests to the
 * host. request_close lets the close through or raises the prompt, confirm_close cancels the
 * transfers, and finish_close announces the end once close_blocked reports nothing left.
 */
#include <file_manager/app/app.hpp>

#include <algorithm>

namespace file_manager::app {

bool App::close_blocked() const {
    return queue.has_active() || queue.waiting_count() > 0 || operations_in_flight > 0;
}

bool App::request_close() {
    if (!close_blocked()) {
        close_prompt.prompt = false;
        return false;
    }
    close_prompt.prompt = true;
    // With only file operations left, nobody has to decide: the close finishes when the last one ends.
    if (!queue.has_active() && queue.waiting_count() == 0) {
        close_prompt.pending = true;
    }
    context_menu.reset();
    return true;
}

Task App::confirm_close() {
    if (!close_prompt.prompt) {
        return Task::none();
    }
    close_prompt.pending = true;
    const auto running = queue.active_id();
    for (const auto& row : queue.rows()) {
        if (row.status == queue::QueueRowStatus::Queued && row.job_id != running) {
            queue.cancel(row.job_id);
        }
    }
    if (running) {
        // The discard flag is set before the running job is cancelled, so it is already in place
        // when the cancellation takes effect.
        queue.set_discard_partial();
        queue.cancel(*running);
    }
    finish_close();
    return Task::none();
}

void App::finish_close() {
    // Does nothing while work is still winding down, so it has to be called again when a job or
    // operation ends.
    if (close_prompt.pending && !close_blocked()) {
        // Clearing the flags makes a repeated call push no second CloseFinished.
        close_prompt = CloseFlags{};
        host_requests.push_back(host::CloseFinished{});
    }
}

std::optional<HostRequest> App::take_host_request() {
    // Requests from the boundary go out ahead of those waiting in host_requests.
    if (auto event = host_boundary.take()) {
        if (auto* approve = std::get_if<embed::ApproveFilesystemOperation>(&*event)) {
            return host::Approve{approve->number, std::move(approve->operation)};
        }
        auto& release = std::get<embed::ReleaseFilesystemLease>(*event);
        return host::Release{release.number, std::move(release.paths)};
    }
    if (host_requests.empty()) {
        return std::nullopt;
    }
    HostRequest front = std::move(host_requests.front());
    host_requests.pop_front();
    return front;
}

void App::answer_filesystem(std::uint64_t number, Verdict verdict) {
    host_boundary.answer(number, std::move(verdict));
}

} // namespace file_manager::app
