#pragma once

// A keychain that keeps every call waiting until the test lets it answer, as the system keychain does
// while it waits for the user to unlock it. The passwords live in a memory keychain.

#include <run/credentials/memory_keychain.hpp>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace file_manager::app::testing {

class HeldKeychain final : public ::run::credentials::Keychain {
  public:
    using Error = ::run::credentials::CredentialError;

    explicit HeldKeychain(std::shared_ptr<::run::credentials::MemoryKeychain> store) : store_(std::move(store)) {}

    std::expected<std::optional<std::string>, Error> get(std::string_view id) const override {
        wait_until_answering();
        return store_->get(id);
    }
    std::expected<void, Error> set(std::string_view id, std::string_view password) override {
        wait_until_answering();
        count_change();
        return store_->set(id, password);
    }
    std::expected<void, Error> remove(std::string_view id) override {
        wait_until_answering();
        count_change();
        return store_->remove(id);
    }
    std::expected<std::vector<std::string>, Error> set_shared(std::string_view id, std::string_view password) override {
        wait_until_answering();
        count_change();
        return store_->set_shared(id, password);
    }
    std::vector<std::string> family_installed() const override { return store_->family_installed(); }

    // From now on every call, waiting or not, answers.
    void answer() {
        {
            std::lock_guard held(mutex_);
            answering_ = true;
        }
        changed_.notify_all();
    }
    // Calls that changed the store (set, remove, set_shared), answered or still waiting.
    std::size_t changes() const {
        std::lock_guard held(mutex_);
        return changes_;
    }

  private:
    void wait_until_answering() const {
        std::unique_lock held(mutex_);
        changed_.wait(held, [&] { return answering_; });
    }
    void count_change() {
        std::lock_guard held(mutex_);
        ++changes_;
    }

    std::shared_ptr<::run::credentials::MemoryKeychain> store_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool answering_ = false;
    std::size_t changes_ = 0;
};

} // namespace file_manager::app::testing
