/*
 * Fixes the value behaviour of identifiers, capabilities, errors and byte paths that the rest of
 * the program compares, hashes and prints.
 */
#include <file_manager/sources/provider.hpp>

#include <gtest/gtest.h>

#include <unordered_set>

namespace file_manager {
namespace {

TEST(ProviderModel, IdentifiersCompareAndHashByEveryByte) {
    const auto abc = LocationId::make(ProviderId::make("local"), "abc");
    EXPECT_EQ(abc.opaque, "abc");
    EXPECT_NE(abc, LocationId::make(ProviderId::make("cbm-image"), "abc"));

    std::unordered_set<EntryId> selection;
    selection.insert(EntryId{abc, "x"});
    selection.insert(EntryId{abc, "x"});
    // The explicit length keeps the trailing zero byte, so this entry differs from "x". The
    // repeated "x" collapses, which leaves two entries.
    selection.insert(EntryId{abc, std::string("x\0", 2)});
    EXPECT_EQ(selection.size(), 2u);
    EXPECT_EQ(debug_text(abc), "LocationId { provider: ProviderId(\"local\"), opaque: [97, 98, 99] }");
}

TEST(ProviderModel, EmptyCapabilitiesSupportNothingAndAllSupportEverything) {
    const Capabilities none;
    const Capabilities all = Capabilities::all();
    // The loop reaches values 0 to 9, so a capability numbered higher is checked only once the
    // bound is raised.
    for (unsigned value = 0; value < 10; ++value) {
        EXPECT_FALSE(none.supports(static_cast<Capability>(value)));
        EXPECT_TRUE(all.supports(static_cast<Capability>(value)));
    }
    EXPECT_EQ(capability_word(Capability::NewFile), "new empty file");
    EXPECT_EQ(summary_order[1], Capability::Read);
}

TEST(ProviderModel, ErrorsDisplayTheirMessageAlone) {
    const ProviderError error{ProviderErrorKind::Conflict, "'A' already exists."};
    EXPECT_EQ(error.to_string(), "'A' already exists.");
    EXPECT_EQ(debug_text(error), "ProviderError { kind: Conflict, message: \"'A' already exists.\" }");
}

TEST(ProviderModel, BytesPathKeepsBytesThatAreNotUtf8) {
    // Neither byte forms valid UTF-8 here. They must come back unchanged, or the path would name a
    // different file.
    auto path = host_path::bytes_path("caf\xe9\xff");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->native(), "caf\xe9\xff");
}

} // namespace
} // namespace file_manager
