/*
 * Lets the file manager browse and change a memory card through the common Provider interface.
 * connect() hands out the provider or an error; after that, callers pass location and entry ids to
 * its const methods and get new entries, locations or errors back. Those methods share one card
 * handle, id and label, all set at construction.
 */
#pragma once

// A MEGA65's SD card through the external mega65_ftp tool, one tool run per card operation:
// "mega65:" followed by the address, "mega65:discovered", or "mega65-image:" and an SD-card image path.

#include <file_manager/sources/provider.hpp>

#include <transfer/mega65ftp/card.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace file_manager {

namespace mega65_card {
// Only a declaration: exactly one source file must define the counter. Being atomic, it can be
// advanced from several threads without a lock.
extern std::atomic<std::uint64_t> STAGING_SERIAL;
std::string staging_name();
ProviderError refusal(const transfer::mega65ftp::FtpError& error, std::string_view about);
ProviderError card_refusal(const transfer::mega65ftp::FtpError& error, std::string_view label);
} // namespace mega65_card

// Does not override local_path, as LocalProvider does, so the base class's answer stands for these
// entries.
class Mega65CardProvider final : public Provider {
  public:
    // The constructor is private, so outside code gets a provider only from here; std::make_shared
    // cannot reach that constructor either.
    static Result<std::shared_ptr<Mega65CardProvider>> connect(const std::filesystem::path& program,
                                                               transfer::mega65ftp::Target target);

    const std::string& label() const { return label_; }

    ProviderId id() const override { return id_; }
    // One root, "/"; location() has no error to return, so neither has this.
    Result<std::vector<Location>> root_locations() const override { return std::vector<Location>{location("/")}; }
    Result<Location> describe_location(const LocationId& location) const override;
    Result<std::vector<Entry>> list(const LocationId& location) const override;
    Result<Location> child_location(const EntryId& entry) const override;
    // Whatever child_location refuses, opening refuses with the same error.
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

    Location location(std::string_view path) const;

  private:
    Mega65CardProvider(transfer::mega65ftp::Card card, ProviderId id, std::string label)
        : card_(std::move(card)), id_(std::move(id)), label_(std::move(label)) {}
    // Ids of all providers share one type, so the compiler accepts an id made for another provider
    // here.
    Result<std::string> checked_location(const LocationId& location) const;
    Result<std::string> checked_entry(const EntryId& entry) const;
    Status require_absent(const std::string& directory, std::string_view name) const;
    // The directory, old name and new name have the same type: swapped arguments still compile.
    Result<Entry> renamed_in_place(const LocationId& location, const std::string& directory,
                                   const std::string& old_name, const std::string& new_name,
                                   std::string_view activity) const;
    // Two Entry types meet here: the qualified one is the tool's item, the plain one the file
    // manager's.
    Entry entry(const LocationId& location, std::string_view directory, const transfer::mega65ftp::Entry& item) const;

    // Not mutable, so the const methods can call only const members of the card.
    transfer::mega65ftp::Card card_;
    ProviderId id_;
    std::string label_;
};

} // namespace file_manager
