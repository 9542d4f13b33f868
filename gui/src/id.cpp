#include "gui/id.hpp"

#include <atomic>

namespace gui {

Id Id::unique() {
  static std::atomic<std::uint64_t> next{1};
  return Id(next.fetch_add(1));
}

std::string Id::to_string() const {
  if (const auto* name = std::get_if<std::string>(&value_)) return "\"" + *name + "\"";
  return "#" + std::to_string(std::get<std::uint64_t>(value_));
}

}  // namespace gui
