/*
 * Turns key presses into moves, openings and edits in the tree of the panel being shown. An open
 * inline field stops handling first, then the delete and pin keys become messages, and what is
 * left moves the selection or opens the selected row. Moves to another row also scroll it into
 * view.
 */
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/sidebar/view_parts.hpp>
#include <studio/services/tree_ops.hpp>

#include <gui/widgets/virtual_list.hpp>

namespace studio::app::sidebar {

namespace {

using gui::NamedKey;

// Keeps the row the keys moved to in view.
Task reveal(std::size_t row) {
    return Task(gui::scroll_to_row(gui::Id(std::string(tree_list_id)), static_cast<gui::RowIndex>(row)));
}

Task tree_key(StudioApp& app, const gui::keyboard::KeyPressed& press) {
    StudioTree* tree = panel_tree(app);
    if (tree == nullptr)
        return Task::none();
    const auto& rows = tree->rows();
    const std::size_t selected = tree->selected();
    if (press.key.is_named(NamedKey::Enter)) {
        auto activation = tree->activate();
        if (!activation)
            return Task::none();
        return perform_activation(app, *activation, OpenMode::Keep);
    }
    if (press.key.is_named(NamedKey::ArrowDown)) {
        if (rows.empty())
            return Task::none();
        // Clamping covers both the end of the list and a selection left past it: with 5 rows, 4
        // stays 4 and a stale 9 becomes 4.
        tree->set_selected(std::min(selected + 1, rows.size() - 1));
        return reveal(tree->selected());
    }
    if (press.key.is_named(NamedKey::ArrowUp)) {
        if (rows.empty())
            return Task::none();
        // The test for 0 keeps the unsigned subtraction from wrapping round. A stale 9 with 5 rows
        // gives min(8, 4), the last row.
        tree->set_selected(selected == 0 ? 0 : std::min(selected - 1, rows.size() - 1));
        return reveal(tree->selected());
    }
    if (press.key.is_named(NamedKey::ArrowLeft)) {
        tree->collapse();
        return reveal(tree->selected());
    }
    if (press.key.is_named(NamedKey::ArrowRight)) {
        // Files, open folders and a selection beyond the rows are left as they are.
        if (selected < rows.size() && rows[selected].folder && !rows[selected].expanded)
            tree->expand_id(rows[selected].id);
    }
    return Task::none();
}

bool is_pin_key(const gui::keyboard::KeyPressed& press) {
    return press.text == "p" || press.text == "P";
}

} // namespace

bool renames_on_f2(const StudioApp& app, const gui::keyboard::KeyPressed& press) {
    // The entry the Rename row acts on: F2 reaches the editor while the Explorer is hidden.
    return press.key.is_named(NamedKey::F2) && services::tree_ops::mutable_entry(app).has_value();
}

Task key(StudioApp& app, const gui::keyboard::KeyPressed& press) {
    // The inline field keeps its own keys.
    if (app.sidebar.edit)
        return Task::none();
    if (press.key.is_named(NamedKey::Backspace) || press.key.is_named(NamedKey::Delete))
        return update(app, msg::ExplorerDelete{});
    // The pin key is matched by its text, so it works with or without Shift, and in other panels
    // it falls through to the tree.
    if (is_pin_key(press) && app.sidebar_panel == SidebarPanel::Explorer)
        return update(app, msg::ExplorerTogglePin{});
    return tree_key(app, press);
}

} // namespace studio::app::sidebar
