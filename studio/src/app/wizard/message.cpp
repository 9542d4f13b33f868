/*
 * Explicitly instantiates core::Outlined for the wizard's message variant, using its included
 * body.
 */
#include <studio/app/wizard/state.hpp>

#include <core/outlined_variant_body.hpp>

template class core::Outlined<studio::app::wizard_flow::MessageVariant>;
