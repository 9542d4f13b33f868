#pragma once

// Notices changes inside the local folders the panes show (and the folders opened in place in them),
// so that a pane follows files that other programs add, remove or rewrite. The system's notices arrive on
// one descriptor: a thread may wait on it and wake the interface thread, which then asks what changed.

#include <core/unique_fd.hpp>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace file_manager {

class FolderWatch {
  public:
    static constexpr std::size_t sides = 2;
    using Folders = std::array<std::set<std::string>, sides>;

    // The notices the system gave so far and no one has taken, read by whichever thread gets to them first.
    class Notices {
      public:
        explicit Notices(core::UniqueFd fd) : fd_(std::move(fd)) {}
        int fd() const { return fd_.get(); }
        // Reads what has arrived, without waiting; true when anything had.
        bool read();
        // The watches touched since the last take, and whether some notices were lost.
        std::set<int> take(bool& overflowed);

      private:
        core::UniqueFd fd_;
        std::mutex mutex_;
        std::set<int> touched_;
        bool overflowed_ = false;
    };

    FolderWatch() = default;
    FolderWatch(FolderWatch&&) = default;
    FolderWatch& operator=(FolderWatch&&) = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The system's change notices are asked for with the first folder to follow. Without them (no more
    // to give) the watch reports nothing, and the panes change only when they are listed again.
    // Watches exactly these folders (raw path bytes) for each side from now on.
    void follow(const Folders& folders);
    // Which sides had a change inside one of their folders since the last call.
    std::array<bool, sides> take_changes();
    // The notices to wait on; none before the first folder is followed.
    std::shared_ptr<Notices> notices() const { return notices_; }

  private:
    std::shared_ptr<Notices> notices_;
    std::map<std::string, int> watches_; // folder → watch descriptor
    Folders folders_;
};

} // namespace file_manager
