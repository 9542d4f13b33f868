#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh folder of its own under the system's temporary folder or `under` (its real path, links
// resolved), removed with everything in it when dropped, also where a test took away its permissions.
class TempFolder {
  public:
    explicit TempFolder(const std::filesystem::path& under = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Writes a file below the folder, making the folders on its way, and gives its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes, bool executable = false) const;

  private:
    std::filesystem::path path_;
};

// Removes a tree, first giving its owner back the rights a test may have taken from its folders.
void remove_tree(const std::filesystem::path& root);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace test_support
