#pragma once

// A system out of threads, for as long as the object lives: every thread started with the default settings
// asks for a stack larger than the address space, so its start fails with EAGAIN as it does when the
// process or user limit is reached. Threads that already run go on.

#include <gtest/gtest.h>

#include <cstdint>
#include <pthread.h>

namespace studio::app::testing {

class NoThreads {
  public:
    NoThreads() {
        ok_ = ::pthread_getattr_default_np(&saved_) == 0;
        pthread_attr_t huge;
        ::pthread_attr_init(&huge);
        ok_ = ok_ && ::pthread_attr_setstacksize(&huge, SIZE_MAX / 4) == 0 && ::pthread_setattr_default_np(&huge) == 0;
        ::pthread_attr_destroy(&huge);
        EXPECT_TRUE(ok_) << "the default thread settings could not be changed";
    }
    ~NoThreads() {
        ::pthread_setattr_default_np(&saved_);
        ::pthread_attr_destroy(&saved_);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;

  private:
    pthread_attr_t saved_{};
    bool ok_ = false;
};

} // namespace studio::app::testing
