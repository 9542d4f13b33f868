#include <studio/services/search.hpp>

#include <editor/io/records.hpp>
#include <editor/modes/search.hpp>

#include <text/codec.hpp>

#include <core/read_file.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <algorithm>
#include <set>
#include <system_error>

namespace studio::services::search {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool skipped_folder_name(std::string_view name) {
    return name == "node_modules" || name == "target" || name == "build";
}

std::uint32_t compile_flags(SearchOptions options) {
    namespace es = editor::modes::search;
    return (options.match_case ? es::kMatchCase : 0) | (options.whole_word ? es::kWholeWord : 0) |
           (options.regex ? es::kRegex : 0);
}

struct Entry {
    std::string name;
    fs::path path;
    bool folder = false;
};

// One search: the compiled pattern, what has been visited, and the results growing.
class Walk {
  public:
    Walk(const editor::modes::search::Compiled& pattern, bool whole_text_first, Results& results, const Limits& limits)
        : pattern_(pattern), whole_text_first_(whole_text_first), results_(results), limits_(limits),
          deadline_(Clock::now() + limits.time) {}

    void root(std::size_t index) {
        std::vector<fs::path> stack{results_.roots[index].path};
        std::error_code ec;
        if (auto canonical = fs::canonical(stack.front(), ec); !ec)
            folders_.insert(canonical);
        while (!stack.empty() && !stopped_) {
            fs::path folder = std::move(stack.back());
            stack.pop_back();
            for (Entry& entry : entries(folder)) {
                if (stopped_)
                    return;
                if (entry.folder) {
                    // A folder reached again (a link back up the tree, or to a sibling) is walked once.
                    auto canonical = fs::canonical(entry.path, ec);
                    if (!ec && folders_.insert(canonical).second)
                        stack.push_back(std::move(entry.path));
                } else {
                    file(entry.path, index);
                }
            }
        }
    }

    bool stopped() const { return stopped_; }

  private:
    // The folder's entries that the search looks at, in descending byte order of their names.
    std::vector<Entry> entries(const fs::path& folder) {
        std::vector<Entry> out;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            return out;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const fs::path& path = it->path();
            std::string name = path.filename().string();
            if (name.empty() || !core::utf8::is_valid(name) || name.front() == '.')
                continue;
            std::error_code status_error;
            const fs::file_status status = fs::status(path, status_error); // follows links
            if (status_error)
                continue;
            const bool folder = fs::is_directory(status);
            if (folder && skipped_folder_name(name))
                continue;
            // Only folders and regular files: a FIFO or a device would block the reader.
            if (!folder && !fs::is_regular_file(status))
                continue;
            out.push_back({std::move(name), path, folder});
        }
        std::ranges::sort(out, std::greater<>{}, &Entry::name);
        return out;
    }

    void file(const fs::path& path, std::size_t root) {
        if (Clock::now() >= deadline_) {
            results_.timed_out = true;
            stopped_ = true;
            return;
        }
        if (limits_.abandoned != nullptr && limits_.abandoned->load(std::memory_order_relaxed)) {
            stopped_ = true;
            return;
        }
        std::error_code ec;
        fs::path canonical = fs::canonical(path, ec);
        if (ec || !files_.insert(std::move(canonical)).second)
            return;
        auto bytes = core::read_regular_file(path, MAX_FILE_BYTES);
        if (!bytes || editor::io::is_binary(*bytes))
            return;
        text::DecodedText decoded = text::codec::decode(std::move(*bytes));
        ++results_.files_searched;
        lines(decoded.text, path, root);
    }

    void lines(std::string_view text, const fs::path& path, std::size_t root) {
        // Most files hold no match: one pass over the whole text settles that before the lines are split.
        if (whole_text_first_) {
            auto anywhere = editor::modes::search::find_with(pattern_, text, limits_.abandoned);
            if (anywhere && anywhere->empty())
                return;
        }
        std::size_t number = 0;
        std::size_t at = 0;
        while (at < text.size() && !stopped_) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++number;
            at = end + 1;
            if ((number & 0xFFF) == 0 && Clock::now() >= deadline_) {
                results_.timed_out = true;
                stopped_ = true;
                return;
            }
            // A line on which the pattern runs into the engine's limits counts as not matching.
            auto matches = editor::modes::search::find_with(pattern_, line, limits_.abandoned);
            if (!matches)
                continue;
            for (const auto& match : *matches) {
                if (results_.hits.size() == HIT_LIMIT) {
                    results_.truncated = true;
                    stopped_ = true;
                    return;
                }
                results_.hits.push_back(Hit{path, std::string(core::utf8::trim(line)), root, number, match.start + 1});
            }
        }
    }

    const editor::modes::search::Compiled& pattern_;
    const bool whole_text_first_;
    Results& results_;
    const Limits& limits_;
    Clock::time_point deadline_;
    std::set<fs::path> files_;
    std::set<fs::path> folders_;
    bool stopped_ = false;
};

} // namespace

std::string SearchRoot::name() const {
    const fs::path last = path.filename();
    if (!last.empty())
        return core::utf8::to_lossy(last.string());
    // "/work/project/" names its folder in the component before the empty last one.
    const fs::path parent_name = path.parent_path().filename();
    if (path.has_relative_path() && !parent_name.empty())
        return core::utf8::to_lossy(parent_name.string());
    return core::utf8::to_lossy(path.string());
}

std::string Results::relative_path(const Hit& hit) const {
    if (hit.root < roots.size()) {
        const fs::path& base = roots[hit.root].path;
        auto b = base.begin(), p = hit.path.begin();
        for (; b != base.end() && p != hit.path.end() && *b == *p; ++b, ++p) {
        }
        // A trailing separator on the root leaves one empty last component.
        if (b != base.end() && b->empty())
            ++b;
        if (b == base.end()) {
            fs::path rest;
            for (; p != hit.path.end(); ++p)
                rest /= *p;
            return core::utf8::to_lossy(rest.string());
        }
    }
    return core::utf8::to_lossy(hit.path.string());
}

std::expected<Results, SearchError> run(std::vector<SearchRoot> roots, std::string_view query, SearchOptions options,
                                        const Limits& limits) {
    Results results;
    results.roots = std::move(roots);
    if (query.empty())
        return results;
    auto compiled = editor::modes::search::compile(query, compile_flags(options));
    if (!compiled)
        return std::unexpected(SearchError{Fault::Pattern, std::move(compiled.error())});
    const auto pattern = std::move(*compiled);
    // A literal without a line break matches in the whole text exactly when it matches in one of its lines
    // (a line's ends are word boundaries either way), so the whole text can be asked first.
    const bool whole_text_first = !options.regex && query.find('\n') == std::string_view::npos;
    Walk walk(pattern, whole_text_first, results, limits);
    for (std::size_t i = 0; i < results.roots.size() && !walk.stopped(); ++i)
        walk.root(i);
    return results;
}

} // namespace studio::services::search
