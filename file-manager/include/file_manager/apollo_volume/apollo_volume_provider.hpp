/*
 * Presents a remote file server's volumes as provider locations and entries, and keeps the network
 * behind an abstract interface so that tests can put another one in its place. A provider is
 * obtained from one of the two static connect functions, then browsed by ids that carry paths. The
 * volume names are the only state that const calls can alter, and they have a lock beside them.
 */
#pragma once

// The volumes of an Apollo Vampire through its ApolloExplorer file server: "apollo:" followed by the host.
// Location ids hold Amiga paths ("" is the volume list, "Work:" a volume's root, "Work:Src/Demo" below it);
// entry ids hold the entry's Latin-1 name.

#include <file_manager/sources/provider.hpp>

#include <transfer/apollo/apollo.hpp>

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace file_manager {

namespace apollo_volume {

// One complete exchange per call, each on its own connection.
class Wire {
  public:
    virtual ~Wire() = default;
    struct Probe {
        std::vector<std::string> volumes;
        transfer::apollo::Version version{};
    };
    // Volumes and version come back together, the two values the provider's constructor needs
    // besides the host and the wire.
    virtual transfer::apollo::Result<Probe> probe() = 0;
    virtual transfer::apollo::Result<std::vector<transfer::apollo::DirEntry>> list_dir(std::string_view path) = 0;
    virtual transfer::apollo::Result<void> make_dir(std::string_view path) = 0;
    virtual transfer::apollo::Result<void> delete_file(std::string_view path) = 0;
    virtual transfer::apollo::Result<void> delete_dir(std::string_view path) = 0;
    // The content leaves through the writer; the result carries only a 64-bit number or the error.
    virtual transfer::apollo::Result<std::uint64_t> get_file_to(std::string_view path,
                                                                const transfer::apollo::ByteWriter& writer) = 0;
    // The size is given apart from the reader, so a caller must know the length before the
    // transfer starts.
    virtual transfer::apollo::Result<std::uint64_t> put_file_from(std::string_view path, std::uint64_t size,
                                                                  const transfer::apollo::ByteReader& reader) = 0;
};

std::shared_ptr<Wire> net_wire(std::string host);
std::string leaf(std::string_view path);
std::string join(std::string_view place, std::string_view name);
std::string latin1_from_str(std::string_view text);
ProviderError refusal(const transfer::apollo::ApolloError& error, std::string_view host);

} // namespace apollo_volume

// shared_from_this() throws std::bad_weak_ptr unless a shared_ptr already owns the object. The
// private constructor keeps callers from making one on the stack, and both factories hand out
// shared_ptr.
class ApolloVolumeProvider final : public Provider, public std::enable_shared_from_this<ApolloVolumeProvider> {
  public:
    static Result<std::shared_ptr<ApolloVolumeProvider>> connect(std::string_view host);
    // For tests: any wire.
    static Result<std::shared_ptr<ApolloVolumeProvider>> connect_with(std::string host,
                                                                      std::shared_ptr<apollo_volume::Wire> wire);

    const std::string& host() const { return host_; }
    const std::string& version() const { return version_; }

    // The host is part of the id, so two devices stay distinct: host "vampire" gives
    // "apollo:vampire". The same device reached under another host spelling gets another id.
    ProviderId id() const override { return ProviderId::make("apollo:" + host_); }
    Result<std::vector<Location>> root_locations() const override { return std::vector<Location>{location("")}; }
    Result<Location> describe_location(const LocationId& location) const override;
    Result<std::vector<Entry>> list(const LocationId& location) const override;
    Result<Location> child_location(const EntryId& entry) const override;
    // Opening and descending are one operation here, so a change to child_location() alters both.
    Result<Location> open_location(const EntryId& entry) const override { return child_location(entry); }
    Result<std::optional<Location>> parent_location(const LocationId& location) const override;
    Result<Entry> create_directory(const LocationId& location, std::string_view name) const override;
    Result<Entry> create_file(const LocationId& location, std::string_view name) const override;
    Result<Entry> rename(const EntryId& entry, std::string_view new_name) const override;
    Result<DeleteOutcome> remove(const EntryId& entry, bool permanent, bool recursive) const override;
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId& entry) const override;
    Result<ExclusiveFile> create_file_exclusive(const LocationId& location, std::string_view name) const override;
    Result<Entry> move_within(const EntryId& entry, const LocationId& destination,
                              std::string_view name) const override;

    // Returns a plain Location and so cannot report a bad path; the checked functions below return
    // a Result for that.
    Location location(std::string_view path) const;
    Result<std::string> checked_location_path(const LocationId& location) const;
    Result<std::string> checked_entry_path(const EntryId& entry) const;
    Result<std::string> cleared(std::string_view path) const;
    // Two layers to test: an error means the lookup failed, while success can still hold an empty
    // optional.
    Result<std::optional<transfer::apollo::DirEntry>> listed_in(std::string_view drawer, std::string_view name) const;

  private:
    // Has no way to report a failure, so the version and volumes must have been fetched before it
    // is called.
    ApolloVolumeProvider(std::string host, std::string version, std::shared_ptr<apollo_volume::Wire> wire,
                         std::vector<std::string> volumes)
        : host_(std::move(host)), version_(std::move(version)), wire_(std::move(wire)), volumes_(std::move(volumes)) {}
    Result<std::vector<transfer::apollo::DirEntry>> list_drawer(std::string_view path) const;
    Entry entry(const LocationId& place, const transfer::apollo::DirEntry& record) const;
    Result<std::string> prepared_child(const LocationId& place, std::string_view name) const;

    std::string host_;
    std::string version_;
    std::shared_ptr<apollo_volume::Wire> wire_;
    // Mutable so that const methods can lock it. Shared locks let several readers in at once;
    // replacing the names takes an exclusive one.
    mutable std::shared_mutex volumes_lock_;
    // Mutable because the provider's interface is const while this list can still change after
    // construction. Don't keep references into it once the lock is released, as a replacement
    // would leave them dangling.
    mutable std::vector<std::string> volumes_;
};

} // namespace file_manager
