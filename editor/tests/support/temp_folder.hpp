#pragma once

#include <string>

namespace editor::testing {

// A fresh folder of its own for one test, removed with everything in it afterwards.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file below the folder and gives its path.
    std::string write(const std::string& name, const std::string& content) const;

  private:
    std::string path_;
};

} // namespace editor::testing
