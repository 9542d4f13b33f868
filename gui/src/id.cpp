/*
 * Makes numbered ids and prints ids for messages: a name in quotes, a number after a hash, as #7.
 */
#include "gui/id.hpp"

#include <atomic>

namespace gui {

Id Id::unique() {
    // Atomic, so that threads get different numbers without a lock.
    static std::atomic<std::uint64_t> next{1};
    return Id(next.fetch_add(1));
}

std::string Id::to_string() const {
    std::string text;
    if (const auto* name = std::get_if<std::string>(&value_)) {
        text.push_back('"');
        text.append(*name);
        text.push_back('"');
    } else {
        text.push_back('#');
        text.append(std::to_string(std::get<std::uint64_t>(value_)));
    }
    return text;
}

} // namespace gui
