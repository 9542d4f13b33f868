/*
 * Maps the project manifest to and from JSON. The Schema and Variants specialisations describe the
 * fields and words, and read_manifest and write_manifest run the core JSON code over them. Assets
 * are the exception: they are read by hand, because an element may be a bare string or an object,
 * and they go out through the general writer. Parse and encoding failures come back as
 * ProjectError.
 */
#include <studio/project/manifest.hpp>
#include <studio/project/text.hpp>

#include <core/json.hpp>
#include <core/try.hpp>

#include <array>

namespace core::json {
using studio::project::Asset;
using studio::project::AssetKind;
using studio::project::Distribution;
using studio::project::DistributionFormat;
using studio::project::ProjectManifest;
using studio::project::Target;

template <> struct Variants<DistributionFormat> {
    static constexpr std::array list{std::pair{"d64", DistributionFormat::D64},
                                     std::pair{"d81", DistributionFormat::D81}};
};

// read_asset_object spells out these same words, so a new or renamed kind has to be changed in
// both places.
template <> struct Variants<AssetKind> {
    static constexpr std::array list{std::pair{"file", AssetKind::File},
                                     std::pair{"folder-contents", AssetKind::FolderContents}};
};

template <> struct Schema<Distribution> {
    static const Record<Distribution>& record() {
        static const Record<Distribution> r{
            "Distribution",
            {
                required("format", &Distribution::format),
                required("disk_name", &Distribution::disk_name),
                required("disk_id", &Distribution::disk_id),
                optional("program_name", &Distribution::program_name, Write::UnlessEmpty),
            }};
        return r;
    }
};

// The current shape of an asset: an object.
template <> struct Schema<Asset> {
    static const Record<Asset>& record() {
        // A function-local static is built on first use and then shared, so later calls return the
        // same record. The kind is left out for a plain file, which works because reading an
        // object without a kind leaves the default from read_asset's caller in place.
        static const Record<Asset> r{
            "Full",
            {
                required("source", &Asset::source),
                optional("kind", &Asset::kind).skip_if([](const Asset& a) { return a.kind == AssetKind::File; }),
                optional("name", &Asset::name, Write::UnlessEmpty),
            }};
        return r;
    }
};

namespace {

Error no_matching_shape() {
    return custom("data did not match any variant of untagged enum Repr");
}

// The object shape of an asset, checked once the whole object is read: a key given twice, a missing
// "source" or a value of the wrong kind means the element has neither shape.
Status read_asset_object(Reader& r, Asset& out, bool& matches) {
    // Keys can arrive in any order, so the values are held here and judged after the object has
    // been read. The returned Status reports a failure while reading; matches separately reports
    // whether a well-formed object has the right shape.
    std::optional<Value> source, kind, name;
    matches = true;
    auto status = r.read_object("struct Full", [&](std::string_view key) -> Status {
        std::optional<Value>* slot = key == "source" ? &source
                                     : key == "kind" ? &kind
                                     : key == "name" ? &name
                                                     : nullptr;
        if (auto c = r.colon(); !c)
            return c;
        // Unknown keys are passed over and do not affect the match, even when repeated.
        if (!slot)
            return r.skip_value();
        auto value = TAMLORE_TRY(r.read_value());
        // A repeated key spoils the match, but reading goes on so that the reader ends up past the
        // whole object.
        if (slot->has_value())
            matches = false;
        *slot = std::move(value);
        return {};
    });
    if (!status)
        return status;
    if (!source || !source->as_string())
        matches = false;
    // A null kind or name is treated like an absent one and leaves the value in out unchanged.
    if (kind && !kind->is_null()) {
        const std::string* word = kind->as_string();
        if (word && *word == "file")
            out.kind = AssetKind::File;
        else if (word && *word == "folder-contents")
            out.kind = AssetKind::FolderContents;
        else
            matches = false;
    }
    if (name && !name->is_null()) {
        if (const std::string* text = name->as_string())
            out.name = *text;
        else
            matches = false;
    }
    // matches guarantees here that source holds a string, so both dereferences are valid. On a
    // mismatch out may already have a new kind or name, so the caller must discard it.
    if (matches)
        out.source = *source->as_string();
    return {};
}

// An element of "assets": a bare path string (the older shape) or an object. Like an untagged choice,
// the whole value is read first, so a value of neither shape fails as one, after the value.
Status read_asset(Reader& r, Asset& out) {
    const auto next = r.peek_token();
    if (next == '"') {
        // A bare string such as "art/logo.bin" becomes a File asset with that source and no name.
        out = Asset{TAMLORE_TRY(r.read_string("path string")), AssetKind::File, std::nullopt};
        return {};
    }
    if (next == '{') {
        bool matches = false;
        // A reading error is passed on as it is, ahead of the general mismatch message.
        if (auto s = read_asset_object(r, out, matches); !s)
            return s;
        if (matches)
            return {};
        return std::unexpected(no_matching_shape());
    }
    // A number, array or other value is consumed first, so malformed JSON inside it is reported in
    // preference to the wrong shape.
    if (auto skipped = r.skip_value(); !skipped)
        return skipped;
    return std::unexpected(no_matching_shape());
}

} // namespace

template <> struct Schema<Target> {
    static const Record<Target>& record() {
        // The assets field has its own reader, writer and emptiness test because of its two input
        // shapes. An asset read from a bare string is written back as an object.
        static const Record<Target> r{"Target",
                                      {
                                          required("name", &Target::name),
                                          required("machine", &Target::machine),
                                          required("language", &Target::language),
                                          required("dialect", &Target::dialect),
                                          required("toolchain", &Target::toolchain),
                                          required("run_target", &Target::run_target),
                                          optional("run_arguments", &Target::run_arguments, Write::UnlessEmpty),
                                          required("entry", &Target::entry),
                                          optional("source_roots", &Target::source_roots),
                                          custom<Target>(
                                              "assets", false,
                                              [](Reader& r, Target& t) {
                                                  // The array replaces whatever the target held
                                                  // before, rather than adding to it.
                                                  t.assets.clear();
                                                  return r.read_array("a sequence", [&]() -> Status {
                                                      Asset asset;
                                                      // The first bad element ends the array with its
                                                      // error; elements before it have already been added.
                                                      if (auto s = read_asset(r, asset); !s)
                                                          return s;
                                                      t.assets.push_back(std::move(asset));
                                                      return {};
                                                  });
                                              },
                                              [](Writer& w, const Target& t) { core::json::write(w, t.assets); },
                                              [](const Target& t) { return t.assets.empty(); }),
                                          optional("distribution", &Target::distribution, Write::UnlessEmpty),
                                          optional("settings", &Target::settings),
                                          optional("command", &Target::command, Write::UnlessEmpty),
                                      }};
        return r;
    }
};

template <> struct Schema<ProjectManifest> {
    static const Record<ProjectManifest>& record() {
        static const Record<ProjectManifest> r{"ProjectManifest",
                                               {
                                                   required("version", &ProjectManifest::version),
                                                   required("name", &ProjectManifest::name),
                                                   required("default_target", &ProjectManifest::default_target),
                                                   required("targets", &ProjectManifest::targets),
                                                   optional("folders", &ProjectManifest::folders, Write::UnlessEmpty),
                                               }};
        return r;
    }
};

} // namespace core::json

