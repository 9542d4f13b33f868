#pragma once

#include <test_support/temp_folder.hpp>

#include <string>

namespace editor::testing {

// The shared temporary folder, with its paths as text: the editor's wire and documents name files so.
class TempFolder {
  public:
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file below the folder and gives its path.
    std::string write(const std::string& name, const std::string& content) const {
        return folder_.write(name, content).string();
    }

  private:
    test_support::TempFolder folder_;
    std::string path_ = folder_.path().string();
};

} // namespace editor::testing
