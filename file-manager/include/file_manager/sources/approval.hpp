#pragma once

// The handshake through which an embedding host approves every change the file manager's workers make
// to the local file system, and learns afterwards which paths the change touched.

#include <file_manager/sources/provider.hpp>

#include <core/channel.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager {

// The host paths one finished change wrote, removed, moved (moved_from[i] became moved_to[i]) or created.
struct PathsChanged {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> removed;
    std::vector<std::filesystem::path> moved_from;
    std::vector<std::filesystem::path> moved_to;
    std::vector<std::filesystem::path> created;
    bool empty() const {
        return written.empty() && removed.empty() && moved_from.empty() && moved_to.empty() && created.empty();
    }
    friend bool operator==(const PathsChanged&, const PathsChanged&) = default;
};

enum class FilesystemAction : std::uint8_t { Create = 0, Copy = 1, Move = 2, Rename = 3, Delete = 4 };

struct FilesystemOperation {
    std::optional<std::filesystem::path> source;
    std::optional<std::filesystem::path> target;
    bool replacing = false;
    FilesystemAction action = FilesystemAction::Create;
    friend bool operator==(const FilesystemOperation&, const FilesystemOperation&) = default;
};

// Success, or the host's refusal text.
using Verdict = std::expected<void, std::string>;

namespace approval {

struct Approve {
    std::shared_ptr<core::ReplySender<Verdict>> reply;
    FilesystemOperation operation;
    std::uint64_t number = 0;
};
struct Release {
    PathsChanged paths;
    std::uint64_t number = 0;
};
using Event = std::variant<Approve, Release>;

struct Channel {
    explicit Channel(core::Sender<Event> sender) : sender(std::move(sender)) {}
    core::Sender<Event> sender;
    std::atomic<std::uint64_t> next{1};
};

} // namespace approval

namespace embed {
struct ApproveFilesystemOperation {
    FilesystemOperation operation;
    std::uint64_t number = 0;
};
struct ReleaseFilesystemLease {
    PathsChanged paths;
    std::uint64_t number = 0;
};
} // namespace embed

using BoundaryRequest = std::variant<embed::ApproveFilesystemOperation, embed::ReleaseFilesystemLease>;

class MutationLease {
  public:
    MutationLease() = default; // inert: needed no approval
    MutationLease(std::shared_ptr<approval::Channel> channel, std::uint64_t number)
        : channel_(std::move(channel)), number_(number) {}
    MutationLease(MutationLease&& other) noexcept
        : paths_(std::move(other.paths_)), channel_(std::move(other.channel_)), number_(other.number_) {}
    MutationLease& operator=(MutationLease&& other) noexcept;
    MutationLease(const MutationLease&) = delete;
    MutationLease& operator=(const MutationLease&) = delete;
    ~MutationLease() { release(); }

    // Records what the change did and tells the host it ended.
    void complete(PathsChanged paths) &&;
    bool inert() const { return channel_ == nullptr; }
    std::uint64_t number() const { return number_; }

  private:
    void release();

    PathsChanged paths_;
    std::shared_ptr<approval::Channel> channel_;
    std::uint64_t number_ = 0;
};

class MutationGate {
  public:
    MutationGate() = default; // no host: everything is approved at once
    explicit MutationGate(std::shared_ptr<approval::Channel> channel) : channel_(std::move(channel)) {}

    // Blocks until the host answers; wakes every 50 ms to look at `cancel`.
    Result<MutationLease> approve(const FilesystemOperation& operation,
                                  const std::shared_ptr<std::atomic<bool>>& cancel = nullptr) const;

  private:
    std::shared_ptr<approval::Channel> channel_;
};

class HostBoundary {
  public:
    HostBoundary();
    HostBoundary(HostBoundary&&) = default;
    HostBoundary& operator=(HostBoundary&&) = default;

    MutationGate gate() const { return MutationGate(channel_); }
    const std::shared_ptr<approval::Channel>& channel() const { return channel_; }

    // Never blocks.
    std::optional<BoundaryRequest> take();
    void answer(std::uint64_t number, Verdict verdict);

  private:
    explicit HostBoundary(std::pair<core::Sender<approval::Event>, core::Receiver<approval::Event>> ends);

    core::Receiver<approval::Event> events_;
    std::map<std::uint64_t, std::shared_ptr<core::ReplySender<Verdict>>> pending_;
    std::shared_ptr<approval::Channel> channel_;
};

} // namespace file_manager
