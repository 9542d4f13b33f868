/*
 * Holds the rules for names and paths on the device and the translation from FTP results to the
 * program's own errors and kinds. Names are checked as single components, paths as absolute
 * strings, and join, name_of and parent_of take paths apart and put them together as raw bytes.
 * Text is made lossy UTF-8 only where it is shown. stat and hidden_entry ask the device about a
 * path, and staging_name makes names for temporary uploads.
 */
#include <file_manager/ultimate/ultimate_provider.hpp>
#include <core/try.hpp>

#include <core/quoting.hpp>
#include <core/temp_name.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <unistd.h>

namespace file_manager::ultimate {
namespace {

std::unexpected<ProviderError> bad_name(std::string_view name, std::string reason) {
    return fail(ProviderErrorKind::InvalidInput, fmt::format("Name '{}' {}", core::utf8::to_lossy(name), reason));
}

} // namespace

Status validate_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return bad_name(name, "must be one non-empty path component");
    }
    if (name.size() > max_name_bytes) {
        return bad_name(name, fmt::format("is longer than the {} bytes the Ultimate lists", max_name_bytes));
    }
    for (const char c : name) {
        // The cast matters where char is signed: a byte such as 0xE9 would be negative, count as
        // below 32 and be rejected as a control character.
        if (static_cast<unsigned char>(c) < 32 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
            return bad_name(name,
                            fmt::format("contains '{}', which a FAT name cannot",
                                        core::quoting::escaped(std::string_view(&c, 1), core::quoting::line_letters)));
        }
    }
    return {};
}

Result<std::string> checked_absolute(std::string_view path) {
    if (path.empty() || path.front() != '/' ||
        path.find_first_of(std::string_view("\n\r*?\\\0", 6)) != std::string_view::npos) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("Not an Ultimate path: {}", core::utf8::to_lossy(path)));
    }
    return std::string(path);
}

std::string join(std::string_view folder, std::string_view name) {
    // The root already ends in a slash: "/" and "a" give "/a", not "//a", while "/a" and "b" give
    // "/a/b".
    if (folder.empty() || folder == "/") {
        return "/" + std::string(name);
    }
    return std::string(folder) + "/" + std::string(name);
}

std::string_view name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // The root gives an empty name, which callers must expect; a path without a slash is returned
    // whole. The result is a view into the argument and lives no longer than it.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/", as does the root itself.
    if (slash == std::string_view::npos || slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

ProviderError provider_error(const ftp::FtpError& error) {
    switch (error.kind) {
    case ftp::FtpError::Kind::Unavailable:
        return ProviderError{ProviderErrorKind::Unavailable, error.message};
    case ftp::FtpError::Kind::PermissionDenied:
        return ProviderError{ProviderErrorKind::PermissionDenied, error.message};
    case ftp::FtpError::Kind::Stopped:
        return ProviderError{ProviderErrorKind::Interrupted, error.message};
    // These two have no closer match and become Other. Listing them instead of using a default
    // lets the compiler warn about a new kind.
    case ftp::FtpError::Kind::Refused:
    case ftp::FtpError::Kind::Failed:
        break;
    }
    return ProviderError{ProviderErrorKind::Other, error.message};
}

EntryKind entry_kind(ftp::Listed::Kind kind) {
    switch (kind) {
    case ftp::Listed::Kind::File:
        return EntryKind::File;
    case ftp::Listed::Kind::Directory:
        return EntryKind::Directory;
    case ftp::Listed::Kind::Other:
        break;
    }
    return EntryKind::Other;
}

Result<std::optional<ftp::Listed>> stat(ftp::Control& control, std::string_view path) {
    return provided(ftp::mlst(control, path));
}

Result<std::optional<std::string>> hidden_entry(ftp::Control& control, std::string_view folder) {
    auto name = TAMLORE_TRY(provided(ftp::first_hidden_name(control, folder)));
    // No value means that nothing hidden was found; a value that is empty still says there is
    // something, only without a name.
    if (!name || name->empty()) {
        return name;
    }
    if (name->size() < 32) {
        return std::optional(core::utf8::to_lossy(*name));
    }
    // The cut is made in bytes before the conversion, so a character split at byte 32 is handled
    // by to_lossy and cannot leave broken UTF-8 in the message.
    return std::optional(core::utf8::to_lossy(std::string_view(*name).substr(0, 32)) + "…");
}

namespace {
// Counts the staging names of this process alone, from 0, apart from every other temporary name.
std::atomic<std::uint64_t> ultimate_staging_serial{0};
} // namespace

std::string staging_name() {
    // Other machines may upload into the same folder: the clock keeps the name apart from theirs. In hex, the
    // name stays within the device's 63 bytes (55 at most).
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos =
        since_epoch.count() < 0
            ? std::uint64_t{0}
            : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    // The serial keeps two names apart when the clock gives the same value twice. Relaxed order is
    // enough because only the uniqueness of the number matters.
    const auto serial = ultimate_staging_serial.fetch_add(1, std::memory_order_relaxed);
    // The longest name is 8 characters of prefix, 8 hex digits, a dash, 16 digits, a dash, 16
    // digits and 5 of suffix: 55.
    return fmt::format(".qvl-fm-{:x}-{:x}-{:x}.part", static_cast<std::uint32_t>(::getpid()), nanos, serial);
}

} // namespace file_manager::ultimate
