/*
 * Finds out whether a machine answers at the host the user gave, and whether a drawer exists on an
 * Apollo. check() trims the host and picks the probe by the machine's kind: an Ultimate is asked
 * for its version, an Apollo is pinged. check_drawer() goes further and works over a transfer
 * connection, from the volume down to the directory. Failures come back as result values that keep
 * a missing address, a silent machine and a refusal apart. The probes run in the calling thread,
 * which waits for them.
 */
#include <studio/app/wizard/checks.hpp>

#include <transfer/apollo/apollo.hpp>
#include <transfer/machine_address.hpp>
#include <transfer/ultimate/device.hpp>

#include <core/debug_text.hpp>
#include <core/process.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <unistd.h>

namespace studio::wizard::device_reach {
namespace {

constexpr std::chrono::seconds three{3};

// A missing host and one made only of blanks both become nullopt, so callers have a single case
// for "no address".
std::optional<std::string> trimmed_host(const std::optional<std::string>& host) {
    if (!host)
        return std::nullopt;
    auto trimmed = core::utf8::trim(*host);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

Reach ultimate(const std::string& host, const std::optional<std::string>& password) {
    transfer::Limits limits;
    limits.connect = three;
    limits.read = three;
    limits.write = three;
    transfer::ultimate::Device device(host, limits);
    // A blank password counts as none; any other is passed on untrimmed, because spaces at its
    // ends may belong to it.
    if (password && !core::utf8::trim(*password).empty())
        device = device.with_password(*password);
    auto version = device.version();
    if (version)
        return reach::Answered{fmt::format("Ultimate API {}", version->text())};
    const auto& error = version.error();
    // Only failures of the HTTP exchange itself can mean silence, so every other kind is reported
    // as a rejection.
    if (error.kind != transfer::ultimate::DeviceError::Kind::Http)
        return reach::Rejected{error.message()};
    // A refused connection means something at that address replied, so it gets a hint about the
    // setting instead of NoAnswer.
    if (error.http.kind == transfer::http::HttpError::Kind::Connect && error.http.code == ECONNREFUSED)
        return reach::Rejected{"the machine is on the network, but nothing is listening for Studio — turn on "
                               "\"Web Remote Control Service\" in its network settings"};
    return reach::NoAnswer{error.message()};
}

// Linux's ping takes -w for the overall limit (its -t is the time to live).
Reach apollo(const std::string& host) {
    // ping would take such a host for an option, so it is turned down before any process starts.
    if (host.starts_with('-'))
        return reach::Untested{fmt::format("{} is not a host name", core::debug_quoted(host))};
    std::string program = "/usr/bin/ping";
    if (::access(program.c_str(), X_OK) != 0)
        program = "/bin/ping";
    core::process::Command ping{.program = program, .args = {"-c", "3", "-w", "3", "--", host}};
    // Keeps ping's messages untranslated, whatever the user's locale.
    ping.env["LC_ALL"] = "C";
    // Longer than ping's own limit of three seconds, so it matters only if ping fails to stop by
    // itself.
    ping.timeout = std::chrono::seconds(10);
    auto ran = core::process::run(ping);
    if (!ran)
        return reach::Untested{fmt::format("could not start ping: {}", ran.error().message)};
    if (ran->success())
        return reach::Answered{"a ping reply"};
    return reach::NoAnswer{ping_detail(ran->err)};
}

} // namespace

// Takes the last line that is not blank and drops the program's name from it. "ping: nosuch: Name
// or service not known" gives "nosuch: Name or service not known", and output with no such line
// gives "no reply".
std::string ping_detail(std::string_view err) {
    std::string last;
    std::string_view rest = err;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // The last line may lack a newline; the rest then becomes empty, which ends the loop.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        auto trimmed = core::utf8::trim(line);
        if (!trimmed.empty())
            last = std::string(trimmed);
    }
    if (last.empty())
        return "no reply";
    // ping names itself as it was started: "ping: " or, started by its path, "/usr/bin/ping: ".
    if (const auto colon = last.find(": "); colon != std::string::npos) {
        // Only the text before the first ": " is compared, so a line such as "connect: Network is
        // unreachable" stays whole.
        const std::string_view program = std::string_view(last).substr(0, colon);
        if (program == "ping" || program.ends_with("/ping"))
            return core::utf8::to_lossy(last.substr(colon + 2));
    }
    return core::utf8::to_lossy(last);
}

// The host is checked before the kind, so a blank host gives NoAddress even for a kind that has no
// test.
Reach check(std::string_view kind, const std::optional<std::string>& host, const std::optional<std::string>& password) {
    auto trimmed = trimmed_host(host);
    if (!trimmed)
        return reach::NoAddress{};
    if (kind == "c64-ultimate")
        return ultimate(*trimmed, password);
    if (kind == "apollo") {
        // A host that reads as an option is refused before it is parsed, in its own words; ping knows hosts, not
        // ports.
        if (trimmed->starts_with('-'))
            return apollo(*trimmed);
        auto address = transfer::parse_machine_address(*trimmed);
        if (!address)
            return reach::Untested{address.error()};
        return apollo(address->host);
    }
    return reach::Untested{fmt::format("Studio has no connection test for {}", kind)};
}

DrawerCheck check_drawer(const std::optional<std::string>& host, std::string_view typed) {
    auto trimmed = trimmed_host(host);
    if (!trimmed)
        return drawer::NoAddress{};
    std::string path(core::utf8::trim(typed));
    // The path is examined before connecting, so a drawer without a volume is reported without
    // touching the network.
    auto volume = transfer::apollo::volume_of(path);
    if (!volume)
        return drawer::CheckFailed{
            fmt::format("{} names no volume — a drawer looks like {}", core::debug_quoted(path), default_drawer)};
    transfer::Limits limits;
    limits.connect = three;
    limits.write = three;
    limits.read = std::chrono::seconds(5);
    auto connection = transfer::apollo::Connection::open(*trimmed, limits);
    if (!connection) {
        const auto& e = connection.error();
        using Kind = transfer::apollo::ApolloError::Kind;
        // Tested before the kinds below, since a refused connection may also carry one of them and
        // would then be reported as NoAnswer.
        if (e.code == ECONNREFUSED)
            return drawer::NotListening{};
        if (e.kind == Kind::Connect || e.kind == Kind::Resolve || e.kind == Kind::Io ||
            e.kind == Kind::StoppedAnswering)
            return drawer::NoAnswer{e.message()};
        return drawer::CheckFailed{e.message()};
    }
    auto volumes = connection->volumes();
    if (!volumes)
        return drawer::CheckFailed{volumes.error().message()};
    // Compares volume names ignoring the case of ASCII letters: "Work" matches "WORK", while all
    // other bytes must be equal.
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i]))
                return false;
        }
        return true;
    };
    bool found = false;
    for (const auto& v : *volumes)
        found = found || same(v, *volume);
    // A missing volume is told apart from a missing drawer, and the answer carries the volumes
    // that were found.
    if (!found)
        return drawer::NoVolume{*volume, *volumes};
    // Trailing slashes are dropped before listing: "Work:Games//" becomes "Work:Games".
    while (path.ends_with('/'))
        path.pop_back();
    auto listed = connection->list_dir(path);
    if (listed)
        return drawer::Present{};
    // Only NotFound shows that the drawer is absent; after any other error its existence is
    // unknown, so the check counts as failed.
    if (listed.error().kind == transfer::apollo::ApolloError::Kind::NotFound)
        return drawer::NoDrawer{};
    return drawer::CheckFailed{listed.error().message()};
}

} // namespace studio::wizard::device_reach
