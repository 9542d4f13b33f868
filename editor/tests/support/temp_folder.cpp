/*
 * Makes a uniquely named folder for a test, writes files into it and removes the whole tree at the
 * end.
 */
#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace editor::testing {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tamlore-editor-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Canonical, so that answers naming resolved paths compare equal.
    path_ = std::filesystem::canonical(buffer.data()).string();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away the folder's permissions, which would stop the removal. Errors go
    // to `ignored`, so the destructor doesn't throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& content) const {
    const std::string file = *this / name;
    // Lets `name` contain subfolders, such as "a/b.txt".
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

} // namespace editor::testing
