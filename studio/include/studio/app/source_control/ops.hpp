#pragma once

// The Source Control tab in the studio: its messages, its share of the tick, and its body in the dock.

#include <studio/app/message.hpp>
#include <studio/app/source_control/source_control.hpp>
#include <studio/app/studio_app.hpp>

#include <gui/element.hpp>
#include <gui/task.hpp>

namespace studio::app::source_control {

// Points the git service at the open project's folder (none without a project) and reads the status.
void refresh(StudioApp& app);
// The tick's share: follows the open project and takes finished git work.
void tick(StudioApp& app);

gui::Task<Message> git(StudioApp& app, GitAction action);
// The user confirmed throwing away the path's changes.
void discard_confirmed(StudioApp& app, const std::string& path);
void message_changed(StudioApp& app, std::string text);
void file_opened(StudioApp& app, const std::string& path);
void mark_toggled(StudioApp& app, const std::string& path, List list);
void marks_toggled(StudioApp& app, List list);

// The tab's body: toolbar and commit row, then the two lists (built only for the rows in view).
gui::Element<Message> tab_view(const StudioApp& app);

} // namespace studio::app::source_control
