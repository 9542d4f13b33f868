/*
 * Runs text searches and definition look-ups on a detached thread and keeps their state in
 * app.search. start and go_to_definition both go through launch, which leaves a RunningSearch
 * holding the receiving end of a channel; poll must then be called until it has taken the outcome
 * from there. Only poll turns an outcome into results, an error, a notice or an opened file, so
 * the thread itself never touches the app.
 */
#include <studio/app/search_in_files/ops.hpp>

#include <studio/app/editor_host/editor_host.hpp>

#include <core/overloaded.hpp>

#include <fmt/format.h>

#include <set>
#include <system_error>
#include <thread>

namespace studio::app::search_in_files {

namespace {

// Several hits can share a file, so the paths go through a set: hits in a, a and b count as 2
// files.
std::size_t distinct_files(const Results& results) {
    std::set<std::filesystem::path> files;
    for (const auto& hit : results.hits)
        files.insert(hit.path);
    return files.size();
}

Task open_in_editor(StudioApp& app, const services::search::Hit& hit, bool new_tab) {
    app.focus = Region::Editor;
    if (new_tab)
        app.editor.open_file_in_new_tab_at(hit.path.string(), hit.line, hit.column);
    else
        app.editor.open_file_at(hit.path.string(), hit.line, hit.column);
    return sync_editor_size(app);
}

// A changed switch repeats the search only when there is an outcome to bring up to date; before
// the first search it just sets the option.
void rerun_when_shown(StudioApp& app) {
    if (app.search.last || app.search.error)
        start(app);
}

} // namespace

// The order of the tests is the precedence: an error hides a running search, which hides the last
// results. Three hits for main in two files out of 40 read "3 hits for main in 2 of 40 files"; a
// single definition reads "1 definition of main in 1 of 40 files".
std::string Panel::summary() const {
    if (error)
        return fmt::format("pattern: {}", *error);
    if (running)
        return "searching…";
    if (last) {
        const auto& r = last->results;
        const std::size_t n = r.hits.size();
        // If a search was both truncated and timed out, only the truncation is told.
        const std::string tail = r.truncated   ? fmt::format(" (first {} shown)", services::search::HIT_LIMIT)
                                 : r.timed_out ? std::string(" (stopped: the search took too long)")
                                               : std::string();
        return fmt::format("{} {}{} {} {} in {} of {} files{}", n,
                           last->kind == SearchKind::Query ? "hit" : "definition", n == 1 ? "" : "s",
                           last->kind == SearchKind::Query ? "for" : "of", last->label, distinct_files(r),
                           r.files_searched, tail);
    }
    return "Search in Files — Enter runs the search";
}

Task update(StudioApp& app, PanelMessage message) {
    Panel& panel = app.search;
    return std::visit(core::Overloaded{
                          [&](panel_msg::QueryChanged& m) {
                              panel.query = std::move(m.text);
                              // The error was about the old text. The last results stay until a
                              // new search replaces them.
                              panel.error.reset();
                              return Task::none();
                          },
                          [&](panel_msg::Clear&) {
                              panel.query.clear();
                              // With the query now empty, start launches nothing: it drops the
                              // results, the error and any running search.
                              start(app);
                              return focus_field();
                          },
                          [&](panel_msg::Run&) {
                              start(app);
                              return Task::none();
                          },
                          [&](panel_msg::ToggleMatchCase&) {
                              panel.match_case = !panel.match_case;
                              rerun_when_shown(app);
                              return Task::none();
                          },
                          [&](panel_msg::ToggleWholeWord&) {
                              panel.whole_word = !panel.whole_word;
                              rerun_when_shown(app);
                              return Task::none();
                          },
                          [&](panel_msg::ToggleRegex&) {
                              panel.regex = !panel.regex;
                              rerun_when_shown(app);
                              return Task::none();
                          },
                          [&](panel_msg::OpenHit& m) {
                              // The index comes from a drawn row, and the results may have been
                              // dropped or replaced by a shorter list since.
                              if (!panel.last || m.index >= panel.last->results.hits.size())
                                  return Task::none();
                              // A copy, so that opening the file does not depend on the panel
                              // keeping these results.
                              const auto hit = panel.last->results.hits[m.index];
                              return open_in_editor(app, hit, true);
                          },
                      },
                      message);
}

void start(StudioApp& app) {
    Panel& panel = app.search;
    if (panel.query.empty()) {
        panel.last.reset();
        panel.error.reset();
        panel.running.reset();
        return;
    }
    // Without a build context the reason becomes a notice, and the panel keeps what it had.
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return;
    }
    launch(app, *context, SearchKind::Query, panel.query, panel.query, panel.options());
}

