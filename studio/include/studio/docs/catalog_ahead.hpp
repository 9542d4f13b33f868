#pragma once

// The catalog of the project a start opens is built on a worker while the window is still being set up, so
// the first frame does not wait for it.

#include <string>

namespace studio::docs {

// Starts building the catalog for this machine and toolchain; the next catalog_for with the same pair takes
// it. Without a worker thread, catalog_for builds it itself.
void prepare_catalog(std::string machine, std::string toolchain);

} // namespace studio::docs
