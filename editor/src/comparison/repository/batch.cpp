/*
 * Talks to long-running `git cat-file` processes over pipes, so that many objects can be asked
 * about without starting a git for each. A Batch owns one child and a read buffer: requests go out
 * as lines, the two read methods cut answers out of the buffer, and fill tops it up when it runs
 * short. Blobs pairs a check process, started at once, with a content process started at the first
 * body request. Git answers in request order, so answers must be read in the order they were asked
 * for, and a body must be taken whole before the next header is read.
 */
#include "plumbing.hpp"

#include <core/io_error.hpp>
#include <core/process_drain.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace editor::comparison::plumbing {
namespace {

using Clock = std::chrono::steady_clock;

// The count is cut down to whole seconds but never shown as zero: 2500 is reported as 2, and 400
// as 1.
CompareError batch_timeout(std::string_view operation) {
    return compare_error::GitFailed{
        std::string(operation), std::nullopt,
        fmt::format("no answer within {} seconds", std::max<long long>(1, limits().exchange_time.count() / 1000))};
}

} // namespace

// Git's error text is discarded here, so a failing process shows itself only as a closed stream, a
// failed write or a timeout.
Result<Batch> Batch::open(const std::string& folder, std::string_view mode) {
    core::process::Command cmd = command(folder);
    cmd.args.emplace_back("cat-file");
    cmd.args.emplace_back(mode);
    auto child = core::process::Child::start(
        cmd, {core::process::Stdio::Pipe, core::process::Stdio::Pipe, core::process::Stdio::Null});
    if (!child) {
        return std::unexpected(launch_failure(child.error(), "cat-file"));
    }
    if (!child->stdin_pipe() || !child->stdout_pipe()) {
        return std::unexpected(unreadable("cat-file", "git offered no pipes"));
    }
    Batch batch;
    batch.child_.emplace(std::move(*child));
    return batch;
}

Batch::~Batch() {
    if (child_) {
        // End of input first, so a git that is between answers leaves on its own; then make sure.
        child_->stdin_pipe().reset();
        child_->stop(std::chrono::milliseconds(0));
    }
}

// True when bytes were added, false at the end of git's output. The deadline starts afresh on each
// call, so it bounds one wait for data and not a whole answer: a large body may take longer as
// long as bytes keep coming.
Result<bool> Batch::fill(std::string_view operation) {
    const Clock::time_point deadline = Clock::now() + limits().exchange_time;
    char buffer[65536];
    auto got = core::process::read_within(child_->stdout_pipe().get(), buffer, deadline);
    if (!got) {
        return std::unexpected(unreadable(std::string(operation), std::strerror(got.error())));
    }
    // An empty result means the deadline passed, while a count of zero means the stream ended; the
    // last line turns that zero into false.
    if (!*got) {
        return std::unexpected(batch_timeout(operation));
    }
    // Consumed bytes are dropped only once everything has been consumed, which avoids shifting
    // unread data. The buffer and its offset must be reset together, as the unread part is always
    // what lies from start_ onward.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(buffer, **got);
    return **got > 0;
}

// Fits only when no earlier request is unanswered, as the line read back would otherwise belong to
// that earlier one.
Result<std::string> Batch::exchange(std::string_view request) {
    TAMLORE_TRY_VOID(send(request));
    return read_line();
}

