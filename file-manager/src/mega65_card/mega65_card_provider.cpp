/*
 * Presents the SD card of a MEGA65, or an image of one, as a file manager provider by turning file
 * requests into calls on a transfer::mega65ftp::Card. connect() hands out a provider only after
 * the card's root could be listed. Paths come back from callers inside ids and pass
 * checked_location() or checked_entry() before the card is asked. New files go to the card under a
 * staging name and are then renamed, so the wanted name is not used until the transfer has
 * succeeded. Downloads are fetched whole into a private folder and read from there.
 */
#include <file_manager/mega65_card/mega65_card_provider.hpp>
#include <core/try.hpp>
#include <file_manager/sources/listed_name.hpp>

#include "sources/local_io.hpp"
#include "sources/staged_upload.hpp"
#include "sources/ascii.hpp"
#include "sources/listing_order.hpp"

#include <core/debug_text.hpp>
#include <core/temp_folder.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_manager {
namespace {

namespace m65 = transfer::mega65ftp;
using Kind = m65::FtpError::Kind;

// Returns what follows the last slash, so "/GAMES/A.PRG" gives "A.PRG". The root "/" gives an
// empty name, which location() relies on to show the card's label instead.
std::string card_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts the path before its last slash, so "/GAMES/A.PRG" gives "/GAMES". A slash at position 0 is
// a case of its own, since the cut would leave an empty string for "/A.PRG" instead of "/".
std::string card_directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash));
}

// Adds a slash only when the directory does not end in one, so "/" and "A.PRG" give "/A.PRG" and
// not "//A.PRG".
std::string card_join(std::string_view directory, std::string_view name) {
    return directory.ends_with('/') ? std::string(directory) + std::string(name)
                                    : std::string(directory) + "/" + std::string(name);
}

// A path with no slash counts as the root too, so callers that refuse the root never go on to
// split a path without a directory part.
bool card_is_root(std::string_view path) {
    return path == "/" || path.find('/') == std::string_view::npos;
}

// A private folder (0700) for the tool's local files: other users cannot plant or read them.
using CardFolder = core::temp::Folder;

std::expected<CardFolder, int> card_folder() {
    return CardFolder::make("tamlore-mega65-");
}

// `code` is an errno value; the generic category turns it into text.
std::unexpected<ProviderError> card_os_failure(std::string_view what, int code) {
    return fail(ProviderErrorKind::Other, fmt::format("{}: {}", what, std::generic_category().message(code)));
}

// A new empty file `name` in a private folder of its own, open for writing: what the tool sends.
struct CardStaging {
    // Declared before `file`, so on destruction the descriptor is closed first and the folder that
    // holds the file goes after it.
    CardFolder folder;
    core::UniqueFd file;
};

