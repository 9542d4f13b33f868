#include "scratch_folders.hpp"

#include <cstdlib>
#include <mutex>
#include <set>
#include <unistd.h>

namespace term::scratch_folders {

namespace {

struct Listed {
    std::mutex lock;
    std::set<std::filesystem::path> folders;
    // The process that made them: a child forked without exec that exits does not remove its parent's.
    pid_t owner = ::getpid();
};

// Never destroyed: a reaper thread may still remove its folder while the program exits.
Listed& listed() {
    static Listed* const all = new Listed;
    return *all;
}

void remove_all_at_exit() {
    Listed& all = listed();
    std::lock_guard guard(all.lock);
    if (::getpid() != all.owner)
        return;
    for (const auto& folder : all.folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    all.folders.clear();
}

} // namespace

void keep(const std::filesystem::path& folder) {
    static const bool registered = std::atexit(remove_all_at_exit) == 0;
    (void)registered;
    Listed& all = listed();
    std::lock_guard guard(all.lock);
    all.folders.insert(folder);
}

void remove(const std::filesystem::path& folder) {
    Listed& all = listed();
    std::lock_guard guard(all.lock);
    if (all.folders.erase(folder) == 0)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace term::scratch_folders
