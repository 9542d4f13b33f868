#pragma once

// Notices changes inside the local folders the panes show (and the folders opened in place in them),
// so that a pane follows files that other programs add, remove or rewrite. Asked without waiting: the
// interface thread looks at it on its regular tick.

#include <core/unique_fd.hpp>

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace file_manager {

class FolderWatch {
  public:
    static constexpr std::size_t sides = 2;
    using Folders = std::array<std::set<std::string>, sides>;

    // The system's change notices are asked for with the first folder to follow. Without them (no more
    // to give) the watch reports nothing, and the panes change only when they are listed again.
    // Watches exactly these folders (raw path bytes) for each side from now on.
    void follow(const Folders& folders);
    // Which sides had a change inside one of their folders since the last call.
    std::array<bool, sides> take_changes();

  private:
    core::UniqueFd fd_;
    std::map<std::string, int> watches_; // folder → watch descriptor
    Folders folders_;
};

} // namespace file_manager
