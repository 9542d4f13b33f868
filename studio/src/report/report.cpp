/*
 * Drives the problem report dialog's two slow steps, gathering the text and opening a mail draft,
 * on detached threads. Each step hands its result back through a one-shot reply whose receiver is
 * held in the Report while the step is pending. poll or wait must be called to move arrived
 * results into the text and the outcome notice. A draft can be opened only after the text has
 * arrived.
 */
#include <studio/report/report.hpp>
#include <studio/releases/version.hpp>

#include <core/config/paths.hpp>

#include <fmt/format.h>

#include <thread>

namespace studio::report {
namespace {

// Runs on the worker thread, so it works on the captured copies and never touches the Report. If
// the home folder cannot be determined, compose leaves paths unshortened.
std::string gather_facts(const discovery::Configured& tools, const std::optional<BuildSnapshot>& build) {
    Facts facts;
    facts.discovery = discovery::report(discovery::host_roots(), tools);
    facts.system = host_os();
    facts.machine = host_machine();
    facts.build = build;
    facts.version = std::string(update::running_version);
    std::optional<std::string> home;
    if (auto dir = core::config::home_dir())
        home = dir->string();
    return compose(facts, home);
}

} // namespace

Report Report::start(discovery::Configured tools, std::optional<BuildSnapshot> build) {
    // The lambda owns both values, because the detached thread may outlive the caller and the
    // Report.
    return start_with([tools = std::move(tools), build = std::move(build)] { return gather_facts(tools, build); },
                      open_url);
}

Report Report::start_with(std::function<std::string()> gather, Opener opener) {
    Report report;
    auto [sender, receiver] = core::reply<std::string>();
    report.gather_ = std::move(receiver);
    report.opener_ = std::move(opener);
    // A thread that throws ends without an answer, which the dialog reports as such.
    std::thread([sender = std::move(sender), gather = std::move(gather)]() mutable {
        try {
            std::move(sender).send(gather());
        } catch (...) {
        }
    }).detach();
    return report;
}

void Report::take_gathered(std::expected<std::string, core::RecvError> received) {
    if (received) {
        text_ = std::move(*received);
        gather_.reset();
    } else if (received.error() == core::RecvError::Disconnected) {
        gather_.reset();
        outcome_ = build::Notice{"Could not gather the report details.", build::Tone::Failure};
    }
}

void Report::take_draft_answer(std::expected<DraftAnswer, core::RecvError> received) {
    if (received) {
        draft_.reset();
        // Two layers are unpacked here: received says whether the thread answered, and the
        // optional inside holds the opener's reason for failing, empty on success.
        if (!*received)
            outcome_ =
                build::Notice{"Handed to your mail program. No draft there? Use Copy Text instead.", build::Tone::Good};
        else
            outcome_ = build::Notice{fmt::format("Could not open a mail draft ({}). Copy the text and mail it to {}.",
                                                 **received, feedback_address),
                                     build::Tone::Failure};
    } else if (received.error() == core::RecvError::Disconnected) {
        draft_.reset();
        outcome_ = build::Notice{"Could not open a mail draft.", build::Tone::Failure};
    }
}

void Report::poll() {
    if (gather_)
        take_gathered(gather_->try_recv());
    if (draft_)
        take_draft_answer(draft_->try_recv());
}

void Report::open_draft() {
    if (!text_)
        return;
    auto [sender, receiver] = core::reply<DraftAnswer>();
    // The URL is built on the calling thread and the opener is copied, so the new thread shares
    // nothing with the Report, and later changes to text_ do not affect this draft.
    std::thread([sender = std::move(sender), url = draft_url(*text_), opener = opener_]() mutable {
        try {
            std::move(sender).send(opener(url));
        } catch (...) {
        }
    }).detach();
    draft_ = std::move(receiver);
    // Clears the notice of an earlier attempt so it is not taken for the result of this one.
    outcome_.reset();
}

void Report::wait(std::chrono::milliseconds limit) {
    // Both waits share one deadline: with a limit of 500 ms, if gathering takes 300, the draft
    // gets about 200. Once the time is used up, left gives zero rather than a negative duration.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        return std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(0));
    };
    if (gather_)
        take_gathered(gather_->recv_for(left()));
    if (draft_)
        take_draft_answer(draft_->recv_for(left()));
}

} // namespace studio::report
