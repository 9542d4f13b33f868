#pragma once

// The one provider the file manager talks to: forwards each call to the provider named in the
// identifier it gets. The local provider is always there; the others sit in a locked table.

#include <file_manager/sources/local_provider.hpp>
#include <file_manager/sources/provider.hpp>

#include <map>
#include <memory>
#include <shared_mutex>

namespace file_manager {

// A source as the user named it: a network machine by the address typed for it ("ultimate:192.168.1.64"
// is "192.168.1.64"), a MEGA65 the tool found by itself as "MEGA65", any other source by its id.
std::string shown_source(const ProviderId& id);

class ProviderRouter final : public Provider {
  public:
    // With the disk-image providers "amiga-image" and "cbm-image" in the table.
    explicit ProviderRouter(std::shared_ptr<LocalProvider> local = std::make_shared<LocalProvider>());

    void register_provider(std::shared_ptr<Provider> provider);
    bool unregister(const ProviderId& id);
    std::shared_ptr<const Provider> provider_for(const ProviderId& id) const;
    bool is_registered(const ProviderId& id) const;
    const std::shared_ptr<LocalProvider>& local() const { return local_; }
    Result<std::pair<LocationKind, std::string>> location_context(const LocationId& location) const;

    ProviderId id() const override { return ProviderId::make("router"); }
    Result<std::vector<Location>> root_locations() const override;
    Result<Location> describe_location(const LocationId& location) const override;
    Result<std::vector<Entry>> list(const LocationId& location) const override;
    Result<Location> child_location(const EntryId& entry) const override;
    Result<Location> open_location(const EntryId& entry) const override;
    Result<std::optional<Location>> parent_location(const LocationId& location) const override;
    Result<Entry> create_directory(const LocationId& location, std::string_view name) const override;
    Result<Entry> create_file(const LocationId& location, std::string_view name) const override;
    Result<Entry> rename(const EntryId& entry, std::string_view new_name) const override;
    Result<DeleteOutcome> remove(const EntryId& entry, bool permanent, bool recursive) const override;
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId& entry) const override;
    Result<ExclusiveFile> create_file_exclusive(const LocationId& location, std::string_view name) const override;
    Result<Entry> move_within(const EntryId& entry, const LocationId& destination,
                              std::string_view name) const override;
    std::optional<std::filesystem::path> local_path(const EntryId& entry) const override;
    Result<std::optional<std::string>> geos_description(const EntryId& entry) const override;

  private:
    Result<std::shared_ptr<const Provider>> serving(const ProviderId& id) const;

    std::shared_ptr<LocalProvider> local_;
    mutable std::shared_mutex lock_;
    std::map<ProviderId, std::shared_ptr<Provider>> providers_;
};

} // namespace file_manager
