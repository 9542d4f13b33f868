/*
 * Keeps the list of sshfs connections and describes how the settings map to JSON. Each record()
 * builds a table that ties a JSON key to a struct member, and nested structs are reached through
 * their own Schema. Codec<Config> hands the top-level table to read_record and write_record, so
 * both directions follow the same list of fields. The key strings are the file format: changing
 * one means existing files no longer match it.
 */
#include <file_manager/config/config.hpp>

#include <core/config/paths.hpp>

#include <algorithm>

namespace file_manager {

// Puts the connection at the front, newest first. Equal entries are erased beforehand, so saving A
// into [B, A] gives [A, B] without a duplicate. Past sshfs_limit the entries at the end, the
// oldest, fall off. The parameter is a copy, so passing an element of the list itself survives the
// erase.
void Config::save_sshfs_connection(SshfsConnection connection) {
    std::erase(sshfs_connections, connection);
    sshfs_connections.insert(sshfs_connections.begin(), std::move(connection));
    if (sshfs_connections.size() > sshfs_limit) {
        sshfs_connections.resize(sshfs_limit);
    }
}

// Returns false and changes nothing when the index is past the end, which also covers an empty
// list.
bool Config::forget_sshfs_connection(std::size_t index) {
    if (index >= sshfs_connections.size()) {
        return false;
    }
    sshfs_connections.erase(sshfs_connections.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::filesystem::path config_file_path() {
    return core::config::config_path(config_folder_name);
}

} // namespace file_manager

namespace core::json {

using file_manager::ColumnWidths;
using file_manager::Config;
using file_manager::FileSettings;
using file_manager::Mega65Settings;
using file_manager::Place;
using file_manager::RunSettings;
using file_manager::SshfsConnection;

// The table is a function-local static: it is built on the first call, and the returned reference
// stays valid for the rest of the program. The other record() functions work the same way.
const Record<Place>& Schema<Place>::record() {
    static const Record<Place> r{"Place", {required("provider", &Place::provider), required("path", &Place::path)}};
    return r;
}

const Record<SshfsConnection>& Schema<SshfsConnection>::record() {
    static const Record<SshfsConnection> r{
        "SshfsConnection",
        {required("remote", &SshfsConnection::remote), required("mount_point", &SshfsConnection::mount_point)}};
    return r;
}

const Record<Mega65Settings>& Schema<Mega65Settings>::record() {
    static const Record<Mega65Settings> r{
        "Mega65Settings",
        {optional("connect_warning_seen", &Mega65Settings::connect_warning_seen).skip_if([](const Mega65Settings& m) {
            // The flag is written only once it is true; while false, the key is left out.
            return !m.connect_warning_seen;
        })}};
    return r;
}

const Record<RunSettings>& Schema<RunSettings>::record() {
    static const Record<RunSettings> r{
        "RunSettings",
        {
            optional("amiga", &RunSettings::amiga, Write::UnlessEmpty),
            optional("floppy_emulator", &RunSettings::floppy_emulator, Write::UnlessEmpty),
            optional("floppy_config", &RunSettings::floppy_config, Write::UnlessEmpty),
            optional("floppy_drive", &RunSettings::floppy_drive, Write::UnlessEmpty),
            optional("hdf_config", &RunSettings::hdf_config, Write::UnlessEmpty),
            optional("hdf_mode", &RunSettings::hdf_mode, Write::UnlessEmpty),
            optional("d81_mode", &RunSettings::d81_mode, Write::UnlessEmpty),
            optional("ultimate_disk_mode", &RunSettings::ultimate_disk_mode, Write::UnlessEmpty),
        }};
    return r;
}

const Record<ColumnWidths>& Schema<ColumnWidths>::record() {
    static const Record<ColumnWidths> r{"ColumnWidths",
                                        {
                                            optional("name", &ColumnWidths::name),
                                            optional("size", &ColumnWidths::size),
                                            optional("modified", &ColumnWidths::modified),
                                            optional("permissions", &ColumnWidths::permissions),
                                            optional("type", &ColumnWidths::type),
                                        }};
    return r;
}

const Record<FileSettings>& Schema<FileSettings>::record() {
    static const Record<FileSettings> r{"FileSettings",
                                        {
                                            optional("show_size", &FileSettings::show_size),
                                            optional("show_modified", &FileSettings::show_modified),
                                            optional("show_permissions", &FileSettings::show_permissions),
                                            optional("show_type", &FileSettings::show_type),
                                            optional("exact_size", &FileSettings::exact_size),
                                            optional("widths", &FileSettings::widths),
                                        }};
    return r;
}

namespace {

// The four place keys sit at the top level of the file, among the other settings.
template <class M> Field<Config> place_field(std::string_view name, M file_manager::Places::*member) {
    return custom<Config>(
        name, false, [member](Reader& r, Config& c) { return Codec<M>::read(r, c.places.*member); },
        [member](Writer& w, const Config& c) { Codec<M>::write(w, c.places.*member); });
}

// A new Config member must be listed here to be loaded or saved at all. The "file" entry is left
// out as a whole while is_default() holds, whereas the others marked UnlessEmpty depend on their
// own value.
const Record<Config>& config_record() {
    static const Record<Config> r{
        "Config",
        {
            place_field("bookmarks", &file_manager::Places::bookmarks),
            place_field("recents", &file_manager::Places::recents),
            place_field("last_left", &file_manager::Places::last_left),
            place_field("last_right", &file_manager::Places::last_right),
            optional("theme", &Config::theme, Write::UnlessEmpty),
            optional("font_size", &Config::font_size, Write::UnlessEmpty),
            optional("show_menu_bar", &Config::show_menu_bar, Write::UnlessEmpty),
            optional("sshfs_connections", &Config::sshfs_connections, Write::UnlessEmpty),
            optional("mega65", &Config::mega65, Write::UnlessEmpty),
            optional("run", &Config::run, Write::UnlessEmpty),
            optional("file", &Config::file).skip_if([](const Config& c) { return c.file.is_default(); }),
        }};
    return r;
}

} // namespace

Status Codec<Config>::read(Reader& r, Config& out) {
    // Peeking first gives an array or a number a type error that names the expected struct, before
    // out is touched.
    if (r.peek_token() != '{') {
        return std::unexpected(r.invalid_type_here("struct Config"));
    }
    return read_record(r, out, config_record());
}

void Codec<Config>::write(Writer& w, const Config& in) {
    write_record(w, in, config_record());
}

} // namespace core::json
