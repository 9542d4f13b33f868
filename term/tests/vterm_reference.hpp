/*
 * Runs byte streams through libvterm for the comparison tests. Bytes given to feed change the
 * screen held by libvterm, which calls back when a row scrolls off the top, and the row is kept in
 * scrollback. cell and cursor read the resulting state, while output takes the pending replies
 * out.
 */
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include <vterm.h>

// libvterm's screen with scrollback: the reference the model is measured against.
namespace term::testing {

class VtermReference {
  public:
    VtermReference(int cols, int rows) : cols_(cols), rows_(rows) {
        // libvterm takes rows before columns, the reverse of this constructor.
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
            auto* self = static_cast<VtermReference*>(user);
            self->scrollback.emplace_back(cells, cells + cols);
            // One row comes in per call, so dropping the oldest one keeps the size at the limit:
            // the 5001st row pushes out the first.
            if (self->scrollback.size() > self->limit)
                self->scrollback.pop_front();
            return 1;
        };
        // libvterm keeps both pointers, so the object must stay at its address; the deleted copy
        // operations also rule out moves.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermReference() { vterm_free(vt_); }
    VtermReference(const VtermReference&) = delete;
    VtermReference& operator=(const VtermReference&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    // Takes at most 256 bytes a call; longer output needs further calls.
    std::string output() {
        char buffer[256];
        const auto n = vterm_output_read(vt_, buffer, sizeof buffer);
        return std::string(buffer, n);
    }

    std::deque<std::vector<VTermScreenCell>> scrollback;
    std::size_t limit = 5000;

  private:
    int cols_, rows_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
};

} // namespace term::testing
