#pragma once

// The search engine of the find bar, the match highlighting and the vim substitution. Plain strings in,
// character offsets out. Regular expressions run with match, depth and heap limits, so no pattern can
// hold the interface thread; a runaway pattern ends the search with an error instead.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace editor::modes::search {

constexpr std::uint32_t kMatchCase = 1u << 0;
constexpr std::uint32_t kWholeWord = 1u << 8;
constexpr std::uint32_t kRegex = 1u << 16;

struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Match&) const = default;
};

struct Replacement {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    bool operator==(const Replacement&) const = default;
};

// The message shown when a pattern hits the engine's limits.
inline constexpr std::string_view kTooComplex = "pattern is too complex to search";

class Compiled {
  public:
    Compiled(Compiled&&) noexcept;
    Compiled& operator=(Compiled&&) noexcept;
    ~Compiled();
    struct Impl;
    Impl& impl() const { return *impl_; }

  private:
    friend std::expected<Compiled, std::string> compile(std::string_view query, std::uint32_t flags);
    explicit Compiled(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Stops a search between matches when set; a stopped search gives what it found so far.
using Cancel = const std::atomic<bool>*;

std::expected<Compiled, std::string> compile(std::string_view query, std::uint32_t flags);
std::vector<Match> find_all(std::string_view text, std::string_view query, std::uint32_t flags,
                            Cancel cancel = nullptr);
// Like find_all, but a pattern error or a runaway pattern is reported.
std::expected<std::vector<Match>, std::string> find_all_checked(std::string_view text, std::string_view query,
                                                                std::uint32_t flags, Cancel cancel = nullptr);
std::vector<Match> find_all_literal(std::string_view text, std::string_view query, std::uint32_t flags,
                                    Cancel cancel = nullptr);
std::expected<std::vector<Replacement>, std::string>
find_all_replacements(std::string_view text, std::string_view query, std::string_view replacement, std::uint32_t flags,
                      Cancel cancel = nullptr);
// The replacements of an already compiled regular expression: for many short texts (the lines of a
// substitution) without compiling the pattern again for each.
std::expected<std::vector<Replacement>, std::string> replacements_with(const Compiled& compiled, std::string_view text,
                                                                       std::string_view replacement,
                                                                       Cancel cancel = nullptr);
// The non-empty matches of an already compiled pattern in character offsets, for many short texts (the
// lines of a file) without compiling again; a runaway pattern is reported.
std::expected<std::vector<Match>, std::string> find_with(const Compiled& compiled, std::string_view text,
                                                         Cancel cancel = nullptr);
std::pair<std::size_t, std::size_t> byte_span_to_chars(std::string_view text, std::size_t start, std::size_t end);

} // namespace editor::modes::search
