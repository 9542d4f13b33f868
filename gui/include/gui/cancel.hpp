#pragma once

#include <atomic>
#include <memory>

namespace gui {

// Asks a blocking job to stop. Copies share one flag: the state keeps one, the job sees another.
// A job whose token was cancelled publishes nothing, whether or not it looked at the token; a
// cancel after the job finished changes nothing.
class CancelToken {
  public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    bool cancelled() const { return flag_->load(std::memory_order_acquire); }
    void cancel() const { flag_->store(true, std::memory_order_release); }
    friend bool operator==(const CancelToken& a, const CancelToken& b) { return a.flag_ == b.flag_; }

  private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

} // namespace gui
