/*
 * Answers where a pinned tool belongs on disk and whether it is already there. A path is built in
 * steps: the pin chooses a root, its folder key and version name a folder below it, and its member
 * names the file inside. The rest are small lookups and text helpers for pins. Nothing here writes
 * to disk.
 */
#include <studio/manifest/hosted.hpp>
#include <studio/manifest/pin.hpp>

#include <core/config/paths.hpp>

#include <fmt/format.h>

#include <system_error>

namespace studio::manifest {

std::string_view archive_name(Archive archive) {
    switch (archive) {
    case Archive::Zip:
        return "zip";
    case Archive::TarGz:
        return "tar.gz";
    case Archive::Dmg:
        return "dmg";
    case Archive::Lha:
        return "lha";
    }
    return "zip";
}

// Goes through archive_name so that the two directions cannot disagree. A new kind must be added
// to this list as well, or its name will not be recognised. The match is exact, so "ZIP" gives
// nothing.
std::optional<Archive> archive_from_name(std::string_view name) {
    for (Archive a : {Archive::Zip, Archive::TarGz, Archive::Dmg, Archive::Lha})
        if (archive_name(a) == name)
            return a;
    return std::nullopt;
}

// The pointer refers into the caller's vector and is good only while that vector lives and is not
// resized. The first match wins, and null means there is none.
const Pin* find_pin(const std::vector<Pin>& pins, std::string_view adapter_id, std::string_view field_key) {
    for (const Pin& pin : pins)
        if (pin.adapter_id == adapter_id && pin.field_key == field_key)
            return &pin;
    return nullptr;
}

namespace {
// Without a known home folder the paths become relative to the current directory.
std::filesystem::path home_or_dot() {
    return core::config::home_dir().value_or(std::filesystem::path("."));
}
} // namespace

std::filesystem::path data_dir() {
    return home_or_dot() / ".local" / "share" / "tamlore-corvana";
}
std::filesystem::path tools_dir() {
    return data_dir() / "tools";
}
std::filesystem::path apps_dir() {
    return home_or_dot() / "Applications";
}

std::filesystem::path root_for(const Pin& pin) {
    return pin.in_applications ? apps_dir() : tools_dir();
}

// A pin with key "acme" and version "0.97" gets the folder "acme-0.97". Since the version is in
// the name, a new version goes beside the old one instead of over it.
std::filesystem::path install_folder(const Pin& pin, const std::filesystem::path& root) {
    return root / fmt::format("{}-{}", pin.folder_key, pin.version);
}

std::filesystem::path install_path(const Pin& pin, const std::filesystem::path& root) {
    return install_folder(pin, root) / pin.member;
}

namespace {
// Only the existence of the member is tested; its contents are not compared with the pin's digest.
std::optional<std::filesystem::path> existing_install(const Pin& pin) {
    std::error_code ec;
    auto path = install_path(pin, root_for(pin));
    if (std::filesystem::exists(path, ec))
        return path;
    return std::nullopt;
}
} // namespace

std::optional<std::filesystem::path> installed_among(const std::vector<Pin>& pins, std::string_view adapter_id,
                                                     std::string_view field_key) {
    const Pin* pin = find_pin(pins, adapter_id, field_key);
    // A tool that is not in the given list ends here, without a look at the built-in pins.
    if (pin == nullptr)
        return std::nullopt;
    if (auto path = existing_install(*pin))
        return path;
    // A tool installed from the built-in pin still counts after a hosted manifest raised its version.
    if (const Pin* builtin = find_pin(builtin_pins(), adapter_id, field_key))
        return existing_install(*builtin);
    return std::nullopt;
}

std::optional<std::filesystem::path> installed(std::string_view adapter_id, std::string_view field_key) {
    return installed_among(hosted::active_pins(), adapter_id, field_key);
}

// Takes what lies between "://" and the next slash, so a port stays in the result. Text without a
// scheme is read from its start, and without a slash the whole rest is returned.
std::string vendor_host(std::string_view url) {
    auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

std::string short_digest(std::string_view digest) {
    // substr stops at the end of the text, so a digest shorter than 12 characters comes back
    // whole.
    return std::string(digest.substr(0, 12));
}

} // namespace studio::manifest

namespace studio::discovery {

// Both keys must match, as one adapter can have several fields: "kickassembler" has separate rows
// for "jar" and "java". A pair without a row gives nothing.
std::optional<std::string> known_good(std::string_view adapter_id, std::string_view field_key) {
    struct Row {
        std::string_view adapter, field, version;
    };
    static constexpr Row rows[] = {
        {"kickassembler", "jar", "5.25"}, {"kickassembler", "java", "21.0.12.1"},
        {"petcat", "program", "3.9"},     {"vice-x64sc", "program", "3.9"},
        {"acme", "program", "0.97"},      {"amiberry", "program", "8.3.0"},
        {"fs-uae", "program", "3.2.35"},  {"vasm", "program", "2.0f"},
        {"vbcc", "program", "0.9h"},
    };
    for (const Row& row : rows)
        if (row.adapter == adapter_id && row.field == field_key)
            return std::string(row.version);
    return std::nullopt;
}

} // namespace studio::discovery
