/*
 * Builds names for temporary files without checking that a name is free. Sibling names differ by
 * process id and a process-wide counter, with an optional time stamp, and random names by six
 * drawn characters.
 */
#include <core/temp_name.hpp>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <random>
#include <unistd.h>

namespace core::temp {
namespace {

std::atomic<std::uint64_t> next_sibling{0};

} // namespace

std::string sibling_name(std::string_view target_name, const Sibling& shape) {
    // Relaxed order is enough, since the numbers only have to differ.
    const std::uint64_t n = next_sibling.fetch_add(1, std::memory_order_relaxed);
    if (!shape.stamped) {
        // Lead ".", target "a.toml", tag ".", process 42, n 7 and tail ".tmp" give
        // ".a.toml.42-7.tmp".
        return fmt::format("{}{}{}{}-{}{}", shape.lead, target_name, shape.tag, ::getpid(), n, shape.tail);
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before the epoch counts as 0.
    return fmt::format("{}{}{}{}-{:x}-{}{}", shape.lead, target_name, shape.tag, ::getpid(),
                       static_cast<std::uint64_t>(nanos > 0 ? nanos : 0), n, shape.tail);
}

std::function<std::string()> sibling_namer(std::string target_name, Sibling shape) {
    // The closure owns its strings, so it may outlive the caller's.
    return [name = std::move(target_name), shape = std::move(shape)] { return sibling_name(name, shape); };
}

std::string random_name(std::string_view prefix, std::string_view suffix) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread needs no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) {
        name += alphabet[pick(generator)];
    }
    name += suffix;
    return name;
}

} // namespace core::temp
