/*
 * Converts between a stored project target and the text form that the dialog edits, and changes
 * the manifest's names and target list. form_for fills in defaults for an unset command or program
 * name, and draft_target turns the edited text back into a target or returns the first refusal.
 * Edits to the manifest are made on a copy that must pass validation before it replaces the
 * original, so a failed edit changes nothing.
 */
#include <studio/app/settings/target/target_form.hpp>

#include <studio/build/toolchain.hpp>
#include <studio/project/project_template.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <unicode/unistr.h>

#include <algorithm>

namespace studio::app::dialogs {

namespace {

std::string upper(std::string_view text) {
    std::string out;
    // ICU maps letters beyond ASCII too, and the result can be longer than the input: "straße"
    // becomes "STRASSE".
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper()
        .toUTF8String(out);
    return out;
}

std::string debug_quoted(std::string_view text) {
    // The sentence names the text as typed, escaped the way a debug print would show it.
    std::string out = "\"";
    for (char c : text) {
        // Only quotes and backslashes are escaped, so a"b comes out as "a\"b". Other bytes pass
        // through one by one, which keeps multi-byte UTF-8 intact.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string trimmed(std::string_view text) {
    return std::string(core::utf8::trim(text));
}

} // namespace

// A toolchain without a registered adapter yields an empty line, which form_for then shows as a
// blank command.
std::string factory_command(std::string_view toolchain) {
    if (const auto* adapter = build::toolchain(toolchain))
        return std::string(adapter->command_template());
    return {};
}

// Decides whether the command counts as the default, which draft_target leaves unstored and the
// target page uses to switch off its reset button. Spaces around the typed line don't count as an
// edit. A toolchain outside the list gets false whatever its command says.
bool TargetForm::command_is_factory() const {
    static constexpr std::array<std::string_view, 5> known{"kickassembler", "petcat", "acme", "vasm", "vbcc"};
    if (std::ranges::find(known, toolchain) == known.end())
        return false;
    return core::utf8::trim(command) == factory_command(toolchain);
}

TargetForm form_for(const project::Target& target) {
    TargetForm form;
    form.name = target.name;
    form.toolchain = target.toolchain;
    form.run_target = target.run_target;
    form.run_arguments = target.run_arguments;
    form.entry = settings::path_text(target.entry);
    form.distribution_rows = project::distribution_inputs::Draft::from(target.assets);
    form.include_rows = project::include_paths::Draft::from(target.source_roots);
    if (auto stored = target.distribution_settings()) {
        DistributionDraft draft;
        draft.format = stored->format == project::DistributionFormat::D64 ? "D64" : "D81";
        draft.disk_name = stored->disk_name;
        draft.disk_id = stored->disk_id;
        if (stored->program_name) {
            draft.program_name = *stored->program_name;
        } else {
            // Without a stored name the entry's stem is offered in capitals, so src/main.asm gives
            // MAIN. An entry with no stem gives PROGRAM.
            const std::string stem = settings::path_text(target.entry.stem());
            draft.program_name = stem.empty() ? "PROGRAM" : upper(stem);
        }
        form.distribution = std::move(draft);
    }
    form.settings = target.settings;
    form.command = target.command ? *target.command : factory_command(target.toolchain);
    return form;
}

std::expected<project::Target, project::ProjectError> TargetForm::draft_target(const project::Target& base) const {
    const std::string entry_text = trimmed(entry);
    auto assets = TAMLORE_TRY(distribution_rows.assets());
    std::optional<project::Distribution> stored;
    if (distribution) {
        project::Distribution d;
        if (distribution->format == "D64")
            d.format = project::DistributionFormat::D64;
        else if (distribution->format == "D81")
            d.format = project::DistributionFormat::D81;
        else
            return std::unexpected(
                project::ProjectError{project::Fault::Field, fmt::format("unsupported distribution format {}",
                                                                         debug_quoted(distribution->format))});
        d.disk_name = trimmed(distribution->disk_name);
        if (d.disk_name.empty())
            return std::unexpected(project::ProjectError{project::Fault::Field, "Distribution disk name is blank"});
        d.disk_id = trimmed(distribution->disk_id);
        // Characters are counted rather than bytes, so "éa" is long enough although it takes three
        // bytes in UTF-8.
        if (core::utf8::char_count(d.disk_id) != 2)
            return std::unexpected(project::ProjectError{project::Fault::Field,
                                                         "Distribution disk ID must contain exactly two characters"});
        // A blank name is left unset, and form_for then derives one from the entry the next time
        // it fills a form.
        if (auto program = trimmed(distribution->program_name); !program.empty())
            d.program_name = std::move(program);
        stored = std::move(d);
    }
    auto roots = TAMLORE_TRY(include_rows.paths());
    std::optional<std::string> stored_command;
    // Only a line that differs from the default is stored. An untouched or cleared command stays
    // unset, and form_for shows the toolchain's template for it again.
    if (auto line = trimmed(command); !line.empty() && !command_is_factory())
        stored_command = std::move(line);

    // The form's values are written after the toolchain is switched, so they win over whatever
    // with_toolchain put in the same fields. Anything the form doesn't carry comes from this
    // starting point.
    project::Target target = project::with_toolchain(base, toolchain);
    target.run_target = run_target;
    target.run_arguments = run_arguments;
    target.entry = std::filesystem::path(entry_text);
    target.source_roots = std::move(roots);
    target.assets = std::move(assets);
    target.distribution = std::move(stored);
    target.command = std::move(stored_command);
    target.settings = settings;
    return target;
}

std::expected<void, project::ManifestError> remove_target(project::ProjectManifest& manifest, std::string_view name) {
    auto found = std::ranges::find(manifest.targets, name, &project::Target::name);
    if (found == manifest.targets.end())
        return std::unexpected(project::ManifestError::unknown_target(std::string(name)));
    // Checked after the lookup, so a wrong name is reported as unknown even when only one target
    // is left.
    if (manifest.targets.size() == 1)
        return std::unexpected(project::ManifestError::last_target());
    project::ProjectManifest copy = manifest;
    // The iterator belongs to the original list and can't be used on the copy, so its offset is
    // carried over: the third target gives 2.
    copy.targets.erase(copy.targets.begin() + (found - manifest.targets.begin()));
    // The default has to name a target that still exists. Removing the default "a" from a, b, c
    // makes "b" the default, as it is now at the front.
    if (copy.default_target == name)
        copy.default_target = copy.targets.front().name;
    TAMLORE_TRY_VOID(project::validate(copy));
    manifest = std::move(copy);
    return {};
}

std::expected<void, project::ManifestError> rename_target(project::ProjectManifest& manifest, std::string_view old_name,
                                                          std::string_view new_name) {
    if (core::utf8::trim(new_name).empty())
        return std::unexpected(project::ManifestError::empty_name());
    auto found = std::ranges::find(manifest.targets, old_name, &project::Target::name);
    if (found == manifest.targets.end())
        return std::unexpected(project::ManifestError::unknown_target(std::string(old_name)));
    // Must come before the duplicate check, which would find the target itself and refuse a rename
    // to its own name.
    if (old_name == new_name)
        return project::validate(manifest);
    if (manifest.find_target(new_name) != nullptr)
        return std::unexpected(project::ManifestError::duplicate_target(std::string(new_name)));
    project::ProjectManifest copy = manifest;
    copy.targets[static_cast<std::size_t>(found - manifest.targets.begin())].name = std::string(new_name);
    // The default is stored by name, so it has to follow the rename or it would point at a target
    // that no longer exists.
    if (copy.default_target == old_name)
        copy.default_target = std::string(new_name);
    TAMLORE_TRY_VOID(project::validate(copy));
    manifest = std::move(copy);
    return {};
}

std::expected<void, project::ManifestError> set_name(project::ProjectManifest& manifest, std::string_view name) {
    auto text = core::utf8::trim(name);
    if (text.empty())
        return std::unexpected(project::ManifestError::empty_name());
    project::ProjectManifest copy = manifest;
    // The trimmed text is stored, so spaces typed around the project name are dropped.
    copy.name = std::string(text);
    TAMLORE_TRY_VOID(project::validate(copy));
    manifest = std::move(copy);
    return {};
}

} // namespace studio::app::dialogs
