#pragma once

// The Docs catalog of the target a build context is made for, with the pages found on disk through its set-up.

#include <studio/build/build_context.hpp>
#include <studio/docs/catalog.hpp>

namespace studio::docs {

// The built-in pages for the target's machine and toolchain; an Amiga target also lists the NDK autodocs found
// beside the headers vbcc is set up with. Building the pages takes longer than a frame.
Catalog catalog_for_context(const build::BuildContext& context);

} // namespace studio::docs
