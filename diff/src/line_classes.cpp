#include "histogram_core.hpp"

#include <algorithm>
#include <new>

namespace diff::detail {
namespace {

using Slot = LineClassMemo::Slot;

// The class of `line` (which `ref` names as a rep would), added when no earlier line equals it. Classes no line
// holds any more keep their slots, so probe chains stay whole; one of them with the same half hash is taken
// over only when no live class further along the chain equals the line.
std::uint32_t class_of_line(LineClassMemo& memo, const Line& line, std::uint32_t ref, std::span<const Line> a,
                            std::span<const Line> b) {
    Slot* const slots = memo.slots.get();
    const std::size_t capacity = memo.capacity;
    const auto high = static_cast<std::uint32_t>(line.hash >> 32);
    std::size_t at =
        static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(line.hash)) * capacity) >> 32);
    std::uint32_t unheld = LineClassMemo::no_line;
    for (;; at = at + 1 == capacity ? 0 : at + 1) {
        Slot& slot = slots[at];
        if (slot.id_plus_one == 0) {
            if (unheld != LineClassMemo::no_line) {
                memo.reps[unheld] = ref;
                return unheld;
            }
            memo.reps.push_back(ref);
            slot = {high, static_cast<std::uint32_t>(memo.reps.size())};
            return slot.id_plus_one - 1;
        }
        if (slot.hash != high)
            continue;
        const std::uint32_t id = slot.id_plus_one - 1;
        const std::uint32_t rep = memo.reps[id];
        if (rep == LineClassMemo::no_line) {
            unheld = unheld == LineClassMemo::no_line ? id : unheld;
            continue;
        }
        const Line& first = rep & LineClassMemo::from_b ? b[rep & ~LineClassMemo::from_b] : a[rep];
        if (first.hash == line.hash && first.text == line.text)
            return id;
    }
}

// Room for every line at two thirds full.
std::size_t table_capacity(std::size_t lines) {
    return lines + lines / 2 + 16;
}

// Leaves the classes of the lines outside `edit` in place and fills the lines it brought in with no_line.
void open_edit(std::vector<std::uint32_t>& ids, const std::optional<LineEdit>& edit) {
    if (!edit)
        return;
    const auto first = ids.begin() + static_cast<std::ptrdiff_t>(edit->start);
    if (edit->new_len >= edit->old_len) {
        std::fill(first, first + static_cast<std::ptrdiff_t>(edit->old_len), LineClassMemo::no_line);
        ids.insert(first + static_cast<std::ptrdiff_t>(edit->old_len), edit->new_len - edit->old_len,
                   LineClassMemo::no_line);
    } else {
        ids.erase(first + static_cast<std::ptrdiff_t>(edit->new_len),
                  first + static_cast<std::ptrdiff_t>(edit->old_len));
        std::fill(first, first + static_cast<std::ptrdiff_t>(edit->new_len), LineClassMemo::no_line);
    }
}

} // namespace

std::shared_ptr<LineClassMemo> classify_memo(std::span<const Line> a, std::span<const Line> b) {
    auto memo = std::make_shared<LineClassMemo>();
    const std::size_t lines_in = a.size() + b.size();
    memo->capacity = table_capacity(lines_in);
    memo->slots.reset(static_cast<Slot*>(std::calloc(memo->capacity, sizeof(Slot))));
    if (!memo->slots)
        throw std::bad_alloc();
    memo->reps.reserve(lines_in);
    memo->ids.a.reserve(a.size());
    memo->ids.b.reserve(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        memo->ids.a.push_back(class_of_line(*memo, a[i], static_cast<std::uint32_t>(i), a, b));
    for (std::size_t i = 0; i < b.size(); ++i)
        memo->ids.b.push_back(class_of_line(*memo, b[i], static_cast<std::uint32_t>(i) | LineClassMemo::from_b, a, b));
    memo->ids.count = static_cast<std::uint32_t>(memo->reps.size());
    return memo;
}

LineClasses classify(std::span<const Line> a, std::span<const Line> b) {
    return std::move(classify_memo(a, b)->ids);
}

bool follow_classes(LineClassMemo& memo, std::span<const Line> a, std::span<const Line> b,
                    const std::optional<LineEdit>& a_edit, const std::optional<LineEdit>& b_edit) {
    auto fits = [](const std::optional<LineEdit>& edit, std::size_t before, std::size_t after) {
        return edit ? edit->start + edit->old_len <= before && after == before - edit->old_len + edit->new_len
                    : before == after;
    };
    if (!fits(a_edit, memo.ids.a.size(), a.size()) || !fits(b_edit, memo.ids.b.size(), b.size()))
        return false;
    const std::size_t added = (a_edit ? a_edit->new_len : 0) + (b_edit ? b_edit->new_len : 0);
    const std::size_t lines_in = a.size() + b.size();
    // Past these the table is too full to probe quickly, or holds mostly classes no line has any more.
    if ((memo.reps.size() + added) * 4 > memo.capacity * 3 || memo.reps.size() > 2 * lines_in + 1024 ||
        lines_in >= LineClassMemo::from_b)
        return false;

    // Each class's line moves with the edit; a class whose line the edit removed looks for another below.
    bool lost = false;
    for (std::uint32_t& rep : memo.reps) {
        if (rep == LineClassMemo::no_line)
            continue;
        const bool on_b = (rep & LineClassMemo::from_b) != 0;
        const std::optional<LineEdit>& edit = on_b ? b_edit : a_edit;
        const std::uint32_t index = rep & ~LineClassMemo::from_b;
        if (!edit || index < edit->start)
            continue;
        if (index >= edit->start + edit->old_len) {
            rep =
                static_cast<std::uint32_t>(index - edit->old_len + edit->new_len) | (on_b ? LineClassMemo::from_b : 0);
        } else {
            rep = LineClassMemo::no_line;
            lost = true;
        }
    }
    open_edit(memo.ids.a, a_edit);
    open_edit(memo.ids.b, b_edit);
    if (lost) {
        auto find_reps = [&memo](const std::vector<std::uint32_t>& ids, std::uint32_t side) {
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] != LineClassMemo::no_line && memo.reps[ids[i]] == LineClassMemo::no_line)
                    memo.reps[ids[i]] = static_cast<std::uint32_t>(i) | side;
        };
        find_reps(memo.ids.a, 0);
        find_reps(memo.ids.b, LineClassMemo::from_b);
    }
    if (a_edit)
        for (std::size_t i = a_edit->start; i < a_edit->start + a_edit->new_len; ++i)
            memo.ids.a[i] = class_of_line(memo, a[i], static_cast<std::uint32_t>(i), a, b);
    if (b_edit)
        for (std::size_t i = b_edit->start; i < b_edit->start + b_edit->new_len; ++i)
            memo.ids.b[i] = class_of_line(memo, b[i], static_cast<std::uint32_t>(i) | LineClassMemo::from_b, a, b);
    memo.ids.count = static_cast<std::uint32_t>(memo.reps.size());
    return true;
}

} // namespace diff::detail
