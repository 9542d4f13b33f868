#pragma once

// Whether the byte allocator keeps released large ranges for the next buffer of their size (the
// default), or unmaps them at once, as the read helper has it.

namespace editor::fs_agent::byte_allocator {
void keep_released_ranges(bool keep);
} // namespace editor::fs_agent::byte_allocator
