#pragma once

// Splitting a large piece of work over a few threads. Loading a big file checks and counts its bytes, and
// the ranges are independent, so a small pool of workers shares them. Small inputs stay on the calling
// thread.
//
// The work is cut into many more tasks than there are threads and the calling thread starts on them at
// once: a worker that wakes late takes only what is left. Workers help only when the machine has cores
// to spare at that moment; on a busy machine a worker may lose its core halfway through a task and keep
// the calling thread waiting, so the job then runs on the calling thread alone.

#include <cstddef>
#include <functional>

namespace text::detail {

// Below this many bytes a job runs on the calling thread alone.
constexpr std::size_t kSplitFromBytes = std::size_t{1} << 20;
// About this many bytes of work per task.
constexpr std::size_t kTaskBytes = std::size_t{128} << 10;

// How many tasks a job over `bytes` bytes is cut into: 1 below kSplitFromBytes.
std::size_t tasks_for(std::size_t bytes);

// Runs task(0) … task(count - 1), each exactly once, on the calling thread and the pool's workers (up to
// three), and returns when all are done. One job at a time uses the pool; a job started meanwhile on another
// thread runs on that thread alone. Tasks must not start jobs of their own.
// `alongside`, when given, runs on the calling thread once the job is posted, while the workers start on
// the tasks; the calling thread helps with the tasks after it.
// Lets later jobs use the pool's workers (the default), or keeps them on the calling thread alone, so
// that measurements can set the single-threaded path beside the split one.
void use_workers(bool allowed);

void run_tasks(std::size_t count, const std::function<void(std::size_t)>& task,
               const std::function<void()>& alongside = {});

} // namespace text::detail
