#pragma once

// Runs an outside reference program for a test: started directly with an argument vector, its standard
// output drained while it runs, stopped after a time limit.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace text::test {

struct PeerResult {
    int exit_code = -1;
    std::string out;
};

// Empty when the program could not be started or ran past the limit.
std::optional<PeerResult> run_peer(const std::vector<std::string>& argv, int seconds = 30);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

} // namespace text::test
