/*
 * Presents one FTP host's folders and files through the file manager's Provider interface. An
 * instance ties together the host, its label, a shared FTP pool and the record of folders it has
 * made, and its operations, though const, share that state. Code outside the class, such as
 * start_upload, reaches it through the public accessors and path-level methods. The helpers in the
 * nested namespace turn FTP results into provider results and work on names and paths.
 */
#pragma once

// One C64 Ultimate's storage over FTP: "ultimate:" followed by the host. Location ids hold the folder's
// absolute FTP path bytes, entry ids the entry's full path bytes.

#include <file_manager/sources/provider.hpp>
#include <file_manager/ultimate/made_folders.hpp>

#include <transfer/ultimate/ftp.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace file_manager {

namespace ftp = transfer::ultimate::ftp;

// The constructor is private, so an instance comes from connect, which can report a failure
// instead of handing out an unusable object. The result is a shared_ptr, so several holders may
// keep one provider alive.
class UltimateProvider final : public Provider {
  public:
    // `ftp_port` and `http_port` exist for tests; the device listens on 21 and 80.
    static Result<std::shared_ptr<UltimateProvider>> connect(std::string_view host, std::uint16_t ftp_port = 21,
                                                             std::optional<std::uint16_t> http_port = 80,
                                                             ftp::Timeouts timeouts = {});

    const std::string& host() const { return host_; }
    const std::string& label() const { return label_; }
    const std::shared_ptr<ftp::Pool>& pool() const { return pool_; }
    // Gives mutable access from a const method: start_upload receives a const provider and still
    // has to be able to record the names it puts into a folder. MadeFolders carries its own mutex.
    ultimate::MadeFolders& made_folders() const { return made_folders_; }

    // Built from the host alone, so two providers for one host share an id even when their ports
    // differ.
    ProviderId id() const override { return ProviderId::make("ultimate:" + host_); }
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

    Location location(std::string_view path) const;
    Entry entry(const LocationId& folder, std::string_view path, const ftp::Listed& listed) const;
    Result<std::vector<std::pair<std::string, ftp::Listed>>> list_path(std::string_view path) const;
    Result<ftp::Listed> require_listed(ftp::Control& control, std::string_view path) const;
    // Takes the control connection from its caller, as require_listed and rename_path do, so one
    // connection can serve several steps.
    Status delete_path(ftp::Control& control, std::string_view path, EntryKind kind, bool recursive,
                       unsigned depth = 0) const;
    Status rename_path(ftp::Control& control, std::string_view old_path, std::string_view new_path,
                       bool across_folders) const;

  private:
    Result<Entry> renamed_entry(const LocationId& folder, const std::string& old_path, const std::string& target,
                                bool across_folders) const;
    UltimateProvider(std::string host, std::string label, std::shared_ptr<ftp::Pool> pool)
        : host_(std::move(host)), label_(std::move(label)), pool_(std::move(pool)) {}

    std::string host_;
    std::string label_;
    std::shared_ptr<ftp::Pool> pool_;
    // Mutable because the Provider operations are const, yet making, renaming or deleting a folder
    // changes what is known here.
    mutable ultimate::MadeFolders made_folders_;
};

namespace ultimate {

// A limit in bytes, not characters: a UTF-8 name with umlauts reaches it sooner, since each umlaut
// takes two bytes.
inline constexpr std::size_t max_name_bytes = 63;

// The FTP client's failures as the file manager reports them.
ProviderError provider_error(const ftp::FtpError& error);
// Passes a success through by moving the value out and sends a failure through provider_error, so
// callers can return FTP results directly.
template <typename T> Result<T> provided(ftp::Result<T> result) {
    if (!result) {
        return std::unexpected(provider_error(result.error()));
    }
    // The split must happen at compile time: a void result holds no value that could be moved, so
    // the other branch would not compile for it.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}
EntryKind entry_kind(ftp::Listed::Kind kind);

Status validate_name(std::string_view name);
Result<std::string> checked_absolute(std::string_view path);
std::string join(std::string_view folder, std::string_view name);
// Returns a view where parent_of returns an owned string, so use the result only while the text
// passed in is alive.
std::string_view name_of(std::string_view path);
std::string parent_of(std::string_view path);
// MLST of one path: the facts, none when absent (501, or 250 without a parsable line).
Result<std::optional<ftp::Listed>> stat(ftp::Control& control, std::string_view path);
// The outer Result carries a failure, while an empty optional is a successful answer without a
// name; callers have to test both layers.
Result<std::optional<std::string>> hidden_entry(ftp::Control& control, std::string_view folder);

std::string staging_name();

// The upload sink of `create_file_exclusive`.
Result<ExclusiveFile> start_upload(const UltimateProvider& provider, const LocationId& destination,
                                   std::string_view name);

} // namespace ultimate
} // namespace file_manager
