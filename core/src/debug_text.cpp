/*
 * Turns text and paths into printable strings; path bytes that are not UTF-8 are converted
 * lossily.
 */
#include <core/debug_text.hpp>
#include <core/quoting.hpp>
#include <core/utf8.hpp>

namespace core {

std::string debug_quoted(std::string_view text) {
    return quoting::quoted(text, quoting::debug);
}

std::string path_text(const std::filesystem::path& path) {
    return utf8::to_lossy(path.native());
}

} // namespace core
