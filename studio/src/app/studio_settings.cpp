#include <studio/app/update.hpp>

namespace studio::app {

// The studio's settings file joins here once its record exists; until then nothing is written.
void save_studio_config(StudioApp&) {}

} // namespace studio::app
