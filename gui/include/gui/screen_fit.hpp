#pragma once

#include <QSize>

namespace gui {

// A window's size that fits the screen's available area (without panels and docks), both in the same
// device-independent pixels; an unknown (empty) area leaves the size as asked.
QSize fit_to_screen(QSize wanted, QSize available);

} // namespace gui
