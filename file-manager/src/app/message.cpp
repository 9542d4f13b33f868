/*
 * Instantiates the bodies of both outlined message variants here.
 */
#include <file_manager/app/message.hpp>

#include <core/outlined_variant_body.hpp>

template class core::Outlined<file_manager::app::MessageVariant>;
template class core::Outlined<file_manager::app::RunMessageVariant>;
