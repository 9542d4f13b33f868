/*
 * Writes settings records to disk away from the caller. Saving puts the record in a one-place slot
 * shared with a detached thread, and that thread writes until it finds the slot empty, then wakes
 * whoever waits for idle.
 */
#include <file_manager/app/settings/config_saver.hpp>
#include <file_manager/config/config_file.hpp>
#include <file_manager/queue/transfer_queue.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace file_manager::app {

struct ConfigSaver::Shared {
    std::filesystem::path path;
    std::mutex mutex;
    std::condition_variable idle;
    // Holds the newest record not yet taken; three saves during one write leave only the third to
    // be written.
    std::optional<Config> pending;
    // Set and cleared under the mutex together with a look at the slot, so a record is never left
    // behind without a loop to take it.
    bool running = false;
};

ConfigSaver::ConfigSaver(std::filesystem::path path) : shared_(std::make_shared<Shared>()) {
    shared_->path = std::move(path);
}

ConfigSaver::~ConfigSaver() {
    (void)wait_idle(config_lock_wait + std::chrono::seconds(1));
}

namespace {

void drain_saves(const std::shared_ptr<ConfigSaver::Shared>& shared);

} // namespace

void ConfigSaver::save(Config record) {
    std::unique_lock lock(shared_->mutex);
    shared_->pending = std::move(record);
    if (shared_->running) {
        return;
    }
    shared_->running = true;
    // The fallback below runs the loop on this same thread, which would lock the mutex twice if it
    // were still held.
    lock.unlock();
    // The thread holds the shared part, so the file manager may go away while a save still waits.
    if (!queue::start_detached_thread([shared = shared_] { drain_saves(shared); })) {
        drain_saves(shared_);
    }
}

bool ConfigSaver::wait_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, limit, [&] { return !shared_->running; });
}

namespace {

void drain_saves(const std::shared_ptr<ConfigSaver::Shared>& shared) {
    for (;;) {
        std::unique_lock lock(shared->mutex);
        if (!shared->pending) {
            shared->running = false;
            shared->idle.notify_all();
            return;
        }
        Config record = std::move(*shared->pending);
        shared->pending.reset();
        lock.unlock();
        (void)save_config(shared->path, record, std::nullopt, ConfigOwner::Embedded);
    }
}

} // namespace

} // namespace file_manager::app
