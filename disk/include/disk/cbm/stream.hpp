#pragma once

#include <cstdint>
#include <disk/cbm/disk_error.hpp>
#include <span>
#include <vector>

namespace disk::cbm {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Fills `buffer` as far as data lasts; 0 means the end.
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
    Result<std::vector<std::uint8_t>> read_all();
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual Result<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
    virtual Status flush() = 0;
};

} // namespace disk::cbm