// The request must hold no newline of its own, since git takes each line as a separate request and
// would give one answer too many.
Result<void> Batch::send(std::string_view request) {
    if (!child_ || !child_->stdin_pipe()) {
        return std::unexpected(unreadable("cat-file", "request stream already closed"));
    }
    std::string line(request);
    line += '\n';
    std::string_view rest = line;
    // A pipe may accept only part of the line, so the loop goes on with what is left; a write
    // interrupted by a signal is simply tried again.
    while (!rest.empty()) {
        ssize_t n = ::write(child_->stdin_pipe().get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(compare_error::Io{"git cat-file", std::nullopt, core::os_error_text(errno)});
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::string> Batch::read_line() {
    // A header line is short; one that keeps growing is not a header.
    constexpr std::size_t longest_line = 1 << 16;
    // The line is returned with its newline, which read_body counts on when it strips one
    // character. Whatever follows the newline stays buffered, as it is the start of a body or of
    // the next answer.
    while (true) {
        std::size_t end = buffer_.find('\n', start_);
        if (end != std::string::npos) {
            std::string answer = buffer_.substr(start_, end + 1 - start_);
            start_ = end + 1;
            return answer;
        }
        if (buffer_.size() - start_ > longest_line) {
            return std::unexpected(unreadable("cat-file", "an answer line is too long"));
        }
        auto more = TAMLORE_TRY(fill("cat-file"));
        if (!more) {
            return std::unexpected(unreadable("cat-file", "git closed its output stream"));
        }
    }
}

// Bytes past `size` stay buffered for the next read, and a size of zero returns at once without
// touching the pipe.
Result<std::string> Batch::read_exact(std::size_t size, std::string_view what) {
    while (buffer_.size() - start_ < size) {
        auto more = TAMLORE_TRY(fill("cat-file --batch"));
        if (!more) {
            return std::unexpected(unreadable("cat-file --batch", fmt::format("{}: unexpected end of file", what)));
        }
    }
    std::string out = buffer_.substr(start_, size);
    start_ += size;
    return out;
}

Result<Blobs> Blobs::open(const std::string& folder) {
    auto check = TAMLORE_TRY(Batch::open(folder, "--batch-check"));
    Blobs blobs;
    blobs.dir_ = folder;
    blobs.check_.emplace(std::move(check));
    return blobs;
}

Result<std::string> Blobs::check(std::string_view object) {
    return check_->exchange(object);
}

Result<std::string> Blobs::content(std::string_view object, std::uint64_t expected_size) {
    TAMLORE_TRY_VOID(send_content(object));
    return read_content(object, expected_size);
}

Result<void> Blobs::send_check(std::string_view object) {
    return check_->send(object);
}

Result<std::string> Blobs::read_check() {
    return check_->read_line();
}

// The content process starts here, from the folder kept by open, so a caller that only checks
// sizes never pays for a second git.
Result<void> Blobs::send_content(std::string_view object) {
    if (!content_) {
        auto opened = TAMLORE_TRY(Batch::open(dir_, "--batch"));
        content_.emplace(std::move(opened));
    }
    return content_->send(object);
}

namespace {

// The answer of a content process to `object`: its header line, then exactly the size the check gave.
Result<std::string> read_body(Batch& content, std::string_view object, std::uint64_t expected_size) {
    auto answer = TAMLORE_TRY(content.read_line());
    std::string_view line = answer;
    line.remove_suffix(1);
    constexpr std::string_view missing = " missing";
    if (line.size() >= missing.size() && line.substr(line.size() - missing.size()) == missing) {
        return std::unexpected(
            unreadable("cat-file --batch", fmt::format("{} vanished between check and read", object)));
    }
    // The size is the text after the last space, so a header ending in " blob 12" gives 12.
    std::size_t space = line.rfind(' ');
    auto size = space == std::string_view::npos ? std::nullopt : decimal_u64(line.substr(space + 1), true);
    if (!size) {
        return std::unexpected(unreadable("cat-file --batch", fmt::format("bad header {}", quoted(line))));
    }
    // Compared before the body is read, so no more is loaded than the size the caller has already
    // accepted.
    if (*size != expected_size) {
        return std::unexpected(
            unreadable("cat-file --batch",
                       fmt::format("{} changed size between check ({}) and read ({})", object, expected_size, *size)));
    }
    auto body = TAMLORE_TRY(content.read_exact(static_cast<std::size_t>(*size), "short object body"));
    // Git ends each body with one newline beyond its size, so a 12-byte body takes 13 bytes off
    // the stream. Left there, that newline would be read as the next header.
    TAMLORE_TRY_VOID(content.read_exact(1, "missing terminator"));
    return body;
}

} // namespace

// Unlike send_content this does not start the process, because without a request there would be no
// answer to wait for.
Result<std::string> Blobs::read_content(std::string_view object, std::uint64_t expected_size) {
    if (!content_) {
        return std::unexpected(unreadable("cat-file --batch", "a body was read before it was asked for"));
    }
    return read_body(*content_, object, expected_size);
}

bool Blobs::holds_loose(std::string_view object) const {
    return loose_ && loose_->holds(object);
}

Result<std::string> Blobs::loose_content(std::string_view object, std::uint64_t expected_size) {
    if (loose_) {
        if (auto bytes = loose_->blob(object, expected_size)) {
            return std::move(*bytes);
        }
    }
    // A file this reader could not use goes to git on its own, one process for the one object: git's batch
    // stream cannot be trusted past such an object, as it answers the header of a body it then leaves out.
    auto body = TAMLORE_TRY(run_ok(dir_, "cat-file", {"blob", std::string(object)}));
    // The plain `cat-file blob` output carries no header, so its length is compared with the size
    // the check reported.
    if (body.size() != expected_size) {
        return std::unexpected(
            unreadable("cat-file blob", fmt::format("{} is damaged: its header gives {} bytes and its body {}", object,
                                                    expected_size, body.size())));
    }
    return body;
}

} // namespace editor::comparison::plumbing
