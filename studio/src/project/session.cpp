/*
 * Remembers the active target by name and looks it up in the manifest when asked, so no pointer
 * into the target list is held between calls. `active_target` treats an unknown name as fatal:
 * whoever removes or renames the active target must choose another before calling it.
 */
#include <studio/project/project.hpp>
#include <studio/project/session.hpp>

#include <core/fatal.hpp>

#include <algorithm>

namespace studio::project {

const Target& ProjectSession::active_target(const Project& project) const {
    const Target* target = project.manifest.find_target(active);
    if (!target)
        core::fatal("active target validated against the manifest");
    return *target;
}

bool ProjectSession::set_active_target(const Project& project, std::string_view name) {
    if (!project.manifest.find_target(name))
        return false;
    active = std::string(name);
    return true;
}

void ProjectSession::cycle_target(const Project& project) {
    const std::vector<Target>& targets = project.manifest.targets;
    if (targets.empty())
        return;
    const auto it = std::ranges::find(targets, active, &Target::name);
    // An unknown active name counts as position 0, so cycling goes to the second target. From the
    // last of three, (2 + 1) % 3 leads back to the first.
    const std::size_t position = it == targets.end() ? 0 : static_cast<std::size_t>(it - targets.begin());
    active = targets[(position + 1) % targets.size()].name;
}

} // namespace studio::project
