#include <ui/licences.hpp>

namespace ui::licences {

std::string page(std::string_view product) {
    constexpr std::string_view placeholder = "@PRODUCT@";
    std::string text(generated_page());
    // Only the introduction's: a licence text further down may happen to contain the same letters.
    if (const auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), product);
    return text;
}

} // namespace ui::licences
