#pragma once

// The Search tab in the studio: its messages, go to definition for the editor, its share of the tick and
// its body in the dock.

#include <studio/app/search_in_files/panel.hpp>
#include <studio/app/update.hpp>

namespace studio::app::search_in_files {

Task update(StudioApp& app, PanelMessage message);
// Searches for the query, or clears the panel when the query is empty.
void start(StudioApp& app);
void launch(StudioApp& app, const build::BuildContext& context, SearchKind kind, std::string label, std::string pattern,
            SearchOptions options);
// The editor asked where `name` is declared.
Task go_to_definition(StudioApp& app, const std::string& name);
// The tick's share: takes a finished search.
Task poll(StudioApp& app);
// Keyboard focus to the search field with its text selected.
Task focus_field();

gui::Element<Message> view(const StudioApp& app);

} // namespace studio::app::search_in_files
