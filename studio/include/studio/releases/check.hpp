#pragma once

// Whether a newer studio release is published: the signed manifest's release list, read on a background
// thread from the one manifest refresh of the run. Nothing is downloaded or installed.

#include <studio/manifest/hosted.hpp>
#include <studio/releases/version.hpp>

#include <core/channel.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace studio::update {

namespace check {
struct Off {};
struct Checking {};
struct NoKey {};
struct Failed {
    std::string text;
};
struct UpToDate {};
struct Newer {
    Release release;
};
} // namespace check

using Check = std::variant<check::Off, check::Checking, check::NoKey, check::Failed, check::UpToDate, check::Newer>;

// The About dialog's line for an outcome; none for a build that carries no key.
std::optional<std::string> about_line(const Check& outcome);

// The refresh's status, or the sentence for a refresh that ended without one.
using Answer = std::variant<manifest::hosted::Status, std::string>;

// The outcome for an answer and the two settings, against the running version given.
Check outcome(const std::optional<Answer>& answer, bool enabled, bool offer_betas,
              std::string_view running = running_version);

class UpdateCheck {
  public:
    using Refresh = std::function<manifest::hosted::Status()>;

    // Asks the process's manifest refresh.
    UpdateCheck(bool enabled, bool offer_betas);
    UpdateCheck(bool enabled, bool offer_betas, Refresh refresh);

    // Starts the refresh thread when enabled and neither running nor answered.
    void ask();
    // Takes the finished thread's answer, without waiting.
    void poll();
    // Waits up to `limit` for the running thread's answer: for callers that may block.
    void wait(std::chrono::milliseconds limit);
    Check check() const { return outcome(answer_, enabled, offer_betas); }

    bool running() const { return handle_.has_value(); }
    const std::optional<Answer>& answer() const { return answer_; }

    bool enabled = true;
    bool offer_betas = false;

  private:
    void take(std::expected<manifest::hosted::Status, core::RecvError> received);

    Refresh refresh_;
    std::optional<core::Receiver<manifest::hosted::Status>> handle_;
    std::optional<Answer> answer_;
};

} // namespace studio::update
