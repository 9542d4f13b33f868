#pragma once

// Two fixed worker threads that prepare syntax snapshots in the background. The interface thread asks for
// the visible ranges of a document with request and collects finished work with poll; it never waits.

#include "text/context/syntax_state.hpp"

#include <core/channel.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <thread>

namespace text {
class TextBuffer;
class TextDocument;
} // namespace text

namespace text::context {

struct Job {
    lang::SyntaxEngine engine;
    ScalarRanges ranges;
    Rope text;
    SharedSnapshot prior;
    SyntaxIdentity identity;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<CompletionCell> cell;
    std::shared_ptr<ParseProgress> progress;
};

class SyntaxService {
  public:
    static constexpr std::size_t WORKERS = 2;
    static constexpr std::size_t QUEUE_CAPACITY = 4;

    static constexpr std::chrono::milliseconds DEFAULT_JOB_DEADLINE{500};

    // `job_deadline` bounds each job; a parse that needs longer goes on over several jobs. When
    // `parse_checks_per_job` is given, a job's parse also halts after that many of the parser's progress checks
    // (one per hundred or so parse steps): a bound the same on every machine, for carrying a parse over jobs.
    explicit SyntaxService(std::chrono::milliseconds job_deadline = DEFAULT_JOB_DEADLINE,
                           std::optional<std::size_t> parse_checks_per_job = std::nullopt);
    ~SyntaxService();
    SyntaxService(const SyntaxService&) = delete;
    SyntaxService& operator=(const SyntaxService&) = delete;

    // The buffer must carry a SyntaxState; one without is plain text and answers Off.
    SyntaxStatus request(TextBuffer& buffer, const ScalarRanges& ranges);
    bool poll(TextBuffer& buffer);

    // The names the workers were given ("tamlore-syntax-0" ...); the system sees the first 15 characters.
    static std::string worker_name(std::size_t index);

  private:
    struct Worker {
        std::optional<core::Sender<Job>> sender;
        std::shared_ptr<std::atomic<std::size_t>> queued;
        std::thread thread;
    };
    bool try_send(Worker& worker, Job& job);
    SyntaxStatus submit(SyntaxState& state, TextBuffer& buffer, SyntaxIdentity identity, const ScalarRanges& ranges);

    std::array<Worker, WORKERS> workers_;
    std::atomic<std::size_t> next_worker_{0};
};

// Gives a document a syntax state (when it has none) and colours it as `language` (none for plain text),
// in its current text and in every history state. True when the language changed.
bool select_language(TextDocument& document, const lang::Language* language);

} // namespace text::context