Result<CardStaging> card_staging(std::string_view name, std::string_view what) {
    auto folder = card_folder();
    if (!folder) {
        return card_os_failure(what, folder.error());
    }
    // O_EXCL fails if the name exists, so the file is certain to be new and empty. O_CLOEXEC keeps
    // the descriptor from being inherited by programs this process starts.
    core::UniqueFd file(::open(folder->file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file) {
        return card_os_failure(what, errno);
    }
    return CardStaging{std::move(*folder), std::move(file)};
}

// Reads the local copy that open_read() has fetched beforehand, and carries the folder along so
// that it lives as long as the reader.
class Mega65Download final : public ByteReader {
  public:
    Mega65Download(CardFolder folder, std::unique_ptr<ByteReader> reader)
        : folder_(std::move(folder)), reader_(std::move(reader)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override { return reader_->read(buffer); }

  private:
    // Must stay above reader_: members are destroyed in reverse order, so the reader on the copy
    // goes before the folder that holds it.
    CardFolder folder_;
    std::unique_ptr<ByteReader> reader_;
};

// The base class holds the descriptor of the local file; the card is first touched in finish(),
// which puts the file under a staging name and renames it. abandon() then uses staged_ and
// verdict_lost_, both set by finish(), to tell whether a partial file remains on the card. Card,
// label and folder are held by value, so an upload does not refer back to the provider.
class Mega65Upload final : public StagedUpload {
  public:
    Mega65Upload(m65::Card card, std::string label, std::string directory, std::string name, LocationId location,
                 CardFolder folder, core::UniqueFd staging)
        : StagedUpload(std::move(staging)), card_(std::move(card)), label_(std::move(label)),
          directory_(std::move(directory)), name_(std::move(name)), location_(std::move(location)),
          folder_(std::move(folder)) {}

    Status finish() override {
        // Gives up the local descriptor first, since put() below reads the finished file by its
        // path. A failure here ends finish() before the card is touched.
        TAMLORE_TRY(take_staging()).reset();
        const std::string staging = mega65_card::staging_name();
        auto listed = card_.list(directory_);
        if (!listed) {
            return std::unexpected(mega65_card::card_refusal(listed.error(), label_));
        }
        // An entry that already has the staging name belongs to someone else. Without this check
        // put() would be aimed at it, and the cleanup after a failure would delete it. Returning
        // here also leaves staged_ empty, so abandon() does not claim that entry.
        for (const auto& item : *listed) {
            if (ascii_iequal(item.name, staging)) {
                return fail(ProviderErrorKind::Conflict, fmt::format("Staging name '{}' is already taken.", staging));
            }
        }
        // Set before put(), so that abandon() also looks for what a put that failed midway has
        // left behind.
        staged_ = staging;
        // The local name "upload" must match the one create_file_exclusive() passes to
        // card_staging().
        auto put = card_.put(directory_, folder_.file("upload").string(), staging);
        m65::Result<void> outcome = put;
        if (put) {
            auto renamed = card_.rename(directory_, staging, name_);
            if (!renamed) {
                // After these three kinds it stays open whether the rename took effect on the
                // card. Other kinds are taken as a definite refusal, so the flag stays false for
                // them.
                const Kind kind = renamed.error().kind;
                verdict_lost_ = kind == Kind::NoVerdict || kind == Kind::Listing || kind == Kind::Tool;
            }
            outcome = renamed;
        }
        // Past this test the staged copy is removed as far as possible. The result of that delete
        // is ignored, so that the caller gets the error that stopped the upload; abandon() looks
        // at what is really left.
        if (outcome) {
            return {};
        }
        (void)card_.delete_entry(directory_, staging, false);
        return std::unexpected(mega65_card::card_refusal(outcome.error(), label_));
    }

    // Tells which entry, if any, a given-up upload has left on the card. An empty optional means
    // nothing was left, while an error means it cannot be known. If finish() never got as far as
    // put(), staged_ is empty and the card is not asked.
    Result<std::optional<EntryId>> abandon() override {
        drop_staging();
        if (!staged_) {
            return std::optional<EntryId>();
        }
        auto listed = card_.list(directory_);
        if (!listed) {
            return std::unexpected(mega65_card::card_refusal(listed.error(), label_));
        }
        for (const auto& item : *listed) {
            if (ascii_iequal(item.name, *staged_)) {
                // The id takes the listed name and not staged_, because the match ignores case and
                // the listing may spell it differently.
                return std::optional(EntryId{location_, card_join(directory_, item.name)});
            }
        }
        // With the staging name gone, either the rename worked after all or the cleanup removed
        // the staged copy. A file called name_ may then be this upload's or another one, so no
        // entry is named as the partial.
        if (verdict_lost_) {
            return fail(ProviderErrorKind::Unavailable,
                        fmt::format("The publish verdict for '{}' was lost and the staging name is absent; a real-name "
                                    "target cannot safely be identified as this transfer's partial.",
                                    name_));
        }
        return std::optional<EntryId>();
    }

  private:
    m65::Card card_;
    std::string label_;
    std::string directory_;
    std::string name_;
    LocationId location_;
    CardFolder folder_;
    std::optional<std::string> staged_;
    bool verdict_lost_ = false;
};

// UTF-8 is tested first, so the message that quotes the name gets valid text. Empty names, ".",
// ".." and names with a slash are refused because they would not mean a new entry directly in the
// given directory: "A/B" would reach into "A". Other characters are left for the card to accept or
// refuse.
Result<std::string> card_checked_name(std::string_view name) {
    if (!core::utf8::is_valid(name)) {
        return fail(ProviderErrorKind::InvalidInput, "That name is not text the SD card can hold.");
    }
    if (name.empty() || name == "." || name == "..") {
        return fail(ProviderErrorKind::InvalidInput, "Enter a file name.");
    }
    if (name.find('/') != std::string_view::npos) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("'{}' is a path, not a name.", name));
    }
    return std::string(name);
}

