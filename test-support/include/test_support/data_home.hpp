#pragma once

#include <filesystem>

namespace test_support {

// The data folder every use of the Trash in this test process goes to (GLib reads XDG_DATA_HOME only once,
// so the test main gives the process one private folder before any test runs). Its Trash is emptied here,
// and XDG_DATA_HOME names the folder again for the programs a test starts (trash-list).
std::filesystem::path trash_data_home();

} // namespace test_support
