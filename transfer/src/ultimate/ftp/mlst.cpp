#include <transfer/ultimate/ftp.hpp>

#include <core/try.hpp>

namespace transfer::ultimate::ftp {
namespace {

// What an MLST of a missing path is answered with: the Ultimate says 501, most other servers (vsftpd,
// pyftpdlib, ProFTPD) 550.
bool absent(const Reply& reply) {
    return reply.code == 501 || reply.code == 550;
}

// The first parsable fact line of an MLST reply (after its opening line).
std::optional<std::pair<std::string, Listed>> first_fact_line(const Reply& reply) {
    for (std::size_t i = 1; i < reply.lines.size(); ++i) {
        std::string_view line = reply.lines[i];
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (auto parsed = parse_mlsd_line(line)) {
            return parsed;
        }
    }
    return std::nullopt;
}

} // namespace

Result<std::optional<Listed>> mlst(Control& control, std::string_view path) {
    auto reply = TAMLORE_TRY(control.command("MLST ", path));
    if (absent(reply)) {
        return std::optional<Listed>();
    }
    if (reply.code != 250) {
        return std::unexpected(control.refused(reply, "inspect", path));
    }
    auto facts = first_fact_line(reply);
    return facts ? std::optional(facts->second) : std::nullopt;
}

Result<std::optional<std::string>> first_hidden_name(Control& control, std::string_view folder) {
    const std::string pattern = folder.empty() || folder == "/" ? "/*" : std::string(folder) + "/*";
    auto reply = TAMLORE_TRY(control.command("MLST ", pattern));
    if (absent(reply)) {
        return std::optional<std::string>();
    }
    if (reply.code != 250) {
        return std::unexpected(control.refused(reply, "inspect", folder));
    }
    auto facts = first_fact_line(reply);
    if (!facts) {
        return std::optional<std::string>(std::string());
    }
    return std::optional(std::move(facts->first));
}

} // namespace transfer::ultimate::ftp
