/*
 * Remembers, under one lock, the folders reported as made and the names claimed in each, so that a
 * name can be claimed there once.
 */
#include <file_manager/ultimate/made_folders.hpp>

namespace file_manager::ultimate {

void MadeFolders::made(std::string_view folder) {
    std::lock_guard guard(lock_);
    folders_.insert_or_assign(std::string(folder), std::set<std::string, std::less<>>{});
}

bool MadeFolders::claim_unseen(std::string_view folder, std::string_view name) {
    std::lock_guard guard(lock_);
    const auto found = folders_.find(folder);
    if (found == folders_.end())
        return false;
    // True only for the first claim of a name; a folder not on record gives false above, meaning
    // nothing is known about it.
    return found->second.emplace(name).second;
}

void MadeFolders::forget_all() {
    std::lock_guard guard(lock_);
    folders_.clear();
}

} // namespace file_manager::ultimate
