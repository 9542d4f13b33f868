/*
 * Fails the build unless window_title is as long as name, one separator and version.
 */
#include <studio/product.hpp>

namespace studio {
static_assert(window_title.size() == product_name.size() + 1 + product_version.size());
} // namespace studio
