#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <sys/stat.h>

namespace file_manager::app {

namespace {

constexpr std::array<std::string_view, 40> never_edited = {
    "pdf", "png", "jpg", "jpeg", "gif", "webp", "bmp", "ico",  "icns", "mp3",  "wav", "flac", "ogg", "mp4",
    "mov", "avi", "zip", "gz",   "7z",  "rar",  "doc", "docx", "xls",  "xlsx", "ppt", "pptx", "ttf", "otf",
    "prg", "crt", "sid", "d64",  "d71", "g64",  "g71", "d81",  "t64",  "tap",  "adf", "hdf"};

constexpr std::array<std::string_view, 9> runs_when_opened = {"app",  "pkg",     "jar",     "run",     "tool",
                                                              "mpkg", "command", "desktop", "appimage"};

std::string extension_of(const std::filesystem::path& path) {
    return emulators::lower_extension(path.filename().native());
}

template <std::size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

std::optional<std::filesystem::path> entry_local_path(const ProviderRouter& router, const EntryId& entry) {
    const auto provider = router.provider_for(entry.provider());
    if (!provider) {
        return std::nullopt;
    }
    return provider->local_path(entry);
}

namespace context {

OpenerRefusal never_open_by_name(const std::filesystem::path& path) {
    const std::string extension = extension_of(path);
    if (extension == "cor" || extension == "bit") {
        return std::string(firmware_reason);
    }
    if (listed(runs_when_opened, extension)) {
        return std::string(would_run_reason);
    }
    return std::nullopt;
}

OpenerRefusal never_open(const std::filesystem::path& path) {
    if (auto reason = never_open_by_name(path)) {
        return reason;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::string(unreadable_permissions_reason);
    }
    if (S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0) {
        return std::string(would_run_reason);
    }
    return std::nullopt;
}

} // namespace context

namespace opening {

bool editable_text_head(std::span<const std::uint8_t> head) {
    for (const std::uint8_t byte : head) {
        if (byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D) {
            return false;
        }
    }
    // A character cut off by the end of the head is no fault of the file's.
    const auto broken =
        core::utf8::first_break(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    return !broken || broken->cut_off;
}

bool never_edited_extension(const std::filesystem::path& path) {
    return listed(never_edited, extension_of(path));
}

bool text_opens_in_editor(const std::filesystem::path& path, std::span<const std::uint8_t> head,
                          const context::OpenerRefusal& refusal) {
    const auto place = LocalProvider::path_location_kind(path);
    if (!place || *place != LocationKind::Local) {
        return false;
    }
    if (never_edited_extension(path) || refusal) {
        return false;
    }
    if (emulators::classify(path.filename().native(), head)) {
        return false;
    }
    return editable_text_head(head);
}

} // namespace opening

} // namespace file_manager::app