// The ranges are checked before the conversion because mktime() does not reject such fields but
// carries them over: month 13 would become January of the next year. A missing or out-of-range
// time gives no timestamp.
std::optional<Timestamp> card_local_time(const std::optional<m65::Modified>& when) {
    if (!when || when->month < 1 || when->month > 12 || when->day < 1 || when->day > 31 || when->hour > 23 ||
        when->minute > 59 || when->second > 59) {
        return std::nullopt;
    }
    std::tm calendar{};
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 is stored as tm_year 124,
    // tm_mon 2 and tm_mday 5.
    calendar.tm_year = when->year - 1900;
    calendar.tm_mon = static_cast<int>(when->month) - 1;
    calendar.tm_mday = static_cast<int>(when->day);
    calendar.tm_hour = static_cast<int>(when->hour);
    calendar.tm_min = static_cast<int>(when->minute);
    calendar.tm_sec = static_cast<int>(when->second);
    // The fields are read as this computer's local time, and -1 lets mktime() work out whether
    // daylight saving applied.
    calendar.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&calendar);
    // mktime() reports failure as -1; this test also drops times before 1970.
    if (seconds < 0) {
        return std::nullopt;
    }
    return Timestamp{static_cast<std::int64_t>(seconds), 0};
}

} // namespace

namespace mega65_card {

// Shared by the whole process. The atomic add gives each call its own number, so two names made at
// the same clock reading still differ.
std::atomic<std::uint64_t> STAGING_SERIAL{0};

// Joins the low 32 bits of the clock and the serial modulo 65536, both in hex without padding.
// Clock bits 0x1a2b3c4d and serial 17 give ".QVL1a2b3c4d11.PRT"; the longest name has 20
// characters.
std::string staging_name() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    return fmt::format(".QVL{:x}{:x}.PRT", static_cast<std::uint32_t>(nanos), STAGING_SERIAL.fetch_add(1) % 65536);
}

