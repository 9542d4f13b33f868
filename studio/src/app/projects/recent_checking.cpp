/*
 * Finds out in a background job which recent folders hold a project file. follow starts a job when
 * the recent list differs from the one last asked about, checked stores the answer, and openable
 * filters the live list by it.
 */
#include <studio/app/projects/recent_checking.hpp>

#include <studio/app/studio_app.hpp>
#include <studio/recent/recent_projects.hpp>

#include <algorithm>

namespace studio::app::recent_checking {

Task follow(StudioApp& app) {
    auto& state = app.recent_checks;
    if (state.asked == app.recent_projects)
        return Task::none();
    // Noted before the job starts, so that a further call with the same list starts no second one.
    state.asked = app.recent_projects;
    return gui::blocking(
        [asked = app.recent_projects] {
            msg::RecentChecked answer{asked, {}};
            for (const auto& folder : asked)
                if (recent::holds_project_file(folder))
                    answer.holding.push_back(folder);
            return answer;
        },
        [](msg::RecentChecked answer) { return Message(std::move(answer)); });
}

void check_again(StudioApp& app) {
    // With no list noted, the next follow asks even if the list is unchanged, and an answer still
    // under way is dropped.
    app.recent_checks.asked.reset();
}

void checked(StudioApp& app, msg::RecentChecked answer) {
    // An answer about a list asked before the last one is out of date.
    if (app.recent_checks.asked != answer.asked)
        return;
    app.recent_checks.holding = std::move(answer.holding);
}

std::vector<std::filesystem::path> openable(const StudioApp& app) {
    const auto& holding = app.recent_checks.holding;
    std::vector<std::filesystem::path> out;
    // Walking the live list keeps its order and leaves out folders removed since the answer.
    for (const auto& folder : app.recent_projects) {
        if (app.project && folder == app.project->root)
            continue;
        if (std::ranges::find(holding, folder) != holding.end())
            out.push_back(folder);
    }
    return out;
}

} // namespace studio::app::recent_checking
