/*
 * Builds the debug text of an OperationState, one form for each state a transfer can be in.
 * debug_text hands the variant to DebugForm, whose call operators write the state's name and,
 * where it has any, its fields in braces. The small helpers above it turn entry lists, optional
 * entries and plain strings into text, and those operators share them.
 */
#include <file_manager/transfer/operation.hpp>

#include <fmt/format.h>

namespace file_manager::operation {
namespace {

std::string quoted(const std::string& text) {
    return fmt::format("\"{}\"", text);
}

std::string items_text(const std::vector<EntryId>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item but the first, so two items give "[a, b]" and an
        // empty list gives "[]".
        out += (i == 0 ? "" : ", ") + file_manager::debug_text(items[i]);
    }
    return out + "]";
}

std::string partial_text(const std::optional<EntryId>& partial) {
    return partial ? fmt::format("Some({})", file_manager::debug_text(*partial)) : "None";
}

struct DebugForm {
    std::string operator()(const Queued&) const { return "Queued"; }
    std::string operator()(const Running& state) const {
        // Doubled braces are fmt's escape for a literal brace; single ones mark an argument.
        return fmt::format("Running {{ completed_bytes: {}, total_bytes: {} }}", state.completed_bytes,
                           state.total_bytes ? fmt::format("Some({})", *state.total_bytes) : "None");
    }
    std::string operator()(const WaitingForConflict& state) const {
        return fmt::format("WaitingForConflict {{ source: {}, destination_name: {} }}",
                           file_manager::debug_text(state.source), quoted(state.destination_name));
    }
    std::string operator()(const Cancelling&) const { return "Cancelling"; }
    std::string operator()(const Completed&) const { return "Completed"; }
    std::string operator()(const Cancelled& state) const {
        return fmt::format("Cancelled {{ completed_items: {}, partial: {} }}", items_text(state.completed_items),
                           partial_text(state.partial));
    }
    std::string operator()(const Failed& state) const {
        return fmt::format("Failed {{ completed_items: {}, partial: {}, error: {} }}",
                           items_text(state.completed_items), partial_text(state.partial),
                           file_manager::debug_text(state.error));
    }
    std::string operator()(const Refused& state) const {
        return fmt::format("Refused {{ reason: {} }}", quoted(state.reason));
    }
};

} // namespace

std::string debug_text(const OperationState& state) {
    // std::visit needs an overload for each alternative, so a new state without one here does not
    // compile.
    return std::visit(DebugForm{}, state);
}

} // namespace file_manager::operation
