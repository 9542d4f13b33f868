#pragma once

// The Search tab of the dock: the query with its three switches, the search running on a worker of its
// own, and the hits of the last one. Only the interface thread touches it.

#include <studio/app/search_in_files/message.hpp>
#include <studio/services/search.hpp>

#include <core/channel.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace studio::app::search_in_files {

using services::search::Results;
using services::search::SearchOptions;

enum class SearchKind : std::uint8_t { Query, Definition };

struct LastSearch {
    SearchKind kind = SearchKind::Query;
    std::string label;
    Results results;
};

struct Outcome {
    std::uint64_t generation = 0;
    std::expected<Results, services::search::SearchError> result;
};

// Raised when the search it belongs to is dropped, so its worker stops at the next file.
class AbandonFlag {
  public:
    AbandonFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    AbandonFlag(AbandonFlag&&) noexcept = default;
    AbandonFlag& operator=(AbandonFlag&& other) noexcept {
        raise();
        flag_ = std::move(other.flag_);
        return *this;
    }
    ~AbandonFlag() { raise(); }
    std::shared_ptr<std::atomic<bool>> shared() const { return flag_; }

  private:
    void raise() {
        if (flag_)
            flag_->store(true);
    }
    std::shared_ptr<std::atomic<bool>> flag_;
};

struct RunningSearch {
    SearchKind kind = SearchKind::Query;
    std::string label;
    core::Receiver<Outcome> receiver;
    std::string pattern;
    std::uint64_t generation = 0;
    SearchOptions options;
    AbandonFlag abandon;
};

struct Panel {
    std::string query;
    bool match_case = false;
    bool whole_word = false;
    bool regex = false;
    std::optional<LastSearch> last;
    std::optional<RunningSearch> running;
    std::optional<std::string> error;
    std::uint64_t generation = 0;

    SearchOptions options() const { return {match_case, whole_word, regex}; }
    // The dock's status line while the Search tab shows.
    std::string summary() const;
};

inline constexpr const char* kFieldId = "studio-search-in-files";

} // namespace studio::app::search_in_files