// Most kinds map directly to a provider error. Kind::Tool says too little by itself, so its text
// is searched for known phrases below, which ties the result to the tool's exact wording. `about`
// is used only in the message about an unconfirmed delete.
ProviderError refusal(const m65::FtpError& error, std::string_view about) {
    const std::string text = error.message();
    switch (error.kind) {
    case Kind::NoAssets:
    case Kind::CannotSend:
        return {ProviderErrorKind::InvalidInput, text};
    case Kind::AssetNotFound:
    case Kind::NoDirectory:
    case Kind::NotFound:
        return {ProviderErrorKind::NotFound, text};
    case Kind::Start:
    case Kind::NoVerdict:
        return {ProviderErrorKind::Unavailable, text};
    case Kind::AlreadyExists:
        return {ProviderErrorKind::Conflict, text};
    case Kind::Incomplete:
    case Kind::Listing:
        return {ProviderErrorKind::Other, text};
    case Kind::Tool:
        break;
    }
    // Tested before the other phrases, since it concerns a single delete and not the connection.
    // `about` may be a full path, of which only the last part is shown: "/GAMES" becomes 'GAMES'.
    if (text.find("asked for confirmation") != std::string::npos) {
        return {ProviderErrorKind::InvalidInput,
                fmt::format("Deleting '{}' was not confirmed as a recursive delete, so nothing was removed.",
                            card_name_of(about))};
    }
    // Any one of the three phrases is enough for Unavailable. A text with "No response" alone gets
    // that kind but keeps its own wording, because the longer advice below depends on the two
    // "Unable to" phrases.
    const ProviderErrorKind kind = text.find("No response") != std::string::npos ||
                                           text.find("ETHLOAD.M65") != std::string::npos ||
                                           text.find("Unable to initialize") != std::string::npos
                                       ? ProviderErrorKind::Unavailable
                                       : ProviderErrorKind::Other;
    if (text.find("Unable to initialize") != std::string::npos ||
        text.find("Unable to find a mega65") != std::string::npos) {
        return {kind, fmt::format("No MEGA65 answered. Either it is switched off, or a firewall is blocking mega65_ftp "
                                  "from finding devices on your local network \u2014 check that UDP broadcasts on "
                                  "the local network are allowed. ({})",
                                  text)};
    }
    return {kind, text};
}

// Unlike refusal(), this goes by the kind alone, never by the text, and puts the label in front of
// the message. NoAssets, Incomplete, Listing and Tool have no case here and stay Other.
ProviderError card_refusal(const m65::FtpError& error, std::string_view label) {
    ProviderErrorKind kind = ProviderErrorKind::Other;
    switch (error.kind) {
    case Kind::AssetNotFound:
    case Kind::NoDirectory:
    case Kind::NotFound:
        kind = ProviderErrorKind::NotFound;
        break;
    case Kind::CannotSend:
        kind = ProviderErrorKind::InvalidInput;
        break;
    case Kind::Start:
    case Kind::NoVerdict:
        kind = ProviderErrorKind::Unavailable;
        break;
    case Kind::AlreadyExists:
        kind = ProviderErrorKind::Conflict;
        break;
    default:
        break;
    }
    return {kind, fmt::format("{}: {}", label, error.message())};
}

} // namespace mega65_card

// Goes from cheap to costly checks: first the tool's file, then a real listing of the root, which
// doubles as the connection test. If either fails, no provider is made.
Result<std::shared_ptr<Mega65CardProvider>> Mega65CardProvider::connect(const std::filesystem::path& program,
                                                                        m65::Target target) {
    // stat() follows symbolic links, so a link to a regular file is accepted, while a folder or a
    // missing path is not.
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(
            ProviderErrorKind::Unavailable,
            fmt::format("mega65_ftp is not at {} \u2014 set the tool path in Connections.", core::path_text(program)));
    }
    ProviderId id;
    std::string label;
    // Id and label must be taken before `target` is moved into the card below, as `serial` and
    // `address` point into it. The id depends only on the image path or the address, or is one
    // fixed value if there is neither, so connecting to the same target again gives the same id.
    if (const auto* serial = std::get_if<m65::Serial>(&target)) {
        const std::filesystem::path image(serial->device);
        id = ProviderId::make("mega65-image:" + core::path_text(image));
        const std::string file = image.filename().native();
        // A device path that ends in a slash has an empty filename() and gets the general label.
        label = file.empty() ? std::string("SD card image") : core::utf8::to_lossy(file);
    } else if (const auto& address = std::get<m65::Ethernet>(target).address) {
        id = ProviderId::make("mega65:" + *address);
        label = "MEGA65 " + *address;
    } else {
        id = ProviderId::make("mega65:discovered");
        label = "MEGA65 SD card";
    }
    m65::Card card(std::move(target), program.string(), std::chrono::seconds(600));
    if (auto probe = card.list("/"); !probe) {
        return std::unexpected(mega65_card::refusal(probe.error(), "/"));
    }
    return std::shared_ptr<Mega65CardProvider>(
        new Mega65CardProvider(std::move(card), std::move(id), std::move(label)));
}

