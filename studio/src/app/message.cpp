/*
 * Explicitly instantiates core::Outlined for MessageVariant, so that its member code is emitted
 * here.
 */
#include <studio/app/message.hpp>

#include <core/outlined_variant_body.hpp>

template class core::Outlined<studio::app::MessageVariant>;