// Starts a search and returns at once. The detached thread gets its own copies of the project,
// context, pattern and options, since the user may switch project or edit the query while it
// works.
void launch(StudioApp& app, const build::BuildContext& context, SearchKind kind, std::string label, std::string pattern,
            SearchOptions options) {
    if (!app.has_project())
        return;
    Panel& panel = app.search;
    // Numbers start at the newest search: poll drops outcome 4 once 5 has been handed out.
    const std::uint64_t generation = ++panel.generation;
    auto [sender, receiver] = core::channel<Outcome>();
    AbandonFlag abandon;
    try {
        // Which roots exist (and are not inside one another) is looked at on the search's thread too.
        std::thread([sender = std::move(sender), project = *app.project, context, pattern, options, generation,
                     flag = abandon.shared()]() mutable {
            services::search::Limits limits;
            // limits holds a bare pointer; the flag captured by the lambda keeps its target alive
            // for the whole run.
            limits.abandoned = flag.get();
            auto roots = services::search::roots(project, context);
            (void)sender.send(Outcome{generation, services::search::run(std::move(roots), pattern, options, limits)});
        }).detach();
    } catch (const std::system_error& error) {
        app.set_notice(notice_failure(fmt::format("could not start the search: {}", error.what())));
        return;
    }
    // Set only once the thread has started, replacing any earlier search. panel.last is left
    // alone, so the old hits stay listed until the new outcome arrives.
    panel.running = RunningSearch{kind,       std::move(label), std::move(receiver), std::move(pattern),
                                  generation, options,          std::move(abandon)};
    panel.error.reset();
    app.idle = 0;
}

// The target's language decides the pattern and options that find a definition of the name; a name
// it refuses gives a notice and no search.
Task go_to_definition(StudioApp& app, const std::string& name) {
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return Task::none();
    }
    auto query = services::search::definition_query(context->target().language, name);
    if (!query) {
        app.set_notice(notice_attention(std::move(query.error().sentence)));
        return Task::none();
    }
    launch(app, *context, SearchKind::Definition, query->name, query->pattern, query->options);
    return Task::none();
}

Task poll(StudioApp& app) {
    Panel& panel = app.search;
    if (!panel.running)
        return Task::none();
    app.idle = 0;
    // Does not wait: Empty means the thread is still at work, and the search stays in place for
    // the next call.
    auto received = panel.running->receiver.try_recv();
    if (!received && received.error() == core::RecvError::Empty)
        return Task::none();
    // Taken out of the panel before the outcome is looked at, so every path below ends the search.
    RunningSearch running = std::move(*panel.running);
    panel.running.reset();
    // Any error other than Empty means that no outcome will come.
    if (!received) {
        panel.error = "the search ended without a result";
        return Task::none();
    }
    Outcome outcome = std::move(*received);
    if (outcome.generation != panel.generation)
        return Task::none();
    if (!outcome.result) {
        panel.error = std::move(outcome.result.error().sentence);
        return Task::none();
    }
    Results results = std::move(*outcome.result);
    // A query always lands in the panel, even with no hits. A definition look-up goes by its
    // count: none gives a notice, one opens in the editor, and several are listed in the panel.
    if (running.kind == SearchKind::Query) {
        panel.last = LastSearch{running.kind, std::move(running.label), std::move(results)};
        panel.error.reset();
        return Task::none();
    }
    if (results.hits.empty()) {
        app.set_notice(notice_good(
            fmt::format("no definition of {} in the project, attached folders or include paths", running.label)));
        return Task::none();
    }
    if (results.hits.size() == 1)
        return open_in_editor(app, results.hits.front(), false);
    panel.error.reset();
    // The pattern and its options move into the query row, so that Enter or a switch there repeats
    // the search that gave these hits. From then on it runs as a plain query.
    panel.query = running.pattern;
    panel.match_case = running.options.match_case;
    panel.whole_word = running.options.whole_word;
    panel.regex = running.options.regex;
    panel.last = LastSearch{SearchKind::Definition, std::move(running.label), std::move(results)};
    return studio::app::update(app, Message(msg::DockTabSelected{BottomTab::Search}));
}

// Selecting the old query along with the focus lets typing replace it. The id is the one query_row
// gives its input.
Task focus_field() {
    return Task::batch({Task(gui::focus(gui::Id(kFieldId))), Task(gui::select_all(gui::Id(kFieldId)))});
}

} // namespace studio::app::search_in_files
