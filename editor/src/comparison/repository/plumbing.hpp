#pragma once

// The one place the comparison starts git: fixed prefix and environment, every run bounded in time and
// output, and every failure turned into a CompareError.

#include "loose_objects.hpp"

#include <editor/comparison/compare_error.hpp>

#include <core/process.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor::comparison::plumbing {

template <typename T> using Result = std::expected<T, CompareError>;

// How long one git run, or one exchange with a long-lived git, may take, and how much output a run may
// print. A run past a limit is ended with its whole process group.
struct Limits {
    std::chrono::milliseconds run_time{120'000};
    std::chrono::milliseconds exchange_time{60'000};
    std::size_t stdout_bytes = std::size_t{256} << 20;
    std::size_t stderr_bytes = std::size_t{64} << 10;
};
Limits limits();
// Tests shorten the limits; the old ones come back with the returned value.
Limits set_limits(Limits limits);

struct Finished {
    std::string operation;
    std::string stdout_bytes;
    std::string stderr_text;            // broken UTF-8 replaced
    std::optional<std::int32_t> status; // none when a signal ended git

    // Standard output when the exit code is 0 or one of `accepted`, else GitFailed.
    Result<std::string> allow(std::initializer_list<std::int32_t> accepted = {}) &&;
    // The first non-blank line of standard error, trimmed, or "no diagnostic output".
    std::string message() const;
};

// "git -C <folder> --no-pager -c diff.autoRefreshIndex=false -c core.fsmonitor=false -c core.quotePath=false"
// with LC_ALL=C, no LANGUAGE, and optional locks, pathspec magic and prompts off.
core::process::Command command(const std::string& folder);

Result<Finished> run(const std::string& folder, std::string_view subcommand, std::vector<std::string> args);
Result<std::string> run_ok(const std::string& folder, std::string_view subcommand, std::vector<std::string> args);
// Runs a command made by `command` with its arguments already appended, bounded like `run`.
Result<Finished> run_command(core::process::Command command, std::string operation);
// The same within the given bounds.
Result<Finished> run_command(core::process::Command command, std::string operation, const Limits& bounds);

CompareError unreadable(std::string operation, std::string detail);
CompareError launch_failure(const core::process::Error& error, std::string_view subcommand);
Result<std::string> text_from_bytes(std::string_view bytes, std::string_view operation);
WirePath path_from_bytes(std::string_view bytes);
// Splits at every NUL and keeps empty pieces: n NULs give n + 1 fields.
std::vector<std::string_view> nul_fields(std::string_view bytes);
// An unsigned decimal number of at most 64 bits; a leading "+" only when `plus_allowed`.
std::optional<std::uint64_t> decimal_u64(std::string_view text, bool plus_allowed);
// The text in double quotes with backslash escapes, as messages quote git's output.
std::string quoted(std::string_view text);

// One long-lived "git cat-file" answering a line per request.
class Batch {
  public:
    static Result<Batch> open(const std::string& folder, std::string_view mode);
    Batch(Batch&&) noexcept = default;
    Batch& operator=(Batch&&) noexcept = default;
    ~Batch();

    // The answer line to one object name, with its line feed.
    Result<std::string> exchange(std::string_view request);
    // The two halves of an exchange, so that requests can go out ahead of their answers.
    Result<void> send(std::string_view request);
    Result<std::string> read_line();
    // Exactly `size` bytes of what git prints next.
    Result<std::string> read_exact(std::size_t size, std::string_view what);

  private:
    Batch() = default;
    // More of git's output into the buffer; false at its end.
    Result<bool> fill(std::string_view operation);

    std::optional<core::process::Child> child_;
    std::string buffer_;
    std::size_t start_ = 0;
};

// The object reader of one scan: a check process from the start, a content process from the first body.
// The check half and the content half may each be driven from a thread of its own.
class Blobs {
  public:
    static Result<Blobs> open(const std::string& folder);
    // From now on bodies stored loose in `loose` are read in-process; only the others go to git.
    void read_loose(LooseObjects loose) { loose_ = std::move(loose); }
    Result<std::string> check(std::string_view object);
    Result<std::string> content(std::string_view object, std::uint64_t expected_size);
    // The two halves of `check` and `content`, so that requests can go out ahead of their answers.
    Result<void> send_check(std::string_view object);
    Result<std::string> read_check();
    Result<void> send_content(std::string_view object);
    Result<std::string> read_content(std::string_view object, std::uint64_t expected_size);

    // Whether the body of `object` is read in-process by `loose_content`.
    bool holds_loose(std::string_view object) const;
    // The body of an object `holds_loose` named; when its file cannot be used after all, git's answer
    // through a process of its own, apart from the requests already sent.
    Result<std::string> loose_content(std::string_view object, std::uint64_t expected_size);

  private:
    std::string dir_;
    std::optional<LooseObjects> loose_;
    std::optional<Batch> check_;
    std::optional<Batch> content_;
};

} // namespace editor::comparison::plumbing
