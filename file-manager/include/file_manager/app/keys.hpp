#pragma once

// The keyboard of the file manager: the toolkit's modifiers in the form the App stores, and the Tab order
// among the fields of the open card or dialog. The chords come from the command table (`menu::key_command`).

#include <gui/event.hpp>
#include <gui/operation.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace file_manager::app {
class App;
}

namespace file_manager::app::keys {

std::uint32_t modifier_bits_of(const gui::Modifiers& modifiers);
gui::Modifiers modifiers_of(std::uint32_t bits);

// The widget ids that Tab cycles through for what is open now, in order; empty for none.
std::vector<std::string> focus_ids(const App& app);

// Moves the keyboard focus to the next (or, with `reverse`, the previous) field of `ids`, starting
// from the field that holds it, or from the first (last) when none of them does.
class CardFocus final : public gui::Operation {
  public:
    CardFocus(std::vector<std::string> ids, bool reverse) : ids_(std::move(ids)), reverse_(reverse) {}

    void focusable(const std::optional<gui::Id>& id, const QRectF& bounds, gui::FocusTarget& target) override;
    gui::OperationOutcome finish() override;

    bool found() const { return found_; }
    std::size_t index() const { return index_; }
    // The id that finish focuses, none for an empty list.
    std::optional<std::string> next_id() const;

  private:
    std::vector<std::string> ids_;
    bool reverse_ = false;
    bool found_ = false;
    std::size_t index_ = 0;
};

} // namespace file_manager::app::keys
