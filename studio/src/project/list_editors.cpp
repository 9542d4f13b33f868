/*
 * Edits two lists of rows, include search paths and distribution inputs, as drafts separate from
 * the project data. Draft::from copies the stored values into rows with fresh ids, update applies
 * one action at a time, and paths or assets checks the rows and converts them back. Choosing a
 * file or folder takes two steps: update returns a picker request, and the choice comes back later
 * as another action. Rows are found by id, because positions shift while a picker is open.
 */
#include <studio/project/list_editors.hpp>

#include <studio/project/folders.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace studio::project {

namespace {

std::string lossy(const std::filesystem::path& path) {
    return core::utf8::to_lossy(path.native());
}

template <class Rows> auto find_row(Rows& rows, std::uint64_t id) {
    return std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; });
}

template <class Rows> bool remove_row(Rows& rows, std::uint64_t id) {
    auto row = find_row(rows, id);
    if (row == rows.end()) {
        return false;
    }
    rows.erase(row);
    return true;
}

// Swaps the row with its neighbour. Returns false when the id is unknown or the row is already at
// the end it should move towards: in a list of three, the row at index 2 cannot go down because 2
// + 1 >= 3.
template <class Rows> bool move_row(Rows& rows, std::uint64_t id, bool up) {
    auto row = find_row(rows, id);
    if (row == rows.end()) {
        return false;
    }
    const auto at = static_cast<std::size_t>(row - rows.begin());
    if ((up && at == 0) || (!up && at + 1 >= rows.size())) {
        return false;
    }
    std::swap(rows[at], rows[up ? at - 1 : at + 1]);
    return true;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// For "  disk  " the first kept index is 2 and the last is 5, so four characters are copied. Text
// that is entirely whitespace gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// Ids start at 1, which keeps them apart from the 0 sent with picker requests that belong to no
// row.
std::atomic<std::uint64_t> include_counter{1};
std::atomic<std::uint64_t> distribution_counter{1};

} // namespace

std::string stored_pick(const std::filesystem::path& picked, const std::filesystem::path& project_folder) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(picked, error);
    // The pick is resolved first, then stored relative to the project folder where possible. If it
    // cannot be resolved, the path as picked is used instead.
    return lossy(folders::relative_to(error ? picked : canonical, project_folder));
}

namespace include_paths {

// One counter serves every draft, so an action left over from an earlier draft does not match a
// row in a newer one.
std::uint64_t next_id() {
    return include_counter.fetch_add(1);
}

Draft Draft::from(const std::vector<std::filesystem::path>& source_roots) {
    Draft draft;
    for (const auto& root : source_roots) {
        draft.rows.push_back({lossy(root), next_id()});
    }
    return draft;
}

std::expected<std::vector<std::filesystem::path>, ProjectError> Draft::paths() const {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows may be blank while being edited; the check happens on conversion. The message
        // counts rows from 1.
        if (blank(rows[i].text)) {
            return std::unexpected(ProjectError{
                Fault::Row, fmt::format("Include search path {} is blank; enter a folder or remove the row", i + 1)});
        }
        // The text is passed on as typed, including spaces at its ends, unlike distribution names,
        // which are trimmed.
        paths.emplace_back(rows[i].text);
    }
    return paths;
}

// The first field of the outcome tells whether the action was applied to the rows. Actions that
// work on the draft alone come first, so they succeed without a project folder; browsing and its
// result need one.
EditOutcome update(Draft* draft, const std::optional<std::filesystem::path>& project_folder, const Action& action) {
    if (!draft) {
        return {};
    }
    if (std::get_if<Add>(&action)) {
        draft->rows.push_back({"", next_id()});
        return {true, std::nullopt};
    }
    if (const auto* edit = std::get_if<Edit>(&action)) {
        auto row = find_row(draft->rows, edit->id);
        if (row == draft->rows.end()) {
            return {};
        }
        row->text = edit->text;
        return {true, std::nullopt};
    }
    if (const auto* remove = std::get_if<Remove>(&action)) {
        return {remove_row(draft->rows, remove->id), std::nullopt};
    }
    if (const auto* move = std::get_if<Move>(&action)) {
        return {move_row(draft->rows, move->id, move->up), std::nullopt};
    }
    if (!project_folder) {
        return {};
    }
    if (const auto* browse = std::get_if<Browse>(&action)) {
        auto row = find_row(draft->rows, browse->id);
        if (row == draft->rows.end()) {
            return {};
        }
        // Relative text is joined to the project folder, while an absolute path replaces it. The
        // row's id goes along so that the result can find its way back.
        return {false, PickerRequest{PickerRequest::Kind::Folder, "Choose include search folder",
                                     *project_folder / row->text, row->id}};
    }
    const auto& picked = std::get<Picked>(action);
    if (!picked.folder) {
        return {};
    }
    // Handled as an ordinary edit, so a pick for a row removed in the meantime changes nothing.
    return update(draft, project_folder, Edit{picked.id, stored_pick(*picked.folder, *project_folder)});
}

} // namespace include_paths