// Built from the path's text without asking the card, so it does not prove that the path exists.
// For "/" the name is the label and the display path reads like "MEGA65 SD card:/".
Location Mega65CardProvider::location(std::string_view path) const {
    const std::string name = card_name_of(path);
    return Location{
        .id = LocationId{id_, std::string(path)},
        .name = name.empty() ? label_ : name,
        .display_path = label_ + ":" + std::string(path),
        .capabilities = {Capability::Browse, Capability::NewFolder, Capability::NewFile, Capability::Read,
                         Capability::Write, Capability::Rename, Capability::CopyInto, Capability::MoveInto,
                         Capability::DeletePermanently},
        .kind = LocationKind::RetroTarget,
    };
}

// The gate for paths that come back from callers: the id must belong to this provider, and its
// path must be valid UTF-8 and start with '/'. UTF-8 comes before the slash test because that
// test's message quotes the path.
Result<std::string> Mega65CardProvider::checked_location(const LocationId& location_id) const {
    TAMLORE_TRY_VOID(check_provider(id_, location_id));
    if (!core::utf8::is_valid(location_id.opaque)) {
        return fail(ProviderErrorKind::InvalidInput, "Not a card path this provider issued");
    }
    if (location_id.opaque.empty() || location_id.opaque.front() != '/') {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Not an absolute card path: {}", location_id.opaque));
    }
    return location_id.opaque;
}

// Holds the entry's own path to the same rules as a location by wrapping it in a LocationId of
// this provider.
Result<std::string> Mega65CardProvider::checked_entry(const EntryId& entry_id) const {
    TAMLORE_TRY_VOID(check_provider(id_, entry_id));
    return checked_location(LocationId{id_, entry_id.opaque});
}

// Lists the directory and ignores ASCII case, so an existing "GAME.PRG" blocks "game.prg". A
// listing that fails is returned as an error and never taken to mean that the name is free.
Status Mega65CardProvider::require_absent(const std::string& directory, std::string_view name) const {
    auto listed = card_.list(directory);
    if (!listed) {
        return std::unexpected(mega65_card::refusal(listed.error(), directory));
    }
    for (const auto& item : *listed) {
        if (ascii_iequal(item.name, name)) {
            return fail(ProviderErrorKind::Conflict, fmt::format("'{}' already exists on {}.", name, label_));
        }
    }
    return {};
}

// A directory gets no size. The id joins the directory and the listed name, which is the form that
// later calls split again into those two parts.
Entry Mega65CardProvider::entry(const LocationId& location_id, std::string_view directory,
                                const m65::Entry& item) const {
    return Entry{
        .size = item.is_dir ? std::nullopt : std::optional(item.size),
        .id = EntryId{location_id, card_join(directory, item.name)},
        .name = item.name,
        .host_name = item.name,
        .modified = card_local_time(item.modified),
        .kind = item.is_dir ? EntryKind::Directory : EntryKind::File,
    };
}

Result<Location> Mega65CardProvider::describe_location(const LocationId& location_id) const {
    auto path = TAMLORE_TRY(checked_location(location_id));
    return location(path);
}

// Names that plain_listed_name() rejects are left out without an error, so the result may be
// shorter than the card's own listing.
Result<std::vector<Entry>> Mega65CardProvider::list(const LocationId& location_id) const {
    auto path = TAMLORE_TRY(checked_location(location_id));
    auto listed = card_.list(path);
    if (!listed) {
        return std::unexpected(mega65_card::refusal(listed.error(), path));
    }
    std::vector<Entry> entries;
    for (const auto& item : *listed) {
        // The tool's text is taken as the card gave it: a name that is a path never becomes one here.
        if (plain_listed_name(item.name)) {
            entries.push_back(entry(location_id, path, item));
        }
    }
    sort_folders_first_by_lower_name(entries);
    return entries;
}

