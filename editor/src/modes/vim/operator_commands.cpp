// Operator-pending keys: the motions and objects after "d", "c" or "y", and the character after "r".

#include "tables.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/modes/vim.hpp>

#include <core/utf8.hpp>

#include <array>

namespace editor::modes::vim {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace operator_keys {

const pending::Operator& waiting(const Press& p) {
    return std::get<pending::Operator>(p.prefix);
}

void over_motion(Press& p) {
    EditContext ctx = p.app.context();
    operator_key(ctx, waiting(p).op, waiting(p).count, p.text);
}

// "dd", "cc", "yy" on whole lines; "dc" takes back a comparison's change where the pane has a partner.
void doubled(Press& p) {
    if (p.text == "c" && waiting(p).op == text::Operator::Delete && p.app.active_pane().compare_role) {
        p.request = request::RevertChange{};
        return;
    }
    over_motion(p);
}

void keep_waiting(Press& p) {
    p.app.active_pane_mut().vim_pending.prefix = p.prefix;
}

void count_digit(Press& p) {
    motion::count_digit(p);
    keep_waiting(p);
}

// "0" is the line's start unless a count is being typed.
void zero(Press& p) {
    if (p.app.active_pane().vim_pending.count)
        count_digit(p);
    else
        over_motion(p);
}

void start_object(Press& p) {
    p.app.active_pane_mut().vim_pending.prefix = pending::Object{waiting(p).op, waiting(p).count, p.text == "i"};
}

// "dz" is no command: the operator is dropped and so is the z.
void drop(Press&) {}

void word_object(Press& p) {
    const auto& object = std::get<pending::Object>(p.prefix);
    EditContext ctx = p.app.context();
    object_key(ctx, object.op, object.count, object.inner ? 'i' : 'a', p.text);
}

constexpr Binding kDigit(char c) {
    return {ch(c), "count", "adds a digit to the operator's count", count_digit};
}

constexpr std::array kOperator{
    Binding{ch('$'), "to line end", "over the rest of the line", over_motion},
    Binding{ch('0'), "to line start", "back to the line's start, or a digit of the count", zero},
    Binding{ch('b'), "word back", "back to the previous word's start", over_motion},
    Binding{ch('e'), "word end", "to the word's end, inclusive", over_motion},
    Binding{ch('w'), "word", "to the next word's start; cw to the word's end", over_motion},
    Binding{ch('d'), "lines", "dd: whole lines", doubled},
    Binding{ch('c'), "lines", "cc: whole lines; dc: takes a comparison's change back", doubled},
    Binding{ch('y'), "lines", "yy: whole lines", doubled},
    Binding{ch('i'), "inner object", "waits for the object's letter", start_object},
    Binding{ch('a'), "around object", "waits for the object's letter", start_object},
    Binding{ch('z'), "nothing", "drops the operator", drop},
    kDigit('1'),
    kDigit('2'),
    kDigit('3'),
    kDigit('4'),
    kDigit('5'),
    kDigit('6'),
    kDigit('7'),
    kDigit('8'),
    kDigit('9'),
};

constexpr std::array kInnerObject{
    Binding{ch('w'), "inner word", "the word at the caret", word_object},
};

constexpr std::array kAroundObject{
    Binding{ch('w'), "around word", "the word at the caret with its following blanks", word_object},
};

} // namespace operator_keys

std::span<const Binding> operator_bindings() {
    return operator_keys::kOperator;
}

std::span<const Binding> inner_object_bindings() {
    return operator_keys::kInnerObject;
}

std::span<const Binding> around_object_bindings() {
    return operator_keys::kAroundObject;
}

namespace pending_key {

bool replace_with(Press& p) {
    if (p.text.empty() || core::utf8::char_count(p.text) != 1)
        return false;
    EditContext ctx = p.app.context();
    replace_characters(ctx, p.text, std::get<pending::Replace>(p.prefix).count);
    return true;
}

void drop_object(Press& p) {
    if (p.key.named() && p.text.empty())
        return;
    EditContext ctx = p.app.context();
    (void)take_count(ctx);
}

} // namespace pending_key

} // namespace editor::modes::vim
