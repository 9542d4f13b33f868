#pragma once

// Problem reports: a plain-text mail the user sends themselves. The studio gathers facts about this
// computer, the installed tools and the last build, shows the text, and on request hands it to the
// system's mail program as a draft. Nothing is ever sent from here.

#include <studio/build/contract.hpp>
#include <studio/discovery/discovery.hpp>

#include <core/channel.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio::report {

// Where drafts are addressed; the dialog shows the same address.
inline constexpr std::string_view feedback_address = "feedback@tamlorelabs.com";

struct BuildSnapshot {
    std::string status; // "Idle", "Running", "Succeeded" or "Failed"
    std::string output;
};

struct Facts {
    std::string system;
    std::string machine;
    std::string discovery;
    std::optional<BuildSnapshot> build;
    std::string version;
};

// The whole report text; the home folder, when known, is shown as "~" wherever it stands as a path.
std::string compose(const Facts& facts, const std::optional<std::string>& home);

// The first line of a program's standard output, trimmed; none when it cannot start, fails or says nothing.
std::optional<std::string> first_line(const std::string& program, const std::vector<std::string>& args);

// "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)": the distribution's name and the kernel release.
std::string host_os();
// The same from given sources: the text of os-release and the kernel release.
std::string host_os_from(const std::optional<std::string>& os_release, const std::optional<std::string>& kernel);
// "{model}, {architecture}", or the architecture alone when the model is unknown.
std::string host_machine();
std::string_view build_architecture();

// Percent-encoding for a URL component: unreserved ASCII stays, every other byte becomes %XX.
std::string encode(std::string_view bytes);

// The mailto: URL of a draft holding `text`, its line ends made CR LF.
std::string draft_url(std::string_view text);

// Hands a mail or web address to the desktop's opener; none when it was handed over, else one sentence.
std::optional<std::string> open_url(const std::string& url);
// The same with a chosen opener program and time limit.
std::optional<std::string> open_url_with(const std::string& opener, const std::string& url,
                                         std::chrono::milliseconds limit);

using Opener = std::function<std::optional<std::string>(const std::string& url)>;

// One report while the Report a Problem dialog is open: the gathering thread, then the text, and the
// mail draft being opened. Dropping it drops both answers; the threads finish unheard.
class Report {
  public:
    // Gathers in the background: tool discovery, the system and machine lines, the home folder.
    static Report start(discovery::Configured tools, std::optional<BuildSnapshot> build);
    // Gathers with `gather` instead, and opens drafts with `opener`.
    static Report start_with(std::function<std::string()> gather, Opener opener);

    // Takes whatever the threads answered, without waiting.
    void poll();
    // Starts opening the draft when the text is there.
    void open_draft();
    // Waits up to `limit` for the pending answers, then polls: for callers that may block.
    void wait(std::chrono::milliseconds limit);

    bool gathering() const { return gather_.has_value(); }
    bool opening() const { return draft_.has_value(); }
    const std::optional<std::string>& text() const { return text_; }
    const std::optional<build::Notice>& outcome() const { return outcome_; }
    void set_outcome(build::Notice notice) { outcome_ = std::move(notice); }

  private:
    using DraftAnswer = std::optional<std::string>;
    void take_gathered(std::expected<std::string, core::RecvError> received);
    void take_draft_answer(std::expected<DraftAnswer, core::RecvError> received);

    std::optional<core::Receiver<std::string>> gather_;
    std::optional<core::Receiver<DraftAnswer>> draft_;
    std::optional<std::string> text_;
    std::optional<build::Notice> outcome_;
    Opener opener_;
};

} // namespace studio::report
