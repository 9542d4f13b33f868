/*
 * Hashes the bytes of a line to 64 bits in the shape known as SipHash-1-3. Full eight-byte words
 * are absorbed with one round each, then a last word of leftover bytes and length, and three
 * closing rounds mix the state before it is folded into the result.
 */
#include <diff/diff.hpp>

#include <cstring>

namespace diff {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    // The key is zero, so the state starts from the constants alone.
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Reads exactly eight bytes, highest address first, so p[0] ends up lowest whatever the machine's
// byte order or the pointer's alignment.
std::uint64_t load_le(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

} // namespace

std::uint64_t line_hash(std::string_view text) {
    SipState s;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t whole = text.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        s.absorb(load_le(data + i));
    }
    // At most seven bytes are left over, so the top byte is free for the length: for 10 bytes,
    // data[8] and data[9] fill bits 0 to 15 and the value 10 sits at bit 56.
    std::uint64_t last = static_cast<std::uint64_t>(text.size() & 0xff) << 56;
    for (std::size_t i = whole; i < text.size(); ++i) {
        last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
    }
    s.absorb(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace diff
