#pragma once

#include <array>
#include <cstdint>
#include <disk/cbm/block_device.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace disk::cbm {

// The low four bits of a type byte: codes 0 to 4 named, 5 to 15 kept raw as Unknown.
struct DirectoryFileType {
    enum Kind : std::uint8_t { Deleted, Sequential, Program, User, Relative, Unknown };
    Kind kind = Deleted;
    std::uint8_t code = 0;

    static DirectoryFileType from_code(std::uint8_t code);
    static DirectoryFileType of(Kind kind) { return from_code(static_cast<std::uint8_t>(kind)); }
    friend bool operator==(const DirectoryFileType&, const DirectoryFileType&) = default;
};

enum class Scheme : std::uint8_t { Linear, Relative, GEOSSequential, GEOSVLIR };

struct GEOSFileStructure {
    std::uint8_t code = 0;
    bool is_sequential() const { return code == 0; }
    bool is_vlir() const { return code == 1; }
    std::string to_string() const;
};

struct GEOSFileType {
    std::uint8_t code = 0;
    std::string to_string() const;
};

namespace extra {
struct Raw {
    std::array<std::uint8_t, 9> bytes{};
};
struct Relative {
    block::Location side_sector;
    std::uint8_t record_length = 0;
    std::array<std::uint8_t, 6> rest{};
};
struct GEOS {
    block::Location info_block;
    GEOSFileStructure structure;
    GEOSFileType geos_type;
    std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
} // namespace extra

// The nine bytes at 0x15 to 0x1D, laid out by scheme.
using Extra = std::variant<extra::Raw, extra::Relative, extra::GEOS>;

Extra extra_from_bytes(Scheme scheme, std::span<const std::uint8_t> nine);
// Writes the nine bytes; a relative file's record length byte is left as it stands.
void extra_to_bytes(const Extra& extra, std::span<std::uint8_t> nine);

// One 32-byte directory entry as a value; it reaches the image only when written at its position.
class DirectoryEntry final : public PositionedData {
  public:
    std::vector<std::uint8_t> name;
    DirectoryFileType file_type;
    bool flag4 = false;
    bool flag5 = false;
    bool locked = false;
    bool closed = false;
    block::Location first_block;
    Extra extra;
    std::uint16_t block_count = 0;
    std::optional<block::Position> slot;
    bool in_border = false;
    Scheme scheme = Scheme::Linear;

    static DirectoryEntry parse(std::span<const std::uint8_t> bytes, std::optional<block::Position> position);
    // Writes offsets 0x02 to 0x1F; bytes 0 and 1 (a directory block's link) are never touched.
    void to_bytes(std::span<std::uint8_t> target) const;
    void reset();
    std::uint8_t type_byte() const;

    Result<block::Position> position() const override;
    Status positioned_read(std::span<const std::uint8_t> bytes) override;
    Status positioned_write(std::span<std::uint8_t> target) const override;
};

Status check_filename_validity(std::span<const std::uint8_t> name);

} // namespace disk::cbm
