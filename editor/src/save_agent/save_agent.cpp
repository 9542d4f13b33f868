/*
 * Runs each save on its own detached thread and hands the outcome back through a slot shared with
 * the agent. submit moves the document into the thread and files the slot in pending_ under a new
 * id. The thread calls write, which checks the expected time, saves, and turns errors and
 * exceptions into a SaveOutcome. poll then collects the slots that have an answer, or whose thread
 * has ended, without waiting for the others. Only the slots have a lock; pending_ and next_id_ do
 * not, so submit and poll must not run at the same time.
 */
#include <editor/save_agent/save_agent.hpp>

#include "fs_agent/thread_name.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <sys/stat.h>

namespace editor::save_agent {

// A one-shot channel: the writer thread fills it once, or leaves it empty when it ends early.
struct OutcomeSlot {
    std::mutex mutex;
    std::optional<SaveOutcome> outcome;
    // Also set after a normal answer, so a reader has to look at outcome first.
    bool writer_gone = false;
};

namespace {

// Any stat failure gives nullopt, so a missing file and an unreadable one look the same to the
// caller.
std::optional<TimeFact> modification_time(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return TimeFact::from_unix_time(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

template <typename Save>
SaveOutcome write_with(const std::string& path, std::optional<TimeFact> expected, Save&& save) {
    if (expected) {
        const auto found = modification_time(path);
        // Only a file that exists with another time counts as changed. If it has no readable time,
        // the save goes ahead.
        if (found && *found != *expected) {
            return outcome::Changed{*found};
        }
    }
    const std::string shown = display_path(path);
    std::expected<void, SaveError> saved;
    // An exception must not leave the writer thread, where it would end the whole program. It
    // becomes Aborted rather than Failed because a throw does not tell how far the save got.
    try {
        saved = save();
    } catch (const std::exception& error) {
        return outcome::Aborted{fmt::format("the write of {} panicked ({}); the file may or may not have been replaced",
                                            shown, error.what())};
    } catch (...) {
        return outcome::Aborted{
            fmt::format("the write of {} panicked (no message); the file may or may not have been replaced", shown)};
    }
    if (saved) {
        // Read again after the save, so the time is that of the new file. If it can't be read, the
        // save still counts as written, with no time.
        return outcome::Written{modification_time(path)};
    }
    if (const auto* encode = std::get_if<SaveError::Encode>(&saved.error().kind)) {
        return outcome::Failed{
            fmt::format("{} cannot be written in its own encoding: {}", shown, text::debug_string(encode->error)),
            FailureKind::InvalidData};
    }
    const auto& io = std::get<SaveError::Io>(saved.error().kind);
    return outcome::Failed{fmt::format("{}: {}", display_path(io.path), io.failure.message), io.failure.kind};
}

} // namespace

SaveOutcome write(const std::string& path, const text::TextDocument& document, std::optional<TimeFact> expected,
                  core::Replace replace) {
    return write_with(path, expected, [&] { return file::save(document, path, replace); });
}

SaveOutcome write_bytes(const std::string& path, std::string_view bytes, std::optional<TimeFact> expected) {
    return write_with(path, expected, [&] { return file::save_bytes(bytes, path); });
}

std::string SaveRefusal::text() const {
    if (const auto* many = std::get_if<TooMany>(&kind)) {
        return fmt::format("{} files are still being written; this save was not started", many->pending);
    }
    return fmt::format("this save was not started: {}", std::get<NotStarted>(kind).reason);
}

std::expected<std::uint64_t, SaveRefusal> SaveAgent::submit(std::string path, text::TextDocument document,
                                                            std::optional<TimeFact> expected, core::Replace replace) {
    // Finished saves count too until poll removes them, so a caller that stops polling is refused
    // in the end.
    if (pending_.size() >= max_pending) {
        return std::unexpected(SaveRefusal{SaveRefusal::TooMany{pending_.size()}});
    }
    // Owned by both the thread and pending_, so either may let go first.
    auto slot = std::make_shared<OutcomeSlot>();
    // next_id_ moves on only once the thread has started, so a refused save uses up no id.
    const std::uint64_t id = next_id_;
    try {
        // path is copied, not moved, because the catch block and pending_ still need it.
        std::thread([id, slot, path, document = std::move(document), expected, replace]() {
            fs_agent::name_this_thread(fmt::format("qvl-save-{}", id));
            // Marks the slot when the thread ends, answered or not.
            struct Leaving {
                OutcomeSlot& slot;
                ~Leaving() {
                    std::lock_guard lock(slot.mutex);
                    slot.writer_gone = true;
                }
            } leaving{*slot};
            SaveOutcome result = write(path, document, expected, replace);
            // Locals are destroyed in reverse order, so this lock is released before ~Leaving
            // takes the same mutex; otherwise the thread would deadlock.
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::move(result);
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(
            SaveRefusal{SaveRefusal::NotStarted{fmt::format("no thread for the write of {}: {}", display_path(path),
                                                            FileFailure::from_errno(error.code().value()).message)}});
    }
    ++next_id_;
    pending_.emplace(id, Pending{std::move(slot), std::move(path)});
    return id;
}

std::vector<SaveCompletion> SaveAgent::poll() {
    std::vector<SaveCompletion> finished;
    for (auto it = pending_.begin(); it != pending_.end();) {
        std::optional<SaveOutcome> result;
        {
            // The lock's scope ends before the erase below, which may destroy the slot along with
            // its mutex.
            std::lock_guard lock(it->second.outcome->mutex);
            if (it->second.outcome->outcome) {
                result = std::move(it->second.outcome->outcome);
            } else if (it->second.outcome->writer_gone) {
                result = outcome::Aborted{
                    fmt::format("the thread writing {} ended without an answer", display_path(it->second.path))};
            }
        }
        if (!result) {
            ++it;
            continue;
        }
        finished.push_back({it->first, std::move(it->second.path), std::move(*result)});
        it = pending_.erase(it);
    }
    // The map is ordered by id, so the completions already come in ascending order.
    return finished;
}

} // namespace editor::save_agent
