/*
 * Gives the nested kind type its special members out of line, all defaulted, with moves declared
 * not to throw.
 */
#include "gui/task.hpp"

namespace gui {

TaskAction::Kind::Kind() = default;
TaskAction::Kind::Kind(const Kind& other) = default;
TaskAction::Kind::Kind(Kind&& other) noexcept = default;
TaskAction::Kind& TaskAction::Kind::operator=(const Kind& other) = default;
TaskAction::Kind& TaskAction::Kind::operator=(Kind&& other) noexcept = default;
TaskAction::Kind::~Kind() = default;

} // namespace gui
