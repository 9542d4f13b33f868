#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <array>
#include <string_view>

namespace studio::shared_setup {

namespace {

struct DraftRow {
    std::string_view tool;
    std::array<std::string_view, 4> keys; // empty names end the list
};

// The shared (not per-target) settings of each toolchain and run target, in the forms' order. Machines and
// Apollo drawers are chosen per target, so those two targets draft nothing.
constexpr DraftRow draft_rows[] = {
    {"kickassembler", {"jar", "java"}},
    {"petcat", {"program"}},
    {"acme", {"program"}},
    {"vasm", {"program"}},
    {"vbcc", {"program", "root", "ndk"}},
    {"vice-x64sc", {"program"}},
    {"c64-ultimate", {}},
    {"xemu-xmega65", {"program"}},
    {"mega65-etherload", {"program", "ftp"}},
    {"amiberry", {"program", "config", "deploy_dir"}},
    {"fs-uae", {"program", "config", "deploy_dir", "launcher"}},
    {"apollo", {}},
};

} // namespace

core::json::Value tool_drafts(const run::setup::Setup& setup) {
    core::json::Value::Object drafts;
    for (const DraftRow& row : draft_rows) {
        core::json::Value::Object values;
        for (std::string_view key : row.keys) {
            if (key.empty()) {
                break;
            }
            if (auto value = setup.tool(row.tool, key)) {
                values.emplace(std::string(key), *value);
            }
        }
        if (!values.empty()) {
            drafts.emplace(std::string(row.tool), std::move(values));
        }
    }
    return drafts;
}

} // namespace studio::shared_setup
