/*
 * Builds the catalog for a build context's target and, for an Amiga target with an autodoc folder,
 * appends the entries read from that folder after the pages of catalog_for.
 */
#include <studio/docs/autodocs.hpp>
#include <studio/docs/catalog_for_context.hpp>

#include <studio/build/vbcc.hpp>

#include <algorithm>
#include <iterator>

namespace studio::docs {

Catalog catalog_for_context(const build::BuildContext& context) {
    const project::Target& target = context.target();
    Catalog catalog = catalog_for(target.machine, target.toolchain);
    if (target.machine == "amiga")
        if (auto folder = build::vbcc::autodocs_dir(context))
            std::ranges::move(autodocs::entries(autodocs::load(*folder)), std::back_inserter(catalog));
    return catalog;
}

} // namespace studio::docs
