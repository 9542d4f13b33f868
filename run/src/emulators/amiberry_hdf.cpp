/*
 * Plans an Amiberry start with a hard disk image attached as an additional DH drive.
 * prepare_config scans the configuration for drive lines, collects the DH units in use and picks
 * the lowest free one; in Boot mode it also rewrites the boot priority of the existing drives.
 * hdf_plan resolves the program, reads the selected configuration and, for Boot, writes the
 * rewritten text to a separate file and starts from that. A drive line with an unexpected
 * structure stops the plan, so nothing is written from a misread configuration.
 */
#include "run/emulators/amiberry_hdf.hpp"
#include <core/try.hpp>

#include "run/emulators/amiga.hpp"
#include "run/io.hpp"
#include "run/program.hpp"
#include "run/text.hpp"

#include <cerrno>
#include <core/atomic_file.hpp>
#include <charconv>
#include <fcntl.h>
#include <fmt/format.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace run::amiberry::hdf {

namespace {

// Shape of one kind of drive line once the text after "=" is split at commas. fields is the exact
// count required, so both indices stay in range once that count has been checked.
struct DriveLayout {
    std::size_t fields;
    std::size_t priority; // zero-based index of the boot priority field
    std::size_t device;   // zero-based index of the device field
};

// Needs at least one digit after the prefix: "uaehf0" matches, while "uaehf" and "uaehf1x" do not.
bool is_uaehf_key(std::string_view key) {
    if (!key.starts_with("uaehf") || key.size() == 5)
        return false;
    for (char c : key.substr(5))
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<DriveLayout> drive_layout(std::string_view key, std::string_view first_field) {
    if (key == "filesystem2")
        return DriveLayout{3, 2, 1};
    if (key == "hardfile2")
        return DriveLayout{9, 6, 1};
    // These lines start with a type field, so the count and both indices are one higher than for
    // the matching plain key: hardfile2 has 9, 6, 1 and "hdf" has 10, 7, 2. Another type gives no
    // layout, and the line is then copied as ordinary text.
    if (is_uaehf_key(key)) {
        if (first_field == "hdf")
            return DriveLayout{10, 7, 2};
        if (first_field == "dir")
            return DriveLayout{4, 3, 2};
    }
    return std::nullopt;
}

// std::from_chars does not accept a leading "+", so it is removed first. The digit check after it
// keeps "+-5" from passing. The whole text must be consumed and fit in 32 bits, so "12a", an empty
// text and 3000000000 all fail.
bool is_i32(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return false;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The DH unit a device name marks as used.
std::optional<std::uint64_t> dh_unit(std::string_view device_name) {
    // Case and surrounding blanks do not matter, so " dh1 " gives 1. "DH" alone or "DHX" gives
    // nothing.
    const auto name = text::ascii_upper(text::trim(device_name));
    if (!name.starts_with("DH"))
        return std::nullopt;
    return parse_unsigned(std::string_view(name).substr(2));
}

// Returns at least one field even for an empty value, which lets prepare_config call front()
// without a check. "a,,b" gives three fields, the middle one empty. The views point into value,
// and prepare_config relies on that to compute offsets.
std::vector<std::string_view> split_fields(std::string_view value) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    for (;;) {
        const auto comma = value.find(',', at);
        fields.push_back(value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return fields;
}

// Comparing canonical paths also catches links and different spellings of one file. canonical
// fails for a path that does not exist, so a target not yet written counts as different unless the
// paths are equal.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a == b)
        return true;
    std::error_code error_a, error_b;
    const auto canonical_a = std::filesystem::canonical(a, error_a);
    const auto canonical_b = std::filesystem::canonical(b, error_b);
    return !error_a && !error_b && canonical_a == canonical_b;
}

// A bare file name has no parent and gives "/", so the working directory is never empty.
std::string folder_of(const std::filesystem::path& image) {
    const auto parent = image.parent_path();
    return parent.empty() ? std::string("/") : parent.string();
}

std::expected<void, PlanError> write_boot_config(const std::filesystem::path& target, const std::string& content) {
    if (auto written = core::write_file_atomically(target, content, core::unique_temp_path_for(target)); !written) {
        const int code = written.error().code;
        // A zero code is replaced by EIO so that the message describes a failure.
        return plan_failure(PlanError::Kind::WriteFailed,
                            fmt::format("{}: {}", text::lossy_path(target),
                                        io::error_text({code != 0 ? code : EIO, std::generic_category()})));
    }
    return {};
}

} // namespace

std::expected<PreparedConfig, PlanError> prepare_config(std::string_view text, std::string_view path, Mode mode) {
    PreparedConfig result;
    std::set<std::uint64_t> used;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto newline = text.find('\n', at);
        // Includes the newline, so copied lines keep their own ending and a last line without one
        // stays that way.
        const auto end = newline == std::string_view::npos ? text.size() : newline + 1;
        const auto line = text.substr(at, end - at);
        at = end;
        auto content = line;
        // The line ending is removed for parsing only; otherwise a "\r" could end up in the last
        // field.
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.remove_suffix(1);

        const auto equals = content.find('=');
        if (equals == std::string_view::npos) {
            result.text.append(line);
            continue;
        }
        const auto key = text::trim(content.substr(0, equals));
        const auto value_start = equals + 1;
        const auto fields = split_fields(content.substr(value_start));
        const auto layout = drive_layout(key, fields.front());
        if (!layout) {
            result.text.append(line);
            continue;
        }
        // Checked before any field is used by index.
        if (fields.size() != layout->fields || !is_i32(text::trim(fields[layout->priority])))
            return plan_failure(PlanError::Kind::Malformed,
                                fmt::format("{}: {} has malformed drive structure; refusing to guess", path, key));
        const auto device = fields[layout->device];
        const auto colon = device.find(':');
        if (colon == std::string_view::npos)
            return plan_failure(PlanError::Kind::Malformed,
                                fmt::format("{}: {} has malformed drive structure", path, key));
        // Units are collected in both modes. A device name that is not DH plus a number reserves
        // nothing.
        if (auto unit = dh_unit(device.substr(0, colon)))
            used.insert(*unit);

        if (mode == Mode::Attach) {
            result.text.append(line);
            continue;
        }
        // Offsets of the priority field inside the line: the fields are consecutive slices of the value.
        const auto field_start = static_cast<std::size_t>(fields[layout->priority].data() - line.data());
        result.text.append(line.substr(0, field_start));
        // Only the priority field changes, and the line ending travels with the tail:
        // "uaehf0=dir,rw,DH0:Work:/w,0" becomes "uaehf0=dir,rw,DH0:Work:/w,-128".
        result.text.append("-128");
        result.text.append(line.substr(field_start + fields[layout->priority].size()));
    }
    // Takes the lowest gap: units 0, 1 and 3 in use give 2, and no DH drives give 0.
    std::uint32_t unit = 0;
    while (used.contains(unit))
        ++unit;
    result.unit = unit;
    return result;
}

std::expected<RunPlan, PlanError> hdf_plan(const context::RunContext& context, const std::filesystem::path& image,
                                           const std::filesystem::path& config, Mode mode,
                                           const std::filesystem::path& boot_folder) {
    auto found = TAMLORE_TRY(program(context));
    auto checked = TAMLORE_TRY(existing_program(context, "amiberry", "Amiberry", found));
    auto content = io::read_text(config);
    if (!content)
        return plan_failure(
            PlanError::Kind::Unreadable,
            fmt::format("the Amiberry config {}: {}", text::lossy_path(config), content.error().message()));
    // Runs before the folder is created or a file is written, so a malformed configuration leaves
    // the disk unchanged.
    auto prepared = TAMLORE_TRY(prepare_config(*content, text::lossy_path(config), mode));

    std::filesystem::path boot_config = config;
    if (mode == Mode::Boot) {
        std::error_code error;
        std::filesystem::create_directories(boot_folder, error);
        if (error)
            return plan_failure(PlanError::Kind::WriteFailed,
                                fmt::format("{}: {}", text::lossy_path(boot_folder), io::error_text(error)));
        const auto target = boot_folder / boot_config_name;
        // Must come before the write, which would otherwise replace the user's configuration if it
        // already is the file of this name in boot_folder.
        if (same_file(target, config))
            return plan_failure(PlanError::Kind::BadSetting,
                                "The derived boot config must not overwrite the selected config");
        TAMLORE_TRY_VOID(write_boot_config(target, prepared.text));
        boot_config = target;
    }
    // Attach starts from the selected configuration, Boot from the derived one. Unit 2 and
    // /disks/a.hdf give "DH2:/disks/a.hdf".
    std::vector<std::string> args{"-f", text::lossy_path(boot_config), "-W",
                                  fmt::format("DH{}:{}", prepared.unit, text::lossy_path(image)), "-G"};
    return RunPlan{RunPlan::Process{ProcessPlan{checked, std::move(args), folder_of(image), {}}}};
}

} // namespace run::amiberry::hdf
