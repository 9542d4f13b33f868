#pragma once

#include <core/process.hpp>

#include <optional>
#include <string>

namespace editor::testing {

// A small folder served over FUSE by tests/data/stalling_fs.py (Debian's python3-fusepy), mounted
// below `folder` at "mnt" for as long as this object lives. `stall` makes every later operation on it
// wait forever, as a dead network mount does; `kill_server` makes those calls fail; `stop` also
// detaches the mount. Needs mount rights and /dev/fuse.
//
// Files: a.txt "alpha\n", b.txt "bravo\n", notes.txt "one\ntwo\nthree\n", sub/c.txt "charlie\n".
class StallingMount {
  public:
    explicit StallingMount(const std::string& folder);
    StallingMount(const StallingMount&) = delete;
    StallingMount& operator=(const StallingMount&) = delete;
    ~StallingMount();

    // Whether the mount answered once it was up; a failure was already reported.
    bool ok() const { return mounted_; }
    std::string operator/(const std::string& name) const { return point_ + "/" + name; }
    void stall();
    // Kills the server and leaves the mount in place: every call on it, waiting or new, fails.
    void kill_server();
    // Kills the server and detaches the mount. Safe to call more than once.
    void stop();

  private:
    std::string point_;
    std::string control_;
    std::optional<core::process::Child> server_;
    bool mounted_ = false;
};

} // namespace editor::testing
