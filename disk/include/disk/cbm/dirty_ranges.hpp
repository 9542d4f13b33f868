#pragma once

#include <cstddef>
#include <map>

namespace disk::cbm::image {

// The byte ranges of an image changed since it was last written back, kept apart and merged where they
// touch, so that writing back covers each changed byte once and nothing in between.
class DirtyRanges {
  public:
    void add(std::size_t begin, std::size_t end);
    void clear() { ranges_.clear(); }
    bool empty() const { return ranges_.empty(); }
    // Begin to end, in file order, none touching another.
    const std::map<std::size_t, std::size_t>& ranges() const { return ranges_; }

  private:
    std::map<std::size_t, std::size_t> ranges_;
};

} // namespace disk::cbm::image