Result<Location> Mega65CardProvider::child_location(const EntryId& entry_id) const {
    auto path = TAMLORE_TRY(checked_entry(entry_id));
    return location(path);
}

// The root has no parent; that is a success with an empty optional, not an error. "/GAMES" gives
// "/".
Result<std::optional<Location>> Mega65CardProvider::parent_location(const LocationId& location_id) const {
    auto path = TAMLORE_TRY(checked_location(location_id));
    if (path == "/") {
        return std::optional<Location>();
    }
    return std::optional(location(card_directory_of(path)));
}

// Makes no listing before or after: a clash is left for make_directory() to report, and the
// returned entry is built from the checked name, not read back from the card.
Result<Entry> Mega65CardProvider::create_directory(const LocationId& location_id, std::string_view name) const {
    auto directory = TAMLORE_TRY(checked_location(location_id));
    auto valid = TAMLORE_TRY(card_checked_name(name));
    if (auto made = card_.make_directory(directory, valid); !made) {
        return std::unexpected(mega65_card::refusal(made.error(), valid));
    }
    return entry(location_id, directory, m65::Entry{.name = valid, .short_name = valid, .is_dir = true});
}

// Sends an empty local file under a staging name and renames it, the same two steps as an upload
// but finished within this call.
Result<Entry> Mega65CardProvider::create_file(const LocationId& location_id, std::string_view name) const {
    auto directory = TAMLORE_TRY(checked_location(location_id));
    auto valid = TAMLORE_TRY(card_checked_name(name));
    TAMLORE_TRY_VOID(require_absent(directory, valid));
    auto empty = TAMLORE_TRY(card_staging("empty", "Could not stage an empty file"));
    // The file needs no content, so its descriptor is closed at once. `empty` itself must live
    // until put() has read the file from its folder.
    empty.file.reset();
    const std::string staging = mega65_card::staging_name();
    if (auto put = card_.put(directory, empty.folder.file("empty").string(), staging); !put) {
        return std::unexpected(mega65_card::refusal(put.error(), staging));
    }
    // If the rename fails, the staged file is deleted and the result of that ignored, so the
    // caller sees why the rename failed.
    if (auto renamed = card_.rename(directory, staging, valid); !renamed) {
        (void)card_.delete_entry(directory, staging, false);
        return std::unexpected(mega65_card::refusal(renamed.error(), valid));
    }
    return entry(location_id, directory, m65::Entry{.name = valid, .short_name = valid});
}

Result<Entry> Mega65CardProvider::rename(const EntryId& entry_id, std::string_view new_name) const {
    auto path = TAMLORE_TRY(checked_entry(entry_id));
    auto valid = TAMLORE_TRY(card_checked_name(new_name));
    if (card_is_root(path)) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Cannot rename the root of {}", label_));
    }
    return renamed_in_place(entry_id.location, card_directory_of(path), card_name_of(path), valid, "renaming");
}

// Shared by rename() and move_within(). It lists the directory again after the rename, so the
// returned entry carries the size and time the card now reports. `activity` only completes the
// error message.
Result<Entry> Mega65CardProvider::renamed_in_place(const LocationId& location_id, const std::string& directory,
                                                   const std::string& old_name, const std::string& new_name,
                                                   std::string_view activity) const {
    if (auto renamed = card_.rename(directory, old_name, new_name); !renamed) {
        return std::unexpected(mega65_card::refusal(renamed.error(), new_name));
    }
    auto listed = card_.list(directory);
    if (!listed) {
        return std::unexpected(mega65_card::refusal(listed.error(), directory));
    }
    for (const auto& item : *listed) {
        // Compared exactly, unlike the other name checks: when "game.prg" becomes "GAME.PRG", a
        // match that ignores case would accept the old spelling as success.
        if (item.name == new_name) {
            return entry(location_id, directory, item);
        }
    }
    return fail(ProviderErrorKind::Other, fmt::format("'{}' is not on {} after {}.", new_name, label_, activity));
}

