/*
 * Checks the plans for sending a program to a machine on the network. A request names an artifact
 * kind and a destination, and the planner combines it with the settings, tools and passwords of a
 * table context into either a deploy plan or a refusal. Nothing is sent: the tests compare the
 * resulting device values and the exact refusal sentences. Several tests change one context step
 * by step, so a later check relies on the settings made before it.
 */
#include "run/network/network_plans.hpp"
#include "run/plan.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace run {
namespace {

using context::RunRequest;
using testing::TableContext;

// The destination is the key that the context's settings are stored under, such as "c64-ultimate",
// not the display name that ends up in the plan.
RunRequest deploy_request(std::string kind, std::string destination, std::string artifact = "/b/game.prg") {
    return RunRequest{std::move(artifact), std::move(kind), std::move(destination), "/b", "", std::nullopt};
}

// Shows the refusal's sentence when a plan was expected. std::get throws if the plan is of another
// type, which fails the calling test as well.
RunPlan::Deploy deploy_of(const std::expected<RunPlan, PlanError>& plan) {
    EXPECT_TRUE(plan.has_value()) << (plan ? "" : plan.error().message());
    return std::get<RunPlan::Deploy>(plan->value);
}

TEST(UltimatePlan, DevicesPerKindAndRefusals) {
    TableContext context;
    EXPECT_EQ(plan(context, deploy_request("c64-prg", "c64-ultimate")).error().message(),
              "no C64 Ultimate host configured — add a default C64 Ultimate in the Settings ▸ Machine "
              "machine list, e.g. "
              "c64u.local");
    // The host is trimmed before it enters the device: "  u.local " becomes "u.local".
    context.machine_settings[{"c64-ultimate", "host"}] = std::string("  u.local ");
    context.passwords["c64-ultimate"] = std::string("pw");
    EXPECT_EQ(
        deploy_of(plan(context, deploy_request("c64-prg", "c64-ultimate"))),
        (RunPlan::Deploy{"/b/game.prg", "C64 Ultimate", DeployDevice{DeployDevice::UltimatePrg{"u.local", "pw"}}}));
    EXPECT_EQ(deploy_of(plan(context, deploy_request("c64-crt", "c64-ultimate"))).device,
              (DeployDevice{DeployDevice::UltimateCrt{"u.local", "pw"}}));
    EXPECT_EQ(deploy_of(plan(context, deploy_request("c64-sid", "c64-ultimate"))).device,
              (DeployDevice{DeployDevice::UltimateSid{"u.local", "pw"}}));
    // Host and password are set by now, so the artifact kind is what causes this refusal.
    EXPECT_EQ(plan(context, deploy_request("c64-image", "c64-ultimate")).error().message(),
              "the C64 Ultimate runs c64-prg, c64-crt and c64-sid artifacts, not c64-image");
    // A password that cannot be read refuses the plan with the reader's own sentence. It is not
    // treated like a missing password, which the disk plans below carry as an empty optional.
    context.passwords["c64-ultimate"] = std::unexpected(std::string("Desk password: locked"));
    EXPECT_EQ(plan(context, deploy_request("c64-prg", "c64-ultimate")).error().message(), "Desk password: locked");
}

TEST(UltimatePlan, DiskImages) {
    TableContext context;
    context.machine_settings[{"c64-ultimate", "host"}] = std::string("u");
    // The extension decides the disk kind whatever its case, so "GAME.D64" gives D64. The boolean
    // in the device is the autostart choice.
    EXPECT_EQ(deploy_of(c64u::disk_plan(context, "/d/GAME.D64", c64u::Autostart::Yes)).device,
              (DeployDevice{DeployDevice::UltimateDisk{"u", std::nullopt, true, ultimate::DiskKind::D64}}));
    EXPECT_EQ(deploy_of(c64u::disk_plan(context, "/d/x.d81", c64u::Autostart::No)).device,
              (DeployDevice{DeployDevice::UltimateDisk{"u", std::nullopt, false, ultimate::DiskKind::D81}}));
    EXPECT_EQ(c64u::disk_plan(context, "/d/game.G64", c64u::Autostart::No).error().message(),
              "G64 mounting is refused: the C64 Ultimate firmware 1.1.0 mount mapping is broken");
    // A name without an extension leaves nothing after the dot, so the sentence shows a lone ".".
    EXPECT_EQ(c64u::disk_plan(context, "/d/game", c64u::Autostart::No).error().message(),
              "The C64 Ultimate cannot mount . through this action");
    EXPECT_EQ(c64u::disk_plan(context, "/d/game.t64", c64u::Autostart::No).error().message(),
              "The C64 Ultimate cannot mount .t64 through this action");
}

TEST(EtherloadPlan, ArgumentsWithAndWithoutAddress) {
    TableContext context;
    EXPECT_EQ(plan(context, deploy_request("mega65-prg", "mega65-etherload")).error().message(),
              "no etherload configured — set it in Settings ▸ Machine, e.g. /usr/local/bin/etherload");
    // The blanks around the program path must be trimmed, since the device below is compared with
    // the bare path.
    context.set_tool("mega65-etherload", "program", " /opt/etherload ");
    auto device = std::get<DeployDevice::Etherload>(
        deploy_of(plan(context, deploy_request("mega65-prg", "mega65-etherload"))).device.value);
    EXPECT_EQ(device, (DeployDevice::Etherload{"/opt/etherload", {"-r", "/b/game.prg"}, std::chrono::seconds(60)}));
    // With an address the "-i" pair comes before "-r" and the artifact; without one the tool gets
    // no address argument at all.
    context.machine_settings[{"mega65-etherload", "address"}] = std::string(" 10.0.0.65 ");
    device = std::get<DeployDevice::Etherload>(
        deploy_of(plan(context, deploy_request("mega65-prg", "mega65-etherload"))).device.value);
    EXPECT_EQ(device.args, (std::vector<std::string>{"-i", "10.0.0.65", "-r", "/b/game.prg"}));
    EXPECT_EQ(plan(context, deploy_request("c64-prg", "mega65-etherload")).error().message(),
              "etherload sends mega65-prg artifacts to a MEGA65, not c64-prg");
}

TEST(ApolloPlan, PathsAndRefusals) {
    TableContext context;
    // The host is asked for before the drawer: with neither set the host is reported, and once it
    // is there the drawer is.
    EXPECT_EQ(plan(context, deploy_request("amiga-exe", "apollo", "/b/prog")).error().message(),
              "no Apollo host configured — add a default Apollo in the Settings ▸ Machine machine list");
    context.machine_settings[{"apollo", "host"}] = std::string("vamp");
    EXPECT_EQ(plan(context, deploy_request("amiga-exe", "apollo", "/b/prog")).error().message(),
              "no Apollo deploy drawer configured — set it in Settings ▸ Machine");
    struct Case {
        const char* drawer;
        const char* payload;
        const char* marker;
    };
    // The file name is joined with a slash unless the drawer already ends in ":" or "/". So
    // "Work:Deploy" gives "Work:Deploy/prog", but "Work:" gives "Work:prog", because a slash after
    // the volume's colon would change the path. The marker file follows the same rule.
    for (const Case& c :
         {Case{"Work:Deploy", "Work:Deploy/prog", "Work:Deploy/deploy.txt"},
          Case{"Work:", "Work:prog", "Work:deploy.txt"}, Case{"Work:D/", "Work:D/prog", "Work:D/deploy.txt"}}) {
        context.machine_settings[{"apollo", "drawer"}] = std::string(c.drawer);
        EXPECT_EQ(deploy_of(plan(context, deploy_request("amiga-exe", "apollo", "/b/prog"))).device,
                  (DeployDevice{DeployDevice::ApolloUpload{"vamp", c.payload, c.marker, "prog"}}));
    }
    // This drawer has no colon and so names no volume. Its quotes appear escaped in the sentence,
    // so the user can tell where the rejected value begins and ends.
    context.machine_settings[{"apollo", "drawer"}] = std::string("Deploy \"here\"");
    EXPECT_EQ(plan(context, deploy_request("amiga-exe", "apollo", "/b/prog")).error().message(),
              "the Apollo deploy drawer must name a volume, like Personal:Sources — got \"Deploy "
              "\\\"here\\\"\"; fix it in "
              "Settings ▸ Machine");
    // The unusable drawer is still set here, yet the artifact kind is reported: the kind is
    // checked before the drawer.
    EXPECT_EQ(plan(context, deploy_request("c64-prg", "apollo")).error().message(),
              "the Apollo runs amiga-exe artifacts, not c64-prg");
    // The volume is the text before the colon. With nothing in front of it, as in ":x", there is
    // no volume rather than an empty one.
    EXPECT_EQ(apollo::volume_of(":x"), std::nullopt);
    EXPECT_EQ(apollo::volume_of("work:x/y"), "work");
}

} // namespace
} // namespace run
