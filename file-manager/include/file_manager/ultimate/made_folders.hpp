#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace file_manager::ultimate {

// The folders the file manager made on one device, each with the names it has put there since. Nothing else
// is expected to write into a folder a transfer has just made, so a name not put there is known to be absent and
// an upload of it needs no probe of its name or of its staging name. The check just before an upload is
// published still looks at the final name, so a file another client put there meanwhile is refused, never
// replaced. A rename, move or delete through the provider forgets every folder.
class MadeFolders {
  public:
    // A folder just made, empty.
    void made(std::string_view folder);
    // Whether `name` is known to be absent from `folder`; from now on it counts as present there.
    bool claim_unseen(std::string_view folder, std::string_view name);
    void forget_all();

  private:
    std::mutex lock_;
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> folders_;
};

} // namespace file_manager::ultimate
