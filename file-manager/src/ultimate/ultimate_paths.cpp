#include <file_manager/ultimate/ultimate_provider.hpp>
#include <core/try.hpp>

#include <core/temp_name.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <chrono>
#include <unistd.h>

namespace file_manager::ultimate {
namespace {

// What an MLST of a missing path is answered with: the Ultimate says 501, most other servers (vsftpd,
// pyftpdlib, ProFTPD) 550.
bool absent(const ftp::Reply& reply) {
    return reply.code == 501 || reply.code == 550;
}

std::string escaped_char(char c) {
    switch (c) {
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        break;
    }
    if (static_cast<unsigned char>(c) < 32) {
        return fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
    }
    return std::string(1, c);
}

std::unexpected<ProviderError> bad_name(std::string_view name, std::string reason) {
    return fail(ProviderErrorKind::InvalidInput, fmt::format("Name '{}' {}", core::utf8::to_lossy(name), reason));
}

// The first parsable fact line of an MLST reply (after its opening line).
std::optional<std::pair<std::string, ftp::Listed>> first_fact_line(const ftp::Reply& reply) {
    for (std::size_t i = 1; i < reply.lines.size(); ++i) {
        std::string_view line = reply.lines[i];
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (auto parsed = ftp::parse_mlsd_line(line)) {
            return parsed;
        }
    }
    return std::nullopt;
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
        if (static_cast<unsigned char>(c) < 32 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) {
            return bad_name(name, fmt::format("contains '{}', which a FAT name cannot", escaped_char(c)));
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
    if (folder.empty() || folder == "/") {
        return "/" + std::string(name);
    }
    return std::string(folder) + "/" + std::string(name);
}

std::string_view name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

Result<std::optional<ftp::Listed>> stat(ftp::Control& control, std::string_view path) {
    auto reply = TAMLORE_TRY(ultimate::provided(control.command("MLST ", path)));
    if (absent(reply)) {
        return std::optional<ftp::Listed>();
    }
    if (reply.code != 250) {
        return std::unexpected(ultimate::provider_error(control.refused(reply, "inspect", path)));
    }
    auto facts = first_fact_line(reply);
    return facts ? std::optional(facts->second) : std::nullopt;
}

Result<std::optional<std::string>> hidden_entry(ftp::Control& control, std::string_view folder) {
    const std::string pattern = join(folder, "*");
    auto reply = TAMLORE_TRY(ultimate::provided(control.command("MLST ", pattern)));
    if (absent(reply)) {
        return std::optional<std::string>();
    }
    if (reply.code != 250) {
        return std::unexpected(ultimate::provider_error(control.refused(reply, "inspect", folder)));
    }
    auto facts = first_fact_line(reply);
    if (!facts) {
        return std::optional<std::string>(std::string());
    }
    const std::string& name = facts->first;
    if (name.size() < 32) {
        return std::optional(core::utf8::to_lossy(name));
    }
    return std::optional(core::utf8::to_lossy(std::string_view(name).substr(0, 32)) + "…");
}

ProviderError provider_error(const ftp::FtpError& error) {
    switch (error.kind) {
    case ftp::FtpError::Kind::Unavailable:
        return ProviderError{ProviderErrorKind::Unavailable, error.message};
    case ftp::FtpError::Kind::PermissionDenied:
        return ProviderError{ProviderErrorKind::PermissionDenied, error.message};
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

std::string staging_name() {
    // Other machines may upload into the same folder: the clock keeps the name apart from theirs.
    return core::temp::sibling_name("", {.lead = ".qvl-fm-", .tag = "", .tail = ".part", .stamped = true});
}

} // namespace file_manager::ultimate
