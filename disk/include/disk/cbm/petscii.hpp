#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace disk::cbm {

// A PETSCII byte string with its fixed mapping to Unicode (the lower-case character set).
class Petscii {
  public:
    Petscii() = default;
    static Petscii from_bytes(std::span<const std::uint8_t> bytes);
    // One byte per character; characters the table does not hold become 0x7F.
    static Petscii from_str(std::string_view utf8);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::string to_string() const;
    // The name between double quotes, a double quote inside written as backslash and quote.
    std::string quoted() const;

    friend bool operator==(const Petscii&, const Petscii&) = default;

  private:
    std::vector<std::uint8_t> bytes_;
};

char32_t petscii_to_char(std::uint8_t code);
void append_utf8(std::string& out, char32_t code_point);

// A one-colour 24 by 21 sprite, 63 bytes; `to_unicode` draws it with 2-by-2 block elements.
struct Sprite {
    std::span<const std::uint8_t> bytes;
    std::string to_unicode() const;
};

// The hexadecimal dump form: lines of 16 bytes with offset and printable characters.
std::string hex(std::span<const std::uint8_t> bytes);

} // namespace disk::cbm