namespace studio::project {

// Success means that the JSON fits the schema. This function does not test whether default_target
// names one of the targets.
std::expected<ProjectManifest, ProjectError> read_manifest(std::string_view text) {
    auto manifest = core::json::from_text<ProjectManifest>(text);
    if (!manifest)
        return std::unexpected(ProjectError{Fault::Parse, manifest.error().text()});
    return std::move(*manifest);
}

namespace {

// File names on POSIX systems can hold arbitrary bytes, but JSON text must be Unicode. Entries,
// source roots, asset sources and attached folders are each tested; a new path field in the
// manifest needs a test here too.
bool paths_are_utf8(const ProjectManifest& manifest) {
    const auto ok = [](const std::filesystem::path& path) { return is_utf8(path.native()); };
    for (const Target& target : manifest.targets) {
        if (!ok(target.entry))
            return false;
        for (const auto& root : target.source_roots) {
            if (!ok(root))
                return false;
        }
        for (const Asset& asset : target.assets) {
            if (!ok(asset.source))
                return false;
        }
    }
    for (const auto& folder : manifest.folders) {
        if (!ok(folder))
            return false;
    }
    return true;
}

} // namespace

std::expected<std::string, ProjectError> write_manifest(const ProjectManifest& manifest) {
    // Checked before anything is produced, so a path that JSON cannot carry gives an error instead
    // of text that would read back as a different path.
    if (!paths_are_utf8(manifest))
        return std::unexpected(ProjectError{Fault::Write, "path contains invalid UTF-8 characters"});
    // The closing newline makes the result end as a text file normally does.
    return core::json::to_text(manifest) + "\n";
}

} // namespace studio::project