namespace distribution_inputs {

std::uint64_t next_id() {
    return distribution_counter.fetch_add(1);
}

Draft Draft::from(const std::vector<Asset>& assets) {
    Draft draft;
    for (const Asset& asset : assets) {
        Entry entry;
        entry.id = next_id();
        entry.source = lossy(asset.source);
        // An asset without a name shows its file name. For a file row, assets then stores that
        // text as an explicit name.
        entry.name = asset.name ? *asset.name : lossy(asset.source.filename());
        entry.kind = asset.kind;
        draft.rows.push_back(std::move(entry));
    }
    return draft;
}

std::expected<std::vector<Asset>, ProjectError> Draft::assets() const {
    std::vector<Asset> assets;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Entry& row = rows[i];
        if (row.source.empty()) {
            return std::unexpected(ProjectError{
                Fault::Row, fmt::format("Distribution source {} has no path; remove it and choose it again", i + 1)});
        }
        Asset asset{row.source, row.kind, std::nullopt};
        // Names are kept for single files; one on a folder-contents row is dropped. A name of
        // nothing but whitespace leaves the asset unnamed.
        if (row.kind == AssetKind::File) {
            if (auto name = trimmed(row.name); !name.empty()) {
                asset.name = std::move(name);
            }
        }
        assets.push_back(std::move(asset));
    }
    return assets;
}

EditOutcome update(Draft* draft, const std::optional<std::filesystem::path>& project_folder, const Action& action) {
    // Opening a picker needs a project folder but no draft, so this comes before the draft check.
    // Adding the picked items does need the draft.
    if (std::get_if<AddFiles>(&action) || std::get_if<AddFolder>(&action)) {
        if (!project_folder) {
            return {};
        }
        const bool files = std::get_if<AddFiles>(&action) != nullptr;
        return {false, PickerRequest{files ? PickerRequest::Kind::Files : PickerRequest::Kind::Folder,
                                     files ? "Add distribution files" : "Add distribution folder contents",
                                     *project_folder, 0}};
    }
    if (!draft) {
        return {};
    }
    if (const auto* rename = std::get_if<Rename>(&action)) {
        auto row = find_row(draft->rows, rename->id);
        if (row == draft->rows.end()) {
            return {};
        }
        row->name = rename->text;
        return {true, std::nullopt};
    }
    if (const auto* remove = std::get_if<Remove>(&action)) {
        return {remove_row(draft->rows, remove->id), std::nullopt};
    }
    if (const auto* move = std::get_if<Move>(&action)) {
        return {move_row(draft->rows, move->id, move->up), std::nullopt};
    }
    if (!project_folder) {
        return {};
    }
    if (const auto* picked = std::get_if<FilesPicked>(&action)) {
        if (!picked->files || picked->files->empty()) {
            return {};
        }
        for (const auto& file : *picked->files) {
            // The name comes from the path as picked, while the source is resolved. A picked link
            // therefore keeps its own name although the stored path leads to its target.
            draft->rows.push_back(
                {stored_pick(file, *project_folder), lossy(file.filename()), next_id(), AssetKind::File});
        }
        return {true, std::nullopt};
    }
    const auto& folder = std::get<FolderPicked>(action);
    if (!folder.folder) {
        return {};
    }
    draft->rows.push_back({stored_pick(*folder.folder, *project_folder), "", next_id(), AssetKind::FolderContents});
    return {true, std::nullopt};
}

} // namespace distribution_inputs

} // namespace studio::project
