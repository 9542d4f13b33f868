#include <studio/docs/catalog.hpp>
#include <studio/docs/pages.hpp>

#include <text/machine/machine.hpp>

#include <studio/product.hpp>

#include <ui/licences.hpp>

namespace studio::docs {

namespace {

std::string machine_section(std::string_view id) {
    if (id == "mega65")
        return "MEGA65";
    if (id == "amiga")
        return "Amiga";
    if (id == "c64")
        return "C64";
    return "Machine";
}

struct ToolPages {
    std::string_view id;
    std::string_view section;
};

constexpr ToolPages tool_sections[] = {
    {"kickassembler", "Kick Assembler"}, {"petcat", "petcat"}, {"vasm", "vasm"}, {"acme", "ACME"}, {"vbcc", "vbcc"}};

} // namespace

Catalog catalog_for(std::string_view machine, std::string_view toolchain) {
    Catalog catalog;
    if (machine == "amiga") {
        catalog.push_back(CatalogEntry::make("Amiga", "Amiga Exec Library", std::string(pages::amiga_exec())));
        catalog.push_back(
            CatalogEntry::make("Amiga", "Amiga Intuition Library", std::string(pages::amiga_intuition())));
    } else if (machine == "c64") {
        catalog.push_back(CatalogEntry::make("C64", "C64 Quick Reference", std::string(pages::c64_quick_reference())));
        catalog.push_back(CatalogEntry::make("C64", "Screen & Colour Memory", std::string(pages::c64_screen_memory())));
    }
    if (const auto* known = text::machine::machine(machine)) {
        const std::string own = machine_section(machine);
        for (const auto* language : known->languages)
            for (const auto& page : language->help_pages) {
                const std::string_view title = page.title;
                const std::string section = title.find("Instruction Set") != std::string_view::npos ? "Assembly"
                                            : title.find("BASIC") != std::string_view::npos         ? "BASIC"
                                                                                                    : own;
                catalog.push_back(CatalogEntry::make(section, std::string(title), page.body()));
            }
        for (const auto& page : known->pages)
            catalog.push_back(CatalogEntry::make(own, std::string(page.title), page.body()));
    }
    for (const ToolPages& tool : tool_sections) {
        if (tool.id != toolchain)
            continue;
        const std::string section(tool.section);
        catalog.push_back(
            CatalogEntry::make(section, section + " Reference", std::string(pages::tool_reference(tool.id))));
        catalog.push_back(
            CatalogEntry::make(section, section + " Command Line", std::string(pages::tool_command_line(tool.id))));
    }
    if (machine == "amiga" && toolchain == "vbcc") {
        catalog.push_back(CatalogEntry::make("C Library", "stdio.h — Input and Output", std::string(pages::c_stdio())));
        catalog.push_back(
            CatalogEntry::make("C Library", "stdlib.h — Utilities and Memory", std::string(pages::c_stdlib())));
        catalog.push_back(
            CatalogEntry::make("C Library", "string.h — Bytes and Strings", std::string(pages::c_string())));
    }
    catalog.push_back(CatalogEntry::make("Studio", "User's Manual", std::string(pages::users_manual())));
    catalog.push_back(CatalogEntry::make("Studio", "Writing Your Own Theme", std::string(pages::theme_guide())));
    catalog.push_back(CatalogEntry::notices("Studio", "Third-Party Licences", ui::licences::page(product_name)));
    return catalog;
}

} // namespace studio::docs
