/*
 * Answers two needs from the desktop session: the user's locale, taken from environment variables,
 * and showing a path through xdg-open. The locale is worked out once and kept, while each reveal
 * starts a child process that a detached thread waits for.
 */
#include <core/platform/services.hpp>
#include <core/process.hpp>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace core::platform {
namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

// The first variable that is set and not empty decides alone: LC_ALL set to "C" gives no locale,
// even when LANG names one.
std::optional<std::string> locale_identifier_from(const char* lc_all, const char* lc_messages, const char* lang) {
    const char* chosen = nullptr;
    for (const char* value : {lc_all, lc_messages, lang}) {
        if (value != nullptr && *value != '\0') {
            chosen = value;
            break;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    std::string_view text(chosen);
    // Modifier and encoding are cut off in turn: "de_DE.UTF-8@euro" becomes "de_DE.UTF-8", then
    // "de_DE". Without the character, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('@'));
    text = text.substr(0, text.find('.'));
    text = trim(text);
    if (text.empty() || text == "C" || text == "POSIX") {
        return std::nullopt;
    }
    return std::string(text);
}

std::optional<std::string> os_locale_identifier() {
    // Read on the first call only, so later changes to the environment have no effect.
    static const std::optional<std::string> identifier =
        locale_identifier_from(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return identifier;
}

bool reveal_in_file_manager(const std::filesystem::path& path) {
    // An absolute path can never be taken for an option of the opener.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return false;
    }
    auto child = process::Child::start({.program = "xdg-open", .args = {absolute.string()}},
                                       {process::Stdio::Inherit, process::Stdio::Inherit, process::Stdio::Inherit});
    if (!child) {
        return false;
    }
    // Reaped in the background so that it does not linger as a zombie.
    std::thread([c = std::move(*child)]() mutable { c.wait(); }).detach();
    // Means only that the opener started; its exit status is not looked at.
    return true;
}

void release_menu_quit_shortcut() {}

} // namespace core::platform
