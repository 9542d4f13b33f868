/*
 * Explicitly instantiates the outlined bodies of both message variants here.
 */
#include <editor/app/message.hpp>

#include <core/outlined_variant_body.hpp>

template class core::Outlined<editor::app::MessageVariant>;
template class core::Outlined<editor::app::CompareMessageVariant>;
