/*
 * Saves numbered changes under a mutex, skipping as success those not newer than the last one
 * saved.
 */
#include <studio/app/settings/file/ordered_writes.hpp>

namespace studio::settings {

std::expected<void, SettingsError> OrderedWrites::write(std::uint64_t number, const std::filesystem::path& path,
                                                        const Change& change) {
    std::lock_guard lock(mutex_);
    if (number <= written_)
        return {};
    auto saved = update_at(path, change);
    // A failed write leaves written_ alone, so its number can be retried.
    if (saved)
        written_ = number;
    return saved;
}

} // namespace studio::settings
