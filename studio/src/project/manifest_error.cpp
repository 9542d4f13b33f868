/*
 * Turns a manifest error into a sentence, taking the details from io, version or detail depending
 * on the kind.
 */
#include <studio/project/manifest_error.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>

namespace studio::project {

std::string ManifestError::text() const {
    // Without a default case, compilers that warn about unhandled enumerators can point here when
    // a Kind is added. The return after the switch serves values that match no case.
    switch (kind) {
    case Kind::Read:
        return "cannot read manifest: " + io.message();
    case Kind::Parse:
        return "cannot parse manifest: " + detail;
    case Kind::UnsupportedVersion:
        return fmt::format("manifest version {} is not supported (this build reads {})", version, 1);
    case Kind::NoTargets:
        return "manifest defines no targets";
    case Kind::DuplicateTarget:
        return "duplicate target name " + core::debug_quoted(detail);
    case Kind::UnknownDefaultTarget:
        return "default target " + core::debug_quoted(detail) + " is not in the target list";
    case Kind::UnknownTarget:
        return "unknown target " + core::debug_quoted(detail);
    case Kind::LastTarget:
        return "cannot remove the last target";
    case Kind::EmptyName:
        return "name cannot be empty or whitespace";
    }
    return {};
}

} // namespace studio::project
