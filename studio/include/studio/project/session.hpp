#pragma once

#include <studio/project/manifest.hpp>

#include <string>

namespace studio::project {

struct Project;

// The open project's choice of active target; `active` always names one of its targets.
struct ProjectSession {
    std::string active;

    // Stops the program when `active` names no target: the studio's own operations never lead there.
    const Target& active_target(const Project& project) const;
    // Takes the name when a target has exactly that name.
    bool set_active_target(const Project& project, std::string_view name);
    // The next target in list order, wrapping round.
    void cycle_target(const Project& project);
};

} // namespace studio::project
