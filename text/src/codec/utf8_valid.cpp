/*
 * Decides whether a text is strict UTF-8 and whether it holds a carriage return, optionally
 * copying it on the way. check_utf8 asks vector_check for a piece checker and either runs it once
 * over the whole text or hands block-aligned pieces to several tasks, which report through two
 * shared atomic flags. Without a vector checker the byte loop in plain does the work on one
 * thread, since it cannot look behind its start as the piece checkers do.
 */
#include "utf8_valid.hpp"

#include "../parallel_split.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace text::codec {

namespace utf8_check {

// Walks character by character: the lead byte fixes the length and the range allowed for the
// second byte, and later bytes need only be continuations. Empty input is valid.
Utf8Check plain(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t i = 0;
    bool carriage_return = false;
    while (i < n) {
        // Runs of ASCII are checked sixteen bytes at a time.
        while (i + 16 <= n) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + i + 8, 8);
            // A set top bit in either word means a non-ASCII byte somewhere in the sixteen.
            if ((a | b) & 0x8080808080808080ull)
                break;
            if (!carriage_return && std::memchr(p + i, '\r', 16) != nullptr)
                carriage_return = true;
            i += 16;
        }
        // The ASCII run may have ended exactly at n, where p[i] would be out of bounds.
        if (i >= n)
            break;
        unsigned char c = p[i];
        if (c < 0x80) {
            carriage_return = carriage_return || c == '\r';
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        // C0 and C1 fall through to the error branch, as they could only start overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            return Utf8Check{false, false};
        }
        // Must come before the continuation bytes are read: a character cut off by the end is
        // invalid.
        if (i + len > n)
            return Utf8Check{false, false};
        if (p[i + 1] < lo || p[i + 1] > hi)
            return Utf8Check{false, false};
        for (std::size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return Utf8Check{false, false};
        }
        i += len;
    }
    return Utf8Check{true, carriage_return};
}

} // namespace utf8_check

namespace utf8_check {

// The choice is made once, on the first call, and the widest form has to be tested first. A null
// result sends check_utf8 to plain.
PieceCheck vector_check() {
    static const PieceCheck chosen = []() -> PieceCheck {
        if (utf8_check::has_avx512())
            return utf8_check::piece_avx512;
        if (utf8_check::has_avx2())
            return utf8_check::piece_avx2;
        if (utf8_check::has_ssse3())
            return utf8_check::piece_ssse3;
        return nullptr;
    }();
    return chosen;
}

} // namespace utf8_check

Utf8Check check_utf8(std::string_view bytes, char* copy_to) {
    utf8_check::PieceCheck check = utf8_check::vector_check();
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t tasks = detail::tasks_for(n);
    if (check == nullptr || tasks == 1) {
        Utf8Check result = check ? check(utf8_check::Piece{base, 0, n, true}) : utf8_check::plain(bytes);
        // The n > 0 test keeps memcpy away from the null pointer an empty view may hold.
        if (copy_to != nullptr && result.valid && n > 0)
            std::memcpy(copy_to, bytes.data(), n);
        return result;
    }

    // Tasks end on block boundaries; a character cut by a boundary is checked by the task after it. A task
    // that starts after bad bytes were found does nothing.
    std::size_t blocks = n / utf8_check::kBlockBytes;
    // Both flags only ever go from false to true, so relaxed stores from several tasks cannot undo
    // one another.
    std::atomic<bool> invalid{false};
    std::atomic<bool> carriage_return{false};
    detail::run_tasks(tasks, [&](std::size_t task) {
        if (invalid.load(std::memory_order_relaxed))
            return;
        // Multiplying before dividing spreads the remainder, and a task's end uses the same
        // formula as the next one's begin, so no gap or overlap arises. With 1000 bytes and 4
        // tasks there are 15 blocks, and the pieces start at 0, 192, 448 and 704; the last also
        // takes the 40 bytes beyond the final whole block.
        std::size_t begin = blocks * task / tasks * utf8_check::kBlockBytes;
        bool last = task + 1 == tasks;
        std::size_t end = last ? n : blocks * (task + 1) / tasks * utf8_check::kBlockBytes;
        Utf8Check result = check(utf8_check::Piece{base, begin, end, last});
        if (!result.valid)
            invalid.store(true, std::memory_order_relaxed);
        // Pieces are disjoint, so tasks copy without locking. Another piece may still fail,
        // leaving copy_to partly filled.
        if (copy_to != nullptr && result.valid) {
            std::memcpy(copy_to + begin, bytes.data() + begin, end - begin);
        }
        if (result.carriage_return)
            carriage_return.store(true, std::memory_order_relaxed);
    });
    // Skipped tasks may have missed a carriage return, so that flag is dropped for invalid text.
    if (invalid.load())
        return Utf8Check{false, false};
    return Utf8Check{true, carriage_return.load()};
}

} // namespace text::codec
