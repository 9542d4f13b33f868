#include <studio/project/manifest_error.hpp>

#include <fmt/format.h>

namespace studio::project {

std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string ManifestError::text() const {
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
        return "duplicate target name " + quoted(detail);
    case Kind::UnknownDefaultTarget:
        return "default target " + quoted(detail) + " is not in the target list";
    case Kind::UnknownTarget:
        return "unknown target " + quoted(detail);
    case Kind::LastTarget:
        return "cannot remove the last target";
    case Kind::EmptyName:
        return "name cannot be empty or whitespace";
    }
    return {};
}

} // namespace studio::project
