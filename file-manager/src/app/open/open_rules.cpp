#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/classify.hpp>
#include <file_manager/sources/local_provider.hpp>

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

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead one.
std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool continuation_fits(std::uint8_t lead, std::size_t position, std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) {
        return false;
    }
    if (position != 1) {
        return true;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0) {
        return byte >= 0xA0;
    }
    if (lead == 0xED) {
        return byte <= 0x9F;
    }
    if (lead == 0xF0) {
        return byte >= 0x90;
    }
    if (lead == 0xF4) {
        return byte <= 0x8F;
    }
    return true;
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
    std::size_t i = 0;
    while (i < head.size()) {
        const std::uint8_t lead = head[i];
        const std::size_t length = sequence_length(lead);
        if (length == 0) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= head.size()) {
                return true; // a character cut off by the end of the head
            }
            if (!continuation_fits(lead, k, head[i + k])) {
                return false;
            }
        }
        i += length;
    }
    return true;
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
