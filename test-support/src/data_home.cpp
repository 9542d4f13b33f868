/*
 * Relies on the test main having set TAMLORE_TEST_DATA_HOME, and throws before it removes or
 * changes anything otherwise.
 */
#include <test_support/data_home.hpp>
#include <test_support/temp_folder.hpp>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

std::filesystem::path trash_data_home() {
    const char* chosen = std::getenv("TAMLORE_TEST_DATA_HOME");
    // An empty value would turn the path below into a relative "Trash" in the working directory.
    if (chosen == nullptr || *chosen == '\0')
        throw std::runtime_error("the test main gave this process no private data folder");
    const std::filesystem::path folder(chosen);
    remove_tree(folder / "Trash");
    ::setenv("XDG_DATA_HOME", chosen, 1);
    return folder;
}

} // namespace test_support