Result<Entry> Mega65CardProvider::move_within(const EntryId& entry_id, const LocationId& destination,
                                              std::string_view name) const {
    auto path = TAMLORE_TRY(checked_entry(entry_id));
    auto target = TAMLORE_TRY(checked_location(destination));
    auto valid = TAMLORE_TRY(card_checked_name(name));
    if (card_is_root(path)) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Cannot move the root of {}", label_));
    }
    const std::string directory = card_directory_of(path);
    // Only a move inside one directory can be done as a rename. CrossDevice is returned before
    // anything on the card has changed, so the caller can copy and delete instead.
    if (directory != target) {
        return fail(ProviderErrorKind::CrossDevice,
                    fmt::format("{} can only rename within one directory; this move is a copy and a delete.", label_));
    }
    return renamed_in_place(destination, directory, card_name_of(path), valid, "moving");
}

// A caller that asks for the trash gets Unsupported and nothing is deleted. `recursive` is passed
// on to the card; if the tool asks for confirmation, refusal() turns that into InvalidInput.
Result<DeleteOutcome> Mega65CardProvider::remove(const EntryId& entry_id, bool permanent, bool recursive) const {
    auto path = TAMLORE_TRY(checked_entry(entry_id));
    if (!permanent) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("{} has no trash; deletion there is permanent.", label_));
    }
    if (card_is_root(path)) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Cannot delete the root of {}", label_));
    }
    if (auto removed = card_.delete_entry(card_directory_of(path), card_name_of(path), recursive); !removed) {
        return std::unexpected(mega65_card::refusal(removed.error(), path));
    }
    return DeleteOutcome::DeletedPermanently;
}

// The whole file is fetched before this returns, so the call lasts as long as the transfer, and
// later reads use only the local copy.
Result<std::unique_ptr<ByteReader>> Mega65CardProvider::open_read(const EntryId& entry_id) const {
    auto path = TAMLORE_TRY(checked_entry(entry_id));
    if (card_is_root(path)) {
        return fail(ProviderErrorKind::InvalidInput, fmt::format("Cannot read the root of {} as a file", label_));
    }
    auto folder = card_folder();
    if (!folder) {
        return card_os_failure("Could not stage the copy", folder.error());
    }
    const auto local = folder->file("copy");
    if (auto got = card_.get(card_directory_of(path), card_name_of(path), local.string()); !got) {
        return std::unexpected(mega65_card::refusal(got.error(), path));
    }
    auto reader = TAMLORE_TRY(open_local_reader(local));
    // The folder moves into the reader; left here, it would end with this function while its copy
    // is still to be read.
    return std::make_unique<Mega65Download>(std::move(*folder), std::move(reader));
}

// Checks the name and prepares the local file, but writes nothing to the card; that waits for
// finish(). The returned id already names the final path, not the staging name.
Result<ExclusiveFile> Mega65CardProvider::create_file_exclusive(const LocationId& location_id,
                                                                std::string_view name) const {
    auto directory = TAMLORE_TRY(checked_location(location_id));
    auto valid = TAMLORE_TRY(card_checked_name(name));
    TAMLORE_TRY_VOID(require_absent(directory, valid));
    auto staging = TAMLORE_TRY(card_staging("upload", "Could not stage the upload"));
    EntryId new_id{location_id, card_join(directory, valid)};
    auto upload = std::make_unique<Mega65Upload>(card_, label_, directory, valid, location_id,
                                                 std::move(staging.folder), std::move(staging.file));
    return ExclusiveFile{std::move(new_id), std::move(upload)};
}

} // namespace file_manager
