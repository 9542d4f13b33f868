/*
 * Answers messages about the two panes, the window and closing by changing App and returning the
 * task to run next. Folder listings run as tasks and come back as messages tagged with a pane and
 * the serial they were asked under, and an answer whose serial no longer matches is dropped.
 * Entering a folder or going to its parent comes back as Listed, which then moves the pane. Back
 * and forward move the pane first and ask for a Refreshed listing of the new place.
 */
#include "app/update_arms.hpp"

#include <file_manager/app/panes/reveal.hpp>

#include <fmt/format.h>

namespace file_manager::app::arms {

namespace {

// An answer is out of date once its pane's serial has moved on. With the serial at 5, a listing
// asked for under 4 is dropped and one asked for under 5 is used.
bool stale(App& app, PaneId pane, std::uint64_t serial) {
    return app.serial(pane) != serial;
}

Task entering(App& app, PaneId pane, EntryId entry) {
    // Raised before the request goes out, so listings already on their way for this pane no longer
    // match. The pane keeps its present place until the Listed answer arrives.
    const std::uint64_t next = ++app.serial(pane);
    return open_task(pane, app.router, std::move(entry), next).map([](Listed listed) {
        return Message(std::move(listed));
    });
}

} // namespace

Task Handler::operator()(msg::RequestClose) {
    if (!app.request_close()) {
        app.host_requests.push_back(host::CloseFinished{});
    }
    return Task::none();
}

Task Handler::operator()(msg::ConfirmClose) {
    return app.confirm_close();
}

Task Handler::operator()(msg::CancelClose) {
    app.close_prompt = CloseFlags{};
    app.host_requests.push_back(host::CloseCancelled{});
    return Task::none();
}

Task Handler::operator()(msg::HostTick) {
    Task reloads = app.follow_folders();
    return reloads.is_none() ? Task::unchanged() : reloads;
}
Task Handler::operator()(msg::AnimationTick) {
    return Task::none();
}

Task Handler::operator()(msg::Listed listed) {
    if (stale(app, listed.pane, listed.serial)) {
        return Task::unchanged();
    }
    PaneState& pane = app.pane(listed.pane);
    // A failed go-to leaves the location and entries alone: the user gets a notice, and the status
    // returns to ready unless the pane was still loading.
    if (!listed.result) {
        app.notify(failure(listed.result.error().message));
        // The pane stays where it was. One whose own listing was dropped for this go-to (a restored session's
        // place, asked for as the pane was made) is listed there now, rather than left empty.
        if (std::holds_alternative<ListingLoading>(pane.status))
            return app.reload(listed.pane);
        pane.status = ListingReady{};
        return Task::none();
    }
    pane.navigate_to(std::move(listed.result->location));
    pane.replace_entries(std::move(listed.result->entries));
    return app.navigated(listed.pane);
}

Task Handler::operator()(msg::Refreshed refreshed) {
    // Cleared before the serial check, because this listing has ended even when its answer is then
    // thrown away.
    app.following[static_cast<std::size_t>(refreshed.pane)] = false;
    // A change seen while this listing was on its way is listed now: no tick comes by to look again.
    Task again = app.folder_changed[static_cast<std::size_t>(refreshed.pane)] ? app.follow_folders() : Task::none();
    if (stale(app, refreshed.pane, refreshed.serial)) {
        // The outdated entries are dropped, but a follow-up listing found above must still be
        // handed back, or it would never run.
        return again.is_none() ? Task::unchanged() : again;
    }
    PaneState& pane = app.pane(refreshed.pane);
    if (refreshed.result) {
        pane.replace_entries(std::move(*refreshed.result));
    } else {
        pane.status = ListingFailed{refreshed.result.error().message};
    }
    return again;
}

Task Handler::operator()(msg::ChildrenListed listed) {
    if (stale(app, listed.pane, listed.serial)) {
        return Task::unchanged();
    }
    PaneState& pane = app.pane(listed.pane);
    if (listed.result) {
        pane.set_children(listed.folder, std::move(*listed.result));
    } else {
        // ToggleExpand opened the row before asking for its children, so a failure closes it again
        // instead of leaving an open folder with nothing listed.
        pane.collapse(listed.folder);
        app.notify(failure(listed.result.error().message));
    }
    return Task::none();
}

Task Handler::operator()(msg::Created created) {
    if (stale(app, created.pane, created.serial)) {
        return Task::unchanged();
    }
    PaneState& pane = app.pane(created.pane);
    if (!created.result) {
        pane.status = ListingFailed{created.result.error().message};
        return Task::none();
    }
    // A row chosen while the folder was listed again keeps the cursor: the next command is meant for it.
    const bool cursor_moved = pane.cursor != created.cursor_before;
    pane.replace_entries(std::move(*created.result));
    if (cursor_moved) {
        return Task::none();
    }
    const Entry* made = pane.entry(created.entry);
    if (made == nullptr) {
        return Task::none();
    }
    // Creating a hidden entry while hidden ones are off turns them on, so the cursor set below
    // lands on a row that is shown.
    if (made->hidden && !pane.show_hidden) {
        pane.show_hidden = true;
        pane.prune();
    }
    pane.select_only(created.entry);
    return reveal::cursor(created.pane);
}

Task Handler::operator()(msg::OpenEntry open) {
    app.active = open.pane;
    const Entry* entry = app.pane(open.pane).entry(open.entry);
    if (entry == nullptr) {
        return Task::none();
    }
    // Alt+double-click and Alt+Enter send the file to the default machine.
    const OpenMode mode = (app.modifiers & modifier_bits::alt) != 0 ? OpenMode::RunOnMachine : OpenMode::Open;
    auto answer = app.open_file(open.pane, open.entry, mode);
    // When open_file says not to enter, its own task is the whole answer. Otherwise only folders
    // and disk images are entered, and another kind does nothing more.
    if (!answer.enter) {
        return std::move(answer.task);
    }
    if (entry->kind == EntryKind::Folder || entry->kind == EntryKind::DiskImage) {
        return entering(app, open.pane, std::move(open.entry));
    }
    return Task::none();
}

Task Handler::operator()(msg::ToggleExpand toggle) {
    app.active = toggle.pane;
    PaneState& pane = app.pane(toggle.pane);
    if (pane.is_expanded(toggle.entry)) {
        pane.collapse(toggle.entry);
        return Task::none();
    }
    if (!pane.expand(toggle.entry)) {
        return Task::none();
    }
    // Uses the current serial without raising it, so several folders can be expanded at once and
    // each answer still counts. Entering another folder meanwhile outdates them.
    return children_task(toggle.pane, app.router, std::move(toggle.entry), app.serial(toggle.pane))
        .map([](ChildrenListed listed) { return Message(std::move(listed)); });
}

Task Handler::operator()(msg::RowClicked click) {
    app.active = click.pane;
    PaneState& pane = app.pane(click.pane);
    const bool shift = (app.modifiers & modifier_bits::shift) != 0;
    const bool control = (app.modifiers & modifier_bits::control) != 0;
    const bool command = (app.modifiers & modifier_bits::command) != 0;
    // Shift wins over the other two: Shift+Control+click selects a range and does not toggle the
    // row.
    if (shift) {
        pane.select_range_to(std::move(click.entry));
    } else if (control || command) {
        pane.toggle_select(std::move(click.entry));
    } else {
        pane.select_only(std::move(click.entry));
    }
    return Task::none();
}

Task Handler::operator()(msg::HoverRow hover) {
    PaneState& pane = app.pane(hover.pane);
    if (pane.hovered == hover.entry) {
        return Task::unchanged();
    }
    pane.hovered = std::move(hover.entry);
    return Task::none();
}

Task Handler::operator()(msg::FocusPane focus) {
    app.active = focus.pane;
    return Task::none();
}

Task Handler::operator()(msg::SelectAll select) {
    app.active = select.pane;
    app.pane(select.pane).select_all();
    return Task::none();
}

Task Handler::operator()(msg::ToggleHidden toggle) {
    app.active = toggle.pane;
    PaneState& pane = app.pane(toggle.pane);
    pane.show_hidden = !pane.show_hidden;
    pane.prune();
    return Task::none();
}

Task Handler::operator()(msg::GoParent parent) {
    const std::uint64_t next = ++app.serial(parent.pane);
    return parent_task(parent.pane, app.router, app.pane(parent.pane).location, next).map([](Listed listed) {
        return Message(std::move(listed));
    });
}

namespace {

// Lists a pane whose location has already moved. The answer must be Refreshed, which only replaces
// the entries, as Listed would call navigate_to a second time. The serial is read after navigated
// has run, so the request carries the number current by then.
Task after_history_move(App& app, PaneId side) {
    Task top = app.navigated(side);
    Task listing = list_task(side, app.router, app.pane(side).location, app.serial(side)).map([](Refreshed refreshed) {
        return Message(std::move(refreshed));
    });
    return Task::batch({std::move(top), std::move(listing)});
}

} // namespace

Task Handler::operator()(msg::GoBack back) {
    if (!app.pane(back.pane).navigate_back()) {
        return Task::none();
    }
    return after_history_move(app, back.pane);
}

Task Handler::operator()(msg::GoForward forward) {
    if (!app.pane(forward.pane).navigate_forward()) {
        return Task::none();
    }
    return after_history_move(app, forward.pane);
}

Task Handler::operator()(msg::SwapSides) {
    std::swap(app.left, app.right);
    // Scroll state is held by side, so it has to move with the panes or each would take over the
    // other's position.
    std::swap(app.scrolled_at[0], app.scrolled_at[1]);
    std::swap(app.list_scroll[0], app.list_scroll[1]);
    // Answers are addressed by side. Without new serials, a listing asked for by the old left pane
    // would land in the pane that now sits on the left.
    ++app.serial(PaneId::Left);
    ++app.serial(PaneId::Right);
    app.config.places.remember_pane(false, Place::from_location(app.left.location.id));
    app.config.places.remember_pane(true, Place::from_location(app.right.location.id));
    app.save_config();
    return Task::batch({reveal::top(PaneId::Left), reveal::top(PaneId::Right), reveal::cursor(app.active)});
}

Task Handler::operator()(msg::Scrolled scrolled) {
    // The pane id doubles as the array slot, which is why SwapSides exchanges slots 0 and 1.
    const auto side = static_cast<std::size_t>(scrolled.pane);
    app.scrolled_at[side] = gui::Clock::now();
    app.list_scroll[side] = PaneScroll{scrolled.offset, scrolled.viewport_height};
    return Task::none();
}

Task Handler::operator()(msg::WindowOpened opened) {
    app.window_size = opened.size;
    app.window_bounds = Bounds{0.0f, 0.0f, opened.size.width, opened.size.height};
    return Task::none();
}

Task Handler::operator()(msg::WindowResized resized) {
    app.window_size = resized.size;
    app.window_bounds = Bounds{0.0f, 0.0f, resized.size.width, resized.size.height};
    return Task::none();
}

Task Handler::operator()(msg::ModifiersChanged changed) {
    // Kept for later: RowClicked and OpenEntry read these bits from app when they run.
    app.modifiers = changed.modifiers;
    return Task::unchanged();
}

Task Handler::operator()(msg::QueueTick) {
    return app.queue_tick();
}

Task Handler::operator()(msg::ConfirmDialog) {
    return app.confirm_mutation_dialog();
}

Task Handler::operator()(msg::BeginCreate begin) {
    return app.begin_create(begin.pane, begin.kind);
}

} // namespace file_manager::app::arms
