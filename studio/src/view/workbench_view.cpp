/*
 * Words the title from project, target and toolchain, or without a project shows the chord for
 * opening one.
 */
#include <studio/view/workbench_view.hpp>

#include <fmt/format.h>

namespace studio::view::workbench {

std::string title_text(const std::optional<TitleParts>& parts) {
    if (!parts) {
        return "No project · " + menus::studio_chord("⇧⌘O");
    }
    return fmt::format("{} · {} → {}", parts->project, parts->target, parts->toolchain);
}

} // namespace studio::view::workbench
