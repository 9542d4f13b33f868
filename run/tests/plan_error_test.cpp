/*
 * Checks that refused plans carry the right machine-readable kind, apart from the wording of their
 * sentences. Each row of a table pairs a request with a context prepared to fail in one way, and
 * the planner's error is compared with the expected kind. A last check asks the emulator setup
 * about a destination that is no emulator.
 */
#include "run/plan.hpp"
#include "run/program.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace run {
namespace {

using context::RunRequest;
using testing::TableContext;

RunRequest kind_request(std::string kind, std::string destination) {
    return RunRequest{"/p/game.prg", std::move(kind), std::move(destination), "/p", "", std::nullopt};
}

// Each refusal names what went wrong, whatever its sentence says.
TEST(PlanError, EachRefusalSaysWhatWentWrong) {
    using Kind = PlanError::Kind;
    // Keeps a WINUAE value from the surrounding environment out of the winuae row, which has to
    // end as not configured.
    const testing::ScopedEnv no_winuae("WINUAE", nullptr);
    TableContext broken;
    broken.tools[{"vice-x64sc", "program"}] = std::unexpected(std::string("context broke"));
    TableContext missing_file;
    missing_file.set_tool("vice-x64sc", "program", "/nowhere/x64sc");
    TableContext drawer_without_volume;
    drawer_without_volume.machine_settings[{"apollo", "host"}] = std::string("apollo.local");
    drawer_without_volume.machine_settings[{"apollo", "drawer"}] = std::string("Deploy");
    TableContext empty;
    struct Case {
        const char* name;
        // A reference, so the contexts must outlive the table; they are declared above it.
        const TableContext& context;
        RunRequest request;
        Kind kind;
    };
    // "Vice-x64sc" differs from the known name by its capital V alone, so destinations are matched
    // by case. NotConfigured stands for a value that is absent, BadSetting for one that is present
    // but unusable, such as a path to no file or a drawer without a volume.
    const Case cases[] = {
        {"unknown destination", empty, kind_request("c64-prg", "Vice-x64sc"), Kind::UnknownDestination},
        {"wrong artifact", empty, kind_request("c64-sid", "vice-x64sc"), Kind::WrongArtifact},
        {"context failed", broken, kind_request("c64-prg", "vice-x64sc"), Kind::Context},
        {"program missing", missing_file, kind_request("c64-prg", "vice-x64sc"), Kind::BadSetting},
        {"no host", empty, kind_request("c64-prg", "c64-ultimate"), Kind::NotConfigured},
        {"no config", empty, kind_request("amiga-exe", "winuae"), Kind::NotConfigured},
        {"drawer without volume", drawer_without_volume, kind_request("amiga-exe", "apollo"), Kind::BadSetting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto planned = plan(c.context, c.request);
        ASSERT_FALSE(planned);
        EXPECT_EQ(planned.error().kind, c.kind) << planned.error().message();
        EXPECT_FALSE(planned.error().message().empty());
    }
    // The planner knows "apollo" as a destination, as the table shows, but it is no emulator and
    // has no setup.
    EXPECT_EQ(emulator_setup(empty, "apollo").error().kind, Kind::UnknownDestination);
}

} // namespace
} // namespace run
