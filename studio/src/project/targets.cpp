/*
 * Keeps the manifest's rules and edits its targets, whose names serve as keys. `validate` asks for
 * version 1, at least one target, no repeated name and a default that exists. Adding a target or
 * changing the default is tried on a copy, so a refused change leaves the manifest as it was. Disk
 * image settings that are not stored are derived from the target's machine and name.
 */
#include <studio/project/manifest.hpp>
#include <studio/project/text.hpp>

#include <core/try.hpp>

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

namespace studio::project {

// The pointer leads into `targets`, so it must not be used after the list is changed or replaced.
const Target* ProjectManifest::find_target(std::string_view name) const {
    const auto it = std::ranges::find(targets, name, &Target::name);
    return it == targets.end() ? nullptr : &*it;
}

std::expected<void, ManifestError> validate(const ProjectManifest& manifest) {
    if (manifest.version != 1)
        return std::unexpected(ManifestError::unsupported_version(manifest.version));
    if (manifest.targets.empty())
        return std::unexpected(ManifestError::no_targets());
    // The views borrow the names from the manifest, which stays unchanged for the length of this
    // call.
    std::unordered_set<std::string_view> names;
    for (const Target& target : manifest.targets) {
        if (!names.insert(target.name).second)
            return std::unexpected(ManifestError::duplicate_target(target.name));
    }
    if (!manifest.find_target(manifest.default_target))
        return std::unexpected(ManifestError::unknown_default_target(manifest.default_target));
    return {};
}

namespace {

// Applies a change to a copy, checks it, and only then puts it in place.
template <class Change> std::expected<void, ManifestError> change_checked(ProjectManifest& manifest, Change&& change) {
    ProjectManifest copy = manifest;
    change(copy);
    if (auto valid = validate(copy); !valid)
        return valid;
    manifest = std::move(copy);
    return {};
}

} // namespace

std::expected<void, ManifestError> ProjectManifest::add_target(Target target) {
    // `validate` does not look for blank names, so a new target's name has to be checked here.
    if (trim_space(target.name).empty())
        return std::unexpected(ManifestError::empty_name());
    if (find_target(target.name))
        return std::unexpected(ManifestError::duplicate_target(target.name));
    return change_checked(*this, [&](ProjectManifest& copy) { copy.targets.push_back(std::move(target)); });
}

std::expected<std::string, ManifestError> ProjectManifest::duplicate_target(std::string_view name) {
    const Target* original = find_target(name);
    if (!original)
        return std::unexpected(ManifestError::unknown_target(std::string(name)));
    // Copies of "game" are called "game copy", then "game copy 2", "game copy 3" and so on, until
    // a name is free.
    std::string new_name = fmt::format("{} copy", name);
    for (unsigned n = 2; find_target(new_name); ++n)
        new_name = fmt::format("{} copy {}", name, n);
    // The copy is made before `add_target`, which replaces the target list and would leave
    // `original` dangling.
    Target copy = *original;
    copy.name = new_name;
    TAMLORE_TRY_VOID(add_target(std::move(copy)));
    return new_name;
}

std::expected<std::string, ManifestError> ProjectManifest::add_default_target() {
    const Target* base = find_target(default_target);
    if (!base)
        return std::unexpected(ManifestError::unknown_default_target(default_target));
    std::string new_name;
    // The empty start value forces the first pass, so numbering begins at 2: "c64-acme" leads to
    // "c64-acme 2", or "c64-acme 3" if that is taken.
    for (unsigned n = 2; new_name.empty() || find_target(new_name); ++n)
        new_name = fmt::format("{} {}", base->name, n);
    // Fields are copied one by one, which leaves `distribution` out; `duplicate_target` copies the
    // whole target, stored distribution included.
    Target target;
    target.name = new_name;
    target.machine = base->machine;
    target.language = base->language;
    target.dialect = base->dialect;
    target.toolchain = base->toolchain;
    target.run_target = base->run_target;
    target.entry = base->entry;
    TAMLORE_TRY_VOID(add_target(std::move(target)));
    return new_name;
}

std::expected<void, ManifestError> ProjectManifest::set_default_target(std::string_view name) {
    if (!find_target(name))
        return std::unexpected(ManifestError::unknown_target(std::string(name)));
    return change_checked(*this, [&](ProjectManifest& copy) { copy.default_target = std::string(name); });
}

std::expected<bool, ManifestError> ProjectManifest::set_entry(std::string_view target_name,
                                                              std::filesystem::path entry) {
    if (entry.empty())
        return std::unexpected(ManifestError::empty_name());
    const auto it = std::ranges::find(targets, target_name, &Target::name);
    if (it == targets.end())
        return std::unexpected(ManifestError::unknown_target(std::string(target_name)));
    // Returns false when the entry already names the same path, so the caller can tell that
    // nothing changed.
    if (same_path(it->entry, entry))
        return false;
    // The entry plays no part in the rules `validate` checks, so it is changed in place without a
    // trial copy.
    it->entry = std::move(entry);
    return true;
}

// Stored settings win and are returned unchanged. Otherwise defaults exist for "c64" and "mega65"
// only, and other machines get an empty result.
std::optional<Distribution> Target::distribution_settings() const {
    if (distribution)
        return distribution;
    Distribution defaults;
    if (machine == "c64")
        defaults.format = DistributionFormat::D64;
    else if (machine == "mega65")
        defaults.format = DistributionFormat::D81;
    else
        return std::nullopt;
    // Keeps ASCII letters, digits and spaces, in upper case, and drops other bytes: "my_game-2"
    // becomes "MYGAME2". The limit of 16 counts kept characters, so dropped ones use up no room.
    for (const char c : name) {
        if (defaults.disk_name.size() == 16)
            break;
        const bool ascii_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (c == ' ' || (c >= '0' && c <= '9') || ascii_letter)
            defaults.disk_name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // A name with no usable character, such as "---", would leave the disk unnamed.
    if (defaults.disk_name.empty())
        defaults.disk_name = "TAMLORE";
    defaults.disk_id = "ZK";
    return defaults;
}

} // namespace studio::project
