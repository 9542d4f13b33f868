#include <studio/app/dialogs/internal.hpp>
#include <studio/shortcuts/registry.hpp>

#include <algorithm>

namespace studio::app::dialogs {

bool any_open(const StudioApp& app) {
    const auto& d = app.dialogs;
    return d.confirm || app.report || d.settings || d.about || d.shortcuts || d.recent || d.new_project;
}

std::optional<app::Message> close_message(const StudioApp& app) {
    const auto& d = app.dialogs;
    if (d.confirm)
        return wrap(ConfirmCancelled{});
    if (app.report)
        return app::Message(msg::ReportToggled{});
    if (d.about)
        return wrap(AboutToggled{});
    if (d.recent)
        return wrap(RecentToggled{});
    // A target's name being typed in Settings is given up before the dialog closes.
    if (d.settings)
        return d.settings->rename ? wrap(TargetRenameCancelled{}) : wrap(DismissSettings{});
    if (d.shortcuts)
        return app::Message(msg::ShortcutsToggled{});
    if (d.new_project)
        return wrap(NewProjectClosed{});
    return std::nullopt;
}

namespace {

// Settings pages reachable with the arrows: Project and Target only with a project.
std::optional<Page> step_page(const StudioApp& app, int step) {
    const int last = app.has_project() ? 4 : 2;
    const int next = static_cast<int>(selected_page(app)) + step;
    if (next < 0 || next > last)
        return std::nullopt;
    return static_cast<Page>(next);
}

std::optional<app::Message> step_group(const StudioApp& app, int step) {
    const auto groups = shortcuts::groups();
    if (groups.empty())
        return std::nullopt;
    const auto count = static_cast<int>(groups.size());
    auto found = std::ranges::find(groups, app.dialogs.shortcut_group);
    const int at = found == groups.end() ? 0 : static_cast<int>(found - groups.begin());
    const int next = ((at + step) % count + count) % count;
    return wrap(ShortcutGroupSelected{std::string(groups[static_cast<std::size_t>(next)])});
}

} // namespace

std::optional<app::Message> dialog_key(const StudioApp& app, const gui::keyboard::KeyPressed& press) {
    using gui::NamedKey;
    if (press.key.is_named(NamedKey::Escape))
        return close_message(app);
    const bool up = press.key.is_named(NamedKey::ArrowUp);
    const bool down = press.key.is_named(NamedKey::ArrowDown);
    const auto& d = app.dialogs;
    if (d.confirm) {
        // Return takes the offer of a set-up, as on the file manager's run card; the other questions want a press.
        if (press.key.is_named(NamedKey::Enter) && std::holds_alternative<confirm::SetUpEmulator>(d.confirm->action))
            return wrap(ConfirmAccepted{});
        return std::nullopt;
    }
    if (d.recent) {
        if (up || down)
            return wrap(RecentSelectionMoved{up ? -1 : 1});
        if (press.key.is_named(NamedKey::Enter)) {
            auto list = openable_recent_projects(app);
            if (list.empty())
                return std::nullopt;
            const auto at = std::min(d.recent_selection, list.size() - 1);
            return app::Message(msg::OpenRecentProject{list[at].string()});
        }
        return std::nullopt;
    }
    if (d.settings && (up || down)) {
        if (auto page = step_page(app, up ? -1 : 1))
            return wrap(SettingsPageSelected{*page});
        return app::Message(msg::Noop{});
    }
    // Return anywhere in the New Project form that no field or button took does what Create does.
    if (d.new_project && !app.report && !d.about && !d.settings && !d.shortcuts && press.key.is_named(NamedKey::Enter))
        return wrap(CreateProject{});
    if (d.shortcuts && !d.settings && (up || down))
        return step_group(app, up ? -1 : 1);
    return std::nullopt;
}

} // namespace studio::app::dialogs
