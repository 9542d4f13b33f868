/*
 * Carries one manifest failure as a value: a kind plus only the data that kind needs, built by the
 * static functions and turned into the user's sentence by `text()`.
 */
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace studio::project {

// Why a manifest could not be opened, checked or edited.
struct ManifestError {
    enum class Kind {
        Read,
        Parse,
        UnsupportedVersion,
        NoTargets,
        DuplicateTarget,
        UnknownDefaultTarget,
        UnknownTarget,
        LastTarget,
        EmptyName,
    };

    Kind kind;
    std::string detail; // Parse: the reader's text; target errors: the name
    // Filled by `unsupported_version` with the rejected number; the other static functions leave
    // it 0.
    std::uint32_t version = 0;
    // Filled by `read` alone; for other kinds it stays default-constructed, which means no error.
    std::error_code io;

    // The braces fill fields by declaration order, so reordering the fields means changing these
    // functions too; trailing fields left out take their defaults.
    static ManifestError read(std::error_code io) { return {Kind::Read, {}, 0, io}; }
    static ManifestError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
    static ManifestError unsupported_version(std::uint32_t version) { return {Kind::UnsupportedVersion, {}, version}; }
    static ManifestError no_targets() { return {Kind::NoTargets}; }
    static ManifestError duplicate_target(std::string name) { return {Kind::DuplicateTarget, std::move(name)}; }
    static ManifestError unknown_default_target(std::string name) {
        return {Kind::UnknownDefaultTarget, std::move(name)};
    }
    static ManifestError unknown_target(std::string name) { return {Kind::UnknownTarget, std::move(name)}; }
    static ManifestError last_target() { return {Kind::LastTarget}; }
    static ManifestError empty_name() { return {Kind::EmptyName}; }

    // What the user sees.
    std::string text() const;
};

} // namespace studio::project
