#pragma once

#include <test_support/temp_folder.hpp>

namespace studio::project::testing {

using TempFolder = test_support::TempFolder;

using test_support::read_file;
using test_support::write_file;

} // namespace studio::project::testing
