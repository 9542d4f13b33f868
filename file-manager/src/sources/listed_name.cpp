/*
 * Accepts a name only as one path component: not empty, too long, a dot entry, or containing slash
 * or NUL.
 */
#include <file_manager/sources/listed_name.hpp>

namespace file_manager {

bool plain_listed_name(std::string_view name, std::size_t longest) {
    return !name.empty() && name.size() <= longest && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace file_manager
