#pragma once

#include <test_support/temp_folder.hpp>

namespace core::testing {

using TempDir = test_support::TempFolder;

} // namespace core::testing
