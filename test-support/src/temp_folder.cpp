/*
 * Makes a new folder for a test and removes it with its content when the object ends, and reads
 * and writes whole files. Removal ignores errors, so something may stay behind without notice.
 */
#include <test_support/temp_folder.hpp>

#include <core/temp_folder.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace test_support {

namespace fs = std::filesystem;

TempFolder::TempFolder(const fs::path& under) {
    const auto made = core::temp::new_folder("tamlore-test-", under);
    if (!made)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = fs::canonical(*made);
}

TempFolder::~TempFolder() {
    remove_tree(path_);
}

fs::path TempFolder::write(std::string_view name, std::string_view bytes, bool executable) const {
    // The name must be relative: joining an absolute path would drop path_.
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    write_file(file, bytes);
    if (executable)
        ::chmod(file.c_str(), 0755);
    return file;
}

void remove_tree(const fs::path& root) {
    std::error_code ignored;
    // The status is that of a link itself, so a link to a folder is removed and its target stays.
    if (root.empty() || !fs::is_directory(fs::symlink_status(root, ignored)))
        return fs::remove(root, ignored), void();
    // Entries can be listed and removed only in a folder its owner may read, write and search.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator enters a folder on the next increment, so the rights must be added here
        // first. Links are passed over because the change would reach their target.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        if (ignored)
            break;
    }
    fs::remove_all(root, ignored);
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace test_support
