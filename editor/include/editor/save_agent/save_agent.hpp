#pragma once

// Runs each save on a short-lived writer thread of its own and hands the outcomes back when
// polled. At most four saves are pending at once, counting finished ones until they are polled.

#include <editor/fs_agent/protocol.hpp>
#include <editor/save_agent/file_save.hpp>

#include <text/text_document.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::save_agent {

using fs_agent::TimeFact;

namespace outcome {
// The file was replaced; its modification time read back afterwards, when it could be read.
struct Written {
    std::optional<TimeFact> modified;
};
// Nothing was replaced.
struct Failed {
    std::string message;
    FailureKind kind;
};
// The writer ended abnormally; the file may or may not have been replaced.
struct Aborted {
    std::string message;
};
// Not written: the file on disk has another modification time than expected.
struct Changed {
    TimeFact modified;
};
} // namespace outcome

using SaveOutcome = std::variant<outcome::Written, outcome::Failed, outcome::Aborted, outcome::Changed>;

struct SaveCompletion {
    std::uint64_t id = 0;
    std::string path;
    SaveOutcome outcome;
};

struct SaveRefusal {
    struct TooMany {
        std::size_t pending;
    };
    struct NotStarted {
        std::string reason;
    };
    std::variant<TooMany, NotStarted> kind;

    std::string text() const;
};

struct OutcomeSlot;

struct Pending {
    std::shared_ptr<OutcomeSlot> outcome;
    std::string path;
};

// The writer thread's work: the modification-time check, then the safe save.
SaveOutcome write(const std::string& path, const text::TextDocument& document, std::optional<TimeFact> expected,
                  core::Replace replace = core::Replace::Yes);
// The same for bytes already encoded.
SaveOutcome write_bytes(const std::string& path, std::string_view bytes, std::optional<TimeFact> expected);

class SaveAgent {
  public:
    static constexpr std::size_t max_pending = 4;

    SaveAgent() = default;
    SaveAgent(const SaveAgent&) = delete;
    SaveAgent& operator=(const SaveAgent&) = delete;

    // Starts one save of the document snapshot; `expected` is the target's modification time when
    // the editor loaded or last saved it. With `replace` No the save never replaces an existing file.
    std::expected<std::uint64_t, SaveRefusal> submit(std::string path, text::TextDocument document,
                                                     std::optional<TimeFact> expected,
                                                     core::Replace replace = core::Replace::Yes);
    // The saves finished since the last call, in ascending id order.
    std::vector<SaveCompletion> poll();

    std::size_t pending() const { return pending_.size(); }

  private:
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t next_id_ = 1;
};

} // namespace editor::save_agent
