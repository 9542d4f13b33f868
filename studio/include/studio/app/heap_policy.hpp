#pragma once

namespace studio::app {

// Keeps freed memory of the studio's process for reuse up to a bound (see the definition for why).
// Called once at start, before any thread exists.
void retain_freed_heap();

} // namespace studio::app
