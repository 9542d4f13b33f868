/*
 * Sorts each pair of neighbouring bytes by the ways it can break UTF-8, as error bits spread over
 * three tables that are made to be ANDed. The block_errors functions look up the previous byte in
 * kByte1High and kByte1Low and the current byte in kByte2High. A pair settles everything except
 * third and fourth bytes: those leave kTwoConts set, and block_errors cancels it by looking
 * further back. The bit values and the tables therefore have to change together.
 */
#pragma once

// The three 16-entry tables of the vector UTF-8 check, shared by its SSSE3, AVX2 and AVX-512 forms. Indexed
// by the high nibble of the previous byte, its low nibble and the high nibble of the current byte, each gives
// the set of errors that byte pair could be; a pair is wrong when all three agree on an error.

namespace text::codec::utf8_check::lookup {

// Error bits; OVERLONG_4 and TOO_LARGE_1000 share a bit (they are told apart by the lead byte's low nibble).
inline constexpr char kTooShort = 1 << 0;
// An ASCII byte followed by a continuation byte, such as 41 80.
inline constexpr char kTooLong = 1 << 1;
// E0 followed by 80 to 9F, a value that fits in two bytes. E0 A0 passes because the entry for A in
// kByte2High lacks this bit.
inline constexpr char kOverlong3 = 1 << 2;
inline constexpr char kTooLarge = 1 << 3;
// ED followed by A0 to BF. ED 9F is still legal, so only entries A and B of kByte2High carry the
// bit.
inline constexpr char kSurrogate = 1 << 4;
inline constexpr char kOverlong2 = 1 << 5;
// Leads F5 and up are wrong even before 80 to 8F, where F4 is still in range, so kTooLarge alone
// cannot cover them.
inline constexpr char kTooLarge1000 = 1 << 6;
inline constexpr char kOverlong4 = 1 << 6;
// Not an error by itself: in E2 82 AC the pair 82 AC yields this bit, and block_errors XORs it
// with a high bit derived from the E2 two bytes back, giving zero. It must stay the top bit for
// that to work. The cast keeps the ORs below within the range of a signed char, as the braced
// tables require.
inline constexpr char kTwoConts = static_cast<char>(1 << 7);
// Errors decided by high nibbles alone. Every kByte1Low entry includes them, so the low nibble
// never masks them out.
inline constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

// The 16-byte alignment is required by the aligned loads (_mm_load_si128) in the SSSE3 and AVX2
// forms.
alignas(16) inline constexpr char kByte1High[16] = {kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTooLong,
                                                    kTwoConts,
                                                    kTwoConts,
                                                    kTwoConts,
                                                    kTwoConts,
                                                    kTooShort | kOverlong2,
                                                    kTooShort,
                                                    kTooShort | kOverlong3 | kSurrogate,
                                                    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

// Low nibble 4 has kTooLarge without kTooLarge1000, which is what lets F4 80 through while F4 90
// and F5 80 fail.
alignas(16) inline constexpr char kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                   kCarry | kOverlong2,
                                                   kCarry,
                                                   kCarry,
                                                   kCarry | kTooLarge,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                                   kCarry | kTooLarge | kTooLarge1000,
                                                   kCarry | kTooLarge | kTooLarge1000};

alignas(16) inline constexpr char kByte2High[16] = {kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 |
                                                        kOverlong4,
                                                    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
                                                    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
                                                    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort,
                                                    kTooShort};

} // namespace text::codec::utf8_check::lookup
