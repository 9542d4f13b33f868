/*
 * Runs the context menu's messages and keys against the app's state. Opening a menu shows it at
 * once with what is already known and, where more can be learnt, starts a background task that
 * reads the file's head or checks its opener. The answer comes back as another message, is matched
 * to the open menu by entry, and the rows are built anew. An answer for a menu that has closed or
 * moved to another entry leaves the menu as it is.
 */
#include <file_manager/app/app.hpp>
#include <file_manager/app/context/head_job.hpp>
#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/classify.hpp>

#include <fmt/format.h>

namespace file_manager::app {

namespace {

// A prompt, card, dialog or picker keeps the menu from opening; show checks this before it touches
// the pane.
bool surface_open(const App& app) {
    return app.close_prompt.prompt || app.card != Card::None || app.dialog || app.picker;
}

// True when the menu opens with its head already settled as Known, so no row waits for a read.
bool skips_head_read(const PaneState& pane, const Entry& entry) {
    if (entry.kind != EntryKind::File && entry.kind != EntryKind::DiskImage) {
        return true;
    }
    // Files on the MEGA65 card are never read for the menu: every read drives the card's tool.
    return !pane.location.capabilities.supports(Capability::Read) ||
           pane.location.id.provider.text().starts_with("mega65");
}

// Needs an open menu, since it dereferences app.context_menu unchecked. Callers first store a
// changed head, opener or run, because the rows are derived from those fields.
void rebuild(App& app) {
    ContextMenu& menu = *app.context_menu;
    menu.entries = context::context_entries(app, menu.pane, menu.entry, menu.head, menu.opener, menu.run);
}

Task show(App& app, context_msg::Show&& show) {
    if (surface_open(app)) {
        return Task::none();
    }
    PaneState& pane = app.pane(show.pane);
    const Entry* listed = pane.entry(show.entry);
    if (listed == nullptr) {
        return Task::none();
    }
    // The copy stays usable while the cursor and selection change below; the menu and the job each
    // get their own from it.
    Entry entry = *listed;
    app.active = show.pane;
    // With three entries selected, opening the menu on one of them keeps all three and moves only
    // the cursor; opening it on a fourth selects that one alone.
    if (pane.selection.contains(entry.id)) {
        pane.cursor = entry.id;
    } else {
        pane.select_only(entry.id);
    }
    const auto local = entry_local_path(*app.router, entry.id);
    ContextMenu menu;
    menu.entry = entry;
    menu.position = app.cursor;
    menu.pane = show.pane;
    Task task;
    if (skips_head_read(pane, entry)) {
        menu.head = file_head::Known{};
        if (local && entry.kind == EntryKind::Folder) {
            // A folder is never a regular file, so its name alone decides.
            menu.opener = context::never_open_by_name(*local);
        } else if (local) {
            // The job runs after this function has returned, so it captures copies of the router,
            // id and path, not references into the app or the pane.
            task = gui::blocking([router = app.router, id = entry.id,
                                  path = *local]() { return context::run_opener_check(router, id, path); },
                                 [](Message message) { return message; });
        }
    } else {
        // Reading stands until HeadLoaded replaces it with Known or Unreadable.
        menu.head = file_head::Reading{};
        // Without remembered run settings both emulator choices go into the job as nullopt.
        const auto remembered = app.config.run;
        context::HeadJob job{app.router,
                             entry,
                             local,
                             app.setup_file,
                             app.keychain,
                             remembered ? remembered->amiga : std::nullopt,
                             remembered ? remembered->floppy_emulator : std::nullopt,
                             context::head_cap,
                             app.job_limits.set_up};
        task = gui::blocking([job = std::move(job)]() { return context::run_head_job(job); },
                             [](Message message) { return message; });
    }
    // The menu has to be stored before rebuild, which works on app.context_menu and not on the
    // local one.
    app.context_menu = std::move(menu);
    rebuild(app);
    return task;
}

// Two ids match when provider, location and entry agree; the location is compared by its opaque
// part, not by any display text.
bool same_entry(const EntryId& a, const EntryId& b) {
    return a.provider() == b.provider() && a.location.opaque == b.location.opaque && a.opaque == b.opaque;
}

Task head_loaded(App& app, context_msg::HeadLoaded&& loaded) {
    // If a menu on one file is replaced by a menu on another before the first read ends, the first
    // answer fails this test and is dropped.
    if (!app.context_menu || !same_entry(app.context_menu->entry.id, loaded.entry)) {
        return Task::none();
    }
    ContextMenu& menu = *app.context_menu;
    if (loaded.result) {
        // A host name that gives no path leaves the file unclassified, but the head still counts
        // as Known.
        const auto name = host_path::bytes_path(menu.entry.host_name);
        menu.head = file_head::Known{name ? emulators::classify(name->native(), *loaded.result) : std::nullopt,
                                     loaded.facts.opens_in_editor};
    } else {
        menu.head = file_head::Unreadable{std::move(loaded.result.error())};
    }
    // Only a file with a local path has its opener checked by the job. For others the opener set
    // in show is kept, so an unchecked answer is not taken for permission to open.
    if (loaded.facts.opener_checked) {
        menu.opener = std::move(loaded.facts.never_open);
    }
    menu.run = std::move(loaded.facts.run);
    rebuild(app);
    return Task::none();
}

Task default_app_answered(App& app, context_msg::DefaultAppAnswered&& answered) {
    if (answered.error) {
        app.notify(failure(fmt::format("Could not open {}: {}", answered.name, *answered.error)));
    } else {
        app.notify(fmt::format("Opened {} in its default app.", answered.name), NoticeTone::Neutral);
    }
    return Task::none();
}

// Works from the pane's cursor, so it needs no open menu. Without a cursor, a listed entry or a
// local path it does nothing.
Task open_with_default_app(App& app, PaneId side) {
    const PaneState& pane = app.pane(side);
    const Entry* entry = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
    if (entry == nullptr) {
        return Task::none();
    }
    auto local = entry_local_path(*app.router, entry->id);
    if (!local) {
        return Task::none();
    }
    return app.open_in_default_app(std::move(*local), entry->name);
}

Task opener_checked(App& app, context_msg::OpenerChecked&& checked) {
    // One answer can serve both the cursor's entry and the menu's. The refusal is copied here and
    // moved only in the second use, so the order matters.
    if (app.cursor_opener && same_entry(app.cursor_opener->first, checked.entry)) {
        app.cursor_opener->second = checked.refusal;
    }
    if (app.context_menu && same_entry(app.context_menu->entry.id, checked.entry)) {
        app.context_menu->opener = std::move(checked.refusal);
        rebuild(app);
    }
    return Task::none();
}

} // namespace

Task App::context_message(ContextMessage message) {
    return std::visit(
        [this](auto&& m) -> Task {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, context_msg::Show>) {
                return show(*this, std::move(m));
            } else if constexpr (std::is_same_v<T, context_msg::HeadLoaded>) {
                return head_loaded(*this, std::move(m));
            } else if constexpr (std::is_same_v<T, context_msg::Highlight>) {
                if (context_menu) {
                    context_menu->highlighted = m.index;
                }
                return Task::none();
            } else if constexpr (std::is_same_v<T, context_msg::Close>) {
                context_menu.reset();
                return Task::none();
            } else if constexpr (std::is_same_v<T, context_msg::Choose>) {
                // The menu closes before the chosen message runs, so whatever that message opens
                // is not closed again. A choice without a message only closes the menu.
                context_menu.reset();
                return m.message ? update(Message(*m.message)) : Task::none();
            } else if constexpr (std::is_same_v<T, context_msg::OpenWithDefaultApp>) {
                return open_with_default_app(*this, m.pane);
            } else if constexpr (std::is_same_v<T, context_msg::DefaultAppAnswered>) {
                return default_app_answered(*this, std::move(m));
            } else if constexpr (std::is_same_v<T, context_msg::OpenerChecked>) {
                return opener_checked(*this, std::move(m));
            } else {
                notify(attention(fmt::format("Did not open {}. {}.", m.name, m.reason)));
                return Task::none();
            }
        },
        std::move(message));
}

Task App::context_key(const gui::Key& key) {
    if (!context_menu) {
        return Task::none();
    }
    auto outcome = ui::context_menu::handle_key(context_menu->entries, context_menu->highlighted, key);
    // Returns straight after update, because the activated message may itself close the menu and
    // context_menu must not be dereferenced after that.
    if (auto* activate = std::get_if<ui::context_menu::outcome::Activate<Message>>(&outcome)) {
        return update(std::move(activate->message));
    }
    if (std::holds_alternative<ui::context_menu::outcome::Close>(outcome)) {
        context_menu.reset();
    } else if (auto* select = std::get_if<ui::context_menu::outcome::Select>(&outcome)) {
        context_menu->highlighted = select->selection;
    }
    return Task::none();
}

} // namespace file_manager::app
