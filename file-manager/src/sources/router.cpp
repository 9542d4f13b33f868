/*
 * Sends each file operation to the provider named in the entry's or location's id. The local
 * provider is kept in its own member, while the others sit in a map guarded by a shared lock. Most
 * operations go through serving, which turns an unknown id into an Unavailable error, and then
 * call the same method on the provider found. Lookups hand out shared pointers, so a provider
 * removed during a call lives until that call is done.
 */
#include <file_manager/sources/router.hpp>
#include <core/try.hpp>

#include <file_manager/amiga_image/amiga_image_provider.hpp>
#include <file_manager/disk_image/disk_image_provider.hpp>

#include <fmt/format.h>

#include <mutex>

namespace file_manager {

std::string shown_source(const ProviderId& id) {
    const std::string& text = id.text();
    // Has to come before the prefix loop, which would otherwise cut this id down to "discovered".
    if (text == "mega65:discovered")
        return "MEGA65";
    for (const std::string_view machine : {"ultimate:", "apollo:", "mega65:"})
        if (text.starts_with(machine) && text.size() > machine.size())
            return text.substr(machine.size());
    return text;
}

ProviderRouter::ProviderRouter(std::shared_ptr<LocalProvider> local) : local_(std::move(local)) {
    register_provider(std::make_shared<AmigaImageProvider>());
    register_provider(std::make_shared<DiskImageProvider>());
}

// A provider with the same id is replaced. Callers that already hold the old one keep using it
// until they let go.
void ProviderRouter::register_provider(std::shared_ptr<Provider> provider) {
    // Declared outside the locked block so that the old provider's destructor, which may be slow
    // or call back into the router, does not run under the lock.
    std::shared_ptr<Provider> replaced;
    {
        std::unique_lock guard(lock_);
        // The id is copied before the pointer is moved into the map.
        ProviderId key = provider->id();
        auto& slot = providers_[key];
        replaced = std::exchange(slot, std::move(provider));
    }
    // `replaced` is released outside the lock.
}

// Returns false when the id is not in the map, which is also the answer for the local provider
// held in local_. As in register_provider, the removed pointer outlives the lock.
bool ProviderRouter::unregister(const ProviderId& id) {
    std::shared_ptr<Provider> removed;
    {
        std::unique_lock guard(lock_);
        auto found = providers_.find(id);
        if (found == providers_.end()) {
            return false;
        }
        removed = std::move(found->second);
        providers_.erase(found);
    }
    return true;
}

std::shared_ptr<const Provider> ProviderRouter::provider_for(const ProviderId& id) const {
    // The local id is answered before the map is searched, so a map entry under that id would not
    // be chosen here.
    if (id.text() == local_provider_id) {
        return local_;
    }
    std::shared_lock guard(lock_);
    auto found = providers_.find(id);
    return found == providers_.end() ? nullptr : found->second;
}

bool ProviderRouter::is_registered(const ProviderId& id) const {
    return provider_for(id) != nullptr;
}

// The returned provider is never null, so callers may use it without a test. The message shows the
// short name from shown_source rather than the raw id.
Result<std::shared_ptr<const Provider>> ProviderRouter::serving(const ProviderId& id) const {
    auto provider = provider_for(id);
    if (!provider) {
        return fail(ProviderErrorKind::Unavailable, fmt::format("'{}' is not connected.", shown_source(id)));
    }
    return provider;
}

Result<std::pair<LocationKind, std::string>> ProviderRouter::location_context(const LocationId& location) const {
    // The local provider has a direct method for this; for the others the two values are taken
    // from the full description.
    if (location.provider.text() == local_provider_id) {
        return local_->location_context(location);
    }
    auto provider = TAMLORE_TRY(serving(location.provider));
    auto described = TAMLORE_TRY(provider->describe_location(location));
    return std::pair{described.kind, described.display_path};
}

// Local roots come first, then those of the map in its own order. The first provider to fail makes
// the whole call fail, and the roots gathered so far are dropped.
Result<std::vector<Location>> ProviderRouter::root_locations() const {
    auto roots = local_->root_locations();
    if (!roots) {
        return roots;
    }
    // Held while each provider is asked, so a provider's root_locations must not register or
    // unregister providers: that needs the same lock exclusively and would wait for itself.
    std::shared_lock guard(lock_);
    for (const auto& [key, provider] : providers_) {
        auto more = TAMLORE_TRY(provider->root_locations());
        roots->insert(roots->end(), more.begin(), more.end());
    }
    return roots;
}

// Expands to two statements and declares `provider`, so it can stand only once in a function, as
// its last step. That local variable keeps the provider alive until the call returns.
#define TAMLORE_FORWARD(provider_id, call)                                                                             \
    auto provider = TAMLORE_TRY(serving(provider_id));                                                                 \
    return provider->call

Result<Location> ProviderRouter::describe_location(const LocationId& location) const {
    TAMLORE_FORWARD(location.provider, describe_location(location));
}

Result<std::vector<Entry>> ProviderRouter::list(const LocationId& location) const {
    TAMLORE_FORWARD(location.provider, list(location));
}

Result<Location> ProviderRouter::child_location(const EntryId& entry) const {
    TAMLORE_FORWARD(entry.provider(), child_location(entry));
}

Result<Location> ProviderRouter::open_location(const EntryId& entry) const {
    TAMLORE_FORWARD(entry.provider(), open_location(entry));
}

Result<std::optional<Location>> ProviderRouter::parent_location(const LocationId& location) const {
    TAMLORE_FORWARD(location.provider, parent_location(location));
}

Result<Entry> ProviderRouter::create_directory(const LocationId& location, std::string_view name) const {
    TAMLORE_FORWARD(location.provider, create_directory(location, name));
}

Result<Entry> ProviderRouter::create_file(const LocationId& location, std::string_view name) const {
    TAMLORE_FORWARD(location.provider, create_file(location, name));
}

Result<Entry> ProviderRouter::rename(const EntryId& entry, std::string_view new_name) const {
    TAMLORE_FORWARD(entry.provider(), rename(entry, new_name));
}

Result<DeleteOutcome> ProviderRouter::remove(const EntryId& entry, bool permanent, bool recursive) const {
    TAMLORE_FORWARD(entry.provider(), remove(entry, permanent, recursive));
}

Result<std::unique_ptr<ByteReader>> ProviderRouter::open_read(const EntryId& entry) const {
    TAMLORE_FORWARD(entry.provider(), open_read(entry));
}

Result<ExclusiveFile> ProviderRouter::create_file_exclusive(const LocationId& location, std::string_view name) const {
    TAMLORE_FORWARD(location.provider, create_file_exclusive(location, name));
}

Result<Entry> ProviderRouter::move_within(const EntryId& entry, const LocationId& destination,
                                          std::string_view name) const {
    // Checked before forwarding, so a provider is not handed a destination that belongs to
    // another. CrossDevice as a kind of its own lets a caller tell "copy instead" from a real
    // failure.
    if (entry.provider() != destination.provider) {
        return fail(ProviderErrorKind::CrossDevice,
                    fmt::format("'{}' and '{}' are different providers; the move needs a copy.",
                                entry.provider().text(), destination.provider.text()));
    }
    TAMLORE_FORWARD(entry.provider(), move_within(entry, destination, name));
}

Result<std::optional<std::string>> ProviderRouter::geos_description(const EntryId& entry) const {
    TAMLORE_FORWARD(entry.provider(), geos_description(entry));
}

#undef TAMLORE_FORWARD

// There is no way to report an error here, so an unregistered provider gives the same empty answer
// as an entry without a local path.
std::optional<std::filesystem::path> ProviderRouter::local_path(const EntryId& entry) const {
    auto provider = provider_for(entry.provider());
    return provider ? provider->local_path(entry) : std::nullopt;
}

} // namespace file_manager
