#pragma once

#include <array>
#include <disk/cbm/block.hpp>
#include <disk/cbm/disk_error.hpp>
#include <disk/cbm/geometry.hpp>
#include <disk/cbm/image.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace disk::cbm {

// A record that knows the byte range of the image it lives in.
class PositionedData {
  public:
    virtual ~PositionedData() = default;
    virtual Result<block::Position> position() const = 0;
    virtual Status positioned_read(std::span<const std::uint8_t> bytes) = 0;
    virtual Status positioned_write(std::span<std::uint8_t> target) const = 0;
};

using Block = std::array<std::uint8_t, 256>;

// 256-byte blocks addressed by track and sector. Every address is checked against the geometry
// and the image's length before any byte is touched.
class BlockDevice {
  public:
    virtual ~BlockDevice() = default;

    virtual Status check_writability() const = 0;
    virtual const Geometry& geometry() const = 0;
    virtual Result<std::span<const std::uint8_t>> sector(std::uint8_t track, std::uint8_t sector) const = 0;
    virtual Result<std::span<std::uint8_t>> sector_mut(std::uint8_t track, std::uint8_t sector) = 0;
    virtual std::optional<std::span<const std::uint8_t>> error_table() const = 0;
    virtual Result<std::optional<std::span<std::uint8_t>>> error_table_mut() = 0;
    virtual Status flush() = 0;
    // The whole image as it is stored: every block in order, then the error table if any.
    virtual std::span<const std::uint8_t> image_bytes() const = 0;

    Result<Block> sector_owned(std::uint8_t track, std::uint8_t sector) const;
    Result<std::span<const std::uint8_t>> read_position(const block::Position& position) const;
    Status positioned_read(PositionedData& record) const;
    Status positioned_write(const PositionedData& record);
    Status write_block(block::Location location, std::span<const std::uint8_t> bytes);
    // A text dump of every block and of the error table.
    Result<std::string> dump() const;

    Result<std::span<const std::uint8_t>> sector(block::Location location) const {
        return sector(location.track, location.sector);
    }
};

class ImageBlockDevice final : public BlockDevice {
  public:
    ImageBlockDevice(image::Image image, const Geometry& geometry);

    Status check_writability() const override;
    const Geometry& geometry() const override { return *geometry_; }
    Result<std::span<const std::uint8_t>> sector(std::uint8_t track, std::uint8_t sector) const override;
    Result<std::span<std::uint8_t>> sector_mut(std::uint8_t track, std::uint8_t sector) override;
    std::optional<std::span<const std::uint8_t>> error_table() const override;
    Result<std::optional<std::span<std::uint8_t>>> error_table_mut() override;
    Status flush() override;
    std::span<const std::uint8_t> image_bytes() const override { return image_.bytes(); }
    using BlockDevice::sector;

    image::Image& image() { return image_; }

  private:
    Result<std::size_t> offset_of(std::uint8_t track, std::uint8_t sector) const;

    image::Image image_;
    const Geometry* geometry_;
};

using SharedDevice = std::shared_ptr<BlockDevice>;

} // namespace disk::cbm
