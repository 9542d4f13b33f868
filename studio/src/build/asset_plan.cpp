/*
 * Plans the sending of a target's declared assets to a MEGA65's SD card. assets_plan() checks the
 * target, address, program and asset list in turn and stops at the first problem with a notice for
 * the user. It then expands the list into files, rejects clashing names, adds up the sizes and
 * derives a timeout from them. Nothing is sent here; the caller gets a plan, and sending_text()
 * words its progress line.
 */
#include <studio/build/asset_plan.hpp>
#include <studio/build/notice_chords.hpp>
#include <studio/build/distribution.hpp>

#include <run/network/network_plans.hpp>
#include <run/text.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>
#include <sys/stat.h>

namespace studio::build::etherload {

namespace {

Notice attention(std::string text) {
    return {std::move(text), Tone::Attention};
}

// The configured mega65_ftp: the target's own key when it has one, else the shared set-up's value; the
// studio's installed tools are not asked.
std::optional<std::string> ftp_program(const BuildContext& context) {
    std::optional<std::string> value;
    const auto& settings = context.target().settings;
    const auto own = settings.find("mega65-etherload");
    const auto* object = own == settings.end() ? nullptr : own->second.as_object();
    // A key present on the target settles the matter, even when it is blank or not text: the
    // result is then no program, without falling back to the shared set-up.
    if (object && object->find("ftp") != object->end()) {
        if (const auto* text = object->find("ftp")->second.as_string())
            value = *text;
    } else {
        value = context.setup().tool("mega65-etherload", "ftp");
    }
    if (!value || ::run::text::is_blank(*value))
        return std::nullopt;
    return std::string(::run::text::trim(*value));
}

bool same_card_name(std::string_view a, std::string_view b) {
    return ::run::text::ascii_iequal(a, b);
}

} // namespace

std::expected<AssetsPlan, Notice> assets_plan(const BuildContext& context) {
    const auto& target = context.target();
    if (target.run_target != "mega65-etherload")
        return std::unexpected(attention(fmt::format(
            "the active target does not deploy to a real MEGA65 — switch targets ({})", studio_chord("⇧⌘T"))));
    auto address = ::run::etherload::address(context);
    if (!address)
        return std::unexpected(attention(address.error().message()));
    auto program = ftp_program(context);
    if (!program)
        return std::unexpected(attention("no mega65_ftp configured — set it in Settings ▸ Machine, e.g. "
                                         "/usr/local/bin/mega65_ftp"));
    if (target.assets.empty())
        return std::unexpected(
            attention("no assets declared — add files in Settings ▸ Target under Distribution contents"));
    auto resolved = distribution::expand_assets(context.root(), target.assets);
    if (!resolved)
        return std::unexpected(Notice{std::move(resolved.error().text), Tone::Failure});
    if (resolved->empty())
        return std::unexpected(attention("no asset files found — check Settings ▸ Target under Distribution"));

    AssetsPlan plan;
    plan.program = std::move(*program);
    // Having no address is not an error at this point. It is passed on as an empty optional, and
    // only a failed lookup stops the plan.
    plan.address =
        address->has_value() ? std::optional<std::string>(std::string(::run::text::trim(**address))) : std::nullopt;
    std::uint64_t total = 0;
    for (auto& file : *resolved) {
        // Each file is compared with those already accepted, ignoring ASCII case, so a/Game.prg
        // and b/GAME.PRG clash if they expand to their bare names.
        for (const auto& accepted : plan.puts) {
            if (same_card_name(accepted.name, file.name))
                return std::unexpected(
                    attention(fmt::format("two assets would land as {} — the SD card's root is flat", file.name)));
        }
        struct stat metadata {};
        // Any failure of stat, such as a directory that may not be read, ends up as "asset not
        // found".
        if (::stat(file.host.c_str(), &metadata) != 0)
            return std::unexpected(
                Notice{fmt::format("asset not found: {}", core::path_text(file.host)), Tone::Failure});
        total += static_cast<std::uint64_t>(metadata.st_size);
        // The moves come last because the name check, stat and the error texts above still need
        // both strings.
        plan.puts.push_back({std::move(file.host), std::move(file.name)});
    }
    // One minute plus a second for each full 50,000 bytes: 5,000,000 bytes give 60 + 100 = 160
    // seconds.
    plan.timeout = std::chrono::seconds(60 + total / 50'000);
    return plan;
}

std::string sending_text(const AssetsPlan& plan) {
    if (plan.puts.size() == 1)
        return fmt::format("sending {} to the MEGA65…", plan.puts.front().name);
    return fmt::format("sending {} assets to the MEGA65…", plan.puts.size());
}

} // namespace studio::build::etherload
