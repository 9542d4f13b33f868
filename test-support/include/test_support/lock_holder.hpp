#pragma once

// Another program holding a lock file: util-linux flock, which takes the lock, then runs `command` (a
// sleep by default) and keeps the lock until the command ends or the object is dropped. `wait_held` returns
// once flock holds it, told so by the shell flock starts, rather than probing the lock in a loop.
//
//   test_support::LockHolder holder(setup.string() + ".lock");
//   ASSERT_TRUE(holder.wait_held());

#include <test_support/running_program.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class LockHolder : public RunningProgram {
  public:
    explicit LockHolder(const std::filesystem::path& lock_file,
                        const std::vector<std::string>& command = {"sleep", "60"});

    // True once flock holds the lock; false when it ended, or `limit` passed, before saying so.
    bool wait_held(std::chrono::milliseconds limit = std::chrono::seconds(60));
};

} // namespace test_support
