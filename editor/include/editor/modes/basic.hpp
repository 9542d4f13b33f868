#pragma once

// BASIC line numbers for opened lines and the ":renumber" command.

#include <editor/app/document.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace editor::modes::basic {

bool is_basic(const app::DocumentState& document);

namespace opened {
struct Number {
    std::string text;
    bool operator==(const Number&) const = default;
};
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};
} // namespace opened
using OpenedLine = std::variant<std::monostate, opened::Number, opened::Message>;

OpenedLine opened_line(bool automatic, const app::DocumentState& document, std::size_t line, bool above,
                       bool statement);

struct RenumberArgs {
    std::uint32_t start = 10;
    std::uint32_t step = 10;
    bool operator==(const RenumberArgs&) const = default;
};
// None: not a renumber command. A string: the refusal to show.
std::optional<std::variant<RenumberArgs, std::string>> parse_command(std::string_view command);

app::Status run_renumber(app::DocumentState& document, std::uint32_t start, std::uint32_t step);

} // namespace editor::modes::basic
