#pragma once

// Where the New Project dialog's parts stand in a window of a given size, from the same view drawn
// headless, for the tests that point into the real window.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/dialogs/dialogs.hpp>

#include <gtest/gtest.h>

#include <QPointF>
#include <QSize>

namespace studio::app::testing {

struct NewProjectPoints {
    QPointF template_list;
    QPointF acme_row;
    QPointF create;
};

// In logical pixels. The ACME row is found by opening the list and pressing down it until the template
// chosen is ACME's.
inline NewProjectPoints new_project_points(const TempFolder& home, QSize window) {
    NewProjectPoints found;
    std::ostringstream errors;
    auto state = construct(options_in(home), errors);
    state->window_width = static_cast<float>(window.width());
    state->window_height = static_cast<float>(window.height());
    state->projects_dir = home / "Documents" / "Tamlore Corvana"; // where HOME puts it in the window
    dialogs::open_new_project(*state);
    gui::Headless<Held, Message> ui(Held{std::move(state)}, headless_application(true), window);
    ui->render();
    auto list = ui->bounds_of(gui::Id(dialogs::new_project_template_id));
    auto create = ui->bounds_of(gui::Id(dialogs::new_project_create_id));
    EXPECT_TRUE(list && create);
    if (!list || !create)
        return found;
    found.template_list = list->center();
    found.create = create->center();

    ui->press_key(gui::Key::named(gui::NamedKey::Tab));
    ui->type_text("space-game");
    EXPECT_EQ(ui.state().app->dialogs.new_project->name, "space-game") << "Tab reaches the name field";

    // The list opens below the field, or above it where the window leaves no room below.
    const auto try_row = [&](double y, double inside) {
        ui->click(found.template_list);
        ui->render();
        ui->click(QPointF(found.template_list.x(), y));
        ui->render();
        if (project::template_at(ui.state().app->dialogs.new_project->template_index).label != "C64 Assembly (ACME)")
            return false;
        found.acme_row = QPointF(found.template_list.x(), y + inside); // inside the row, past its edge
        return true;
    };
    bool hit = false;
    for (double y = list->bottom() + 2; !hit && y < list->bottom() + 200; y += 3)
        hit = try_row(y, 4);
    for (double y = list->top() - 2; !hit && y > list->top() - 200 && y > 0; y -= 3)
        hit = try_row(y, -4);
    EXPECT_FALSE(found.acme_row.isNull()) << "the list has an ACME row beside the field";
    return found;
}

} // namespace studio::app::testing
