#include <studio/product.hpp>
#include <studio/report/report.hpp>
#include <studio/releases/version.hpp>

#include <core/process_wait.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>

namespace studio::report {
namespace {

// xdg-open is asked for by path: a program of that name earlier on PATH (a downloaded project's bin
// folder) must not receive the user's report.
constexpr std::string_view system_opener = "/usr/bin/xdg-open";
constexpr auto opener_limit = std::chrono::seconds(30);
constexpr std::size_t stderr_cap = 64 * 1024;

// xdg-open's exit status when no program is set up for the address.
constexpr int no_handler_status = 3;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string exit_description(const core::process::ExitStatus& status) {
    if (status.code)
        return fmt::format("exit status {}", *status.code);
    if (status.signal)
        return fmt::format("signal {}", *status.signal);
    return "an unknown status";
}

} // namespace

std::string draft_url(std::string_view text) {
    std::string body;
    body.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n')
            body += '\r';
        body += text[i];
    }
    const std::string subject = fmt::format("{} {} — problem report", product_name, update::running_version);
    return fmt::format("mailto:{}?subject={}&body={}", feedback_address, encode(subject), encode(body));
}

std::optional<std::string> open_url_with(const std::string& opener, const std::string& url,
                                         std::chrono::milliseconds limit) {
    // Only mail and web addresses are handed on: anything else (a file: address, an option) could make the
    // opener run a program.
    if (!starts_with(url, "mailto:") && !starts_with(url, "https://") && !starts_with(url, "http://"))
        return std::string("only mail and web addresses are opened");
    const std::string program_name = std::filesystem::path(opener).filename().string();
    core::process::Command command{.program = opener, .args = {url}};
    command.env["LC_ALL"] = "C";
    auto child = core::process::Child::start(
        command,
        {.in = core::process::Stdio::Null, .out = core::process::Stdio::Null, .err = core::process::Stdio::Pipe});
    if (!child)
        return fmt::format("{}: {}", program_name, std::strerror(child.error().code ? child.error().code : ENOENT));

    // The mail program the opener starts may keep its standard error open for as long as it runs, so the
    // opener's own exit ends the wait, not the end of that stream.
    auto answer = core::process::wait_reading_errors(*child, limit, stderr_cap);
    if (!answer)
        return fmt::format("{}: {}", program_name, answer.error().message);
    if (!answer->status) {
        child->stop(std::chrono::milliseconds(500));
        return fmt::format("{} did not answer in time", program_name);
    }
    const std::string& err = answer->err;
    const auto& status = answer->status;
    if (status->success())
        return std::nullopt;
    if (status->code == no_handler_status)
        return fmt::format("no program on this computer is set up to open {} addresses",
                           starts_with(url, "mailto:") ? "mail" : "web");
    std::string reason(core::utf8::trim(core::utf8::to_lossy(err)));
    // The opener repeats the address; the report it carries does not belong in a one-line notice.
    for (auto at = reason.find(url); at != std::string::npos; at = reason.find(url, at))
        reason.replace(at, url.size(), "the address");
    if (reason.empty())
        return fmt::format("{} exited with {}", program_name, exit_description(*status));
    return reason;
}

std::optional<std::string> open_url(const std::string& url) {
    return open_url_with(std::string(system_opener), url, opener_limit);
}

} // namespace studio::report
