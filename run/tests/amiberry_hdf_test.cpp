/*
 * Checks how a hard-disk image is added to an emulator config. prepare_config works on text alone
 * and yields the text to use plus the first free drive unit; hdf_plan reads a config file, applies
 * that step and returns the process to launch. In Boot mode the plan points at a rewritten copy in
 * a boot folder, in Attach mode at the selected file itself. No emulator is started: the tests
 * compare plans, error messages and what is left on disk.
 */
#include "run/emulators/amiberry_hdf.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace run::amiberry::hdf {
namespace {

using testing::ScopedEnv;
using testing::TableContext;
using testing::TempDir;

// DH0, DH1 and DH3 are taken by three different line forms, which leaves unit 2. The old
// priorities 0, 5 and +7 all become -128, while the mixed line endings, the comment and the uaehf1
// line must survive byte for byte.
TEST(PrepareConfig, BootRewritesPrioritiesAndFindsFreeUnit) {
    const std::string text = "use_gui=no\r\n"
                             "hardfile2=rw,DH0:hd0.hdf,32,1,2,512,0,,uae0\r\n"
                             "filesystem2=rw,DH1:Work:/home/work,5\n"
                             "# comment\n"
                             "uaehf0=hdf,rw,DH3:x.hdf,32,1,2,512,+7,,uae0\n"
                             "uaehf1=other,whatever\n";
    auto boot = prepare_config(text, "c.uae", Mode::Boot);
    ASSERT_TRUE(boot) << boot.error().message();
    EXPECT_EQ(boot->unit, 2u);
    EXPECT_EQ(boot->text, "use_gui=no\r\n"
                          "hardfile2=rw,DH0:hd0.hdf,32,1,2,512,-128,,uae0\r\n"
                          "filesystem2=rw,DH1:Work:/home/work,-128\n"
                          "# comment\n"
                          "uaehf0=hdf,rw,DH3:x.hdf,32,1,2,512,-128,,uae0\n"
                          "uaehf1=other,whatever\n");
    auto attach = prepare_config(text, "c.uae", Mode::Attach);
    EXPECT_EQ(attach->text, text);
    EXPECT_EQ(attach->unit, 2u);
}

TEST(PrepareConfig, UnitsAndRefusals) {
    // Lower-case dh0 still occupies unit 0, and the gap before DH2 is filled, so the answer is 1
    // and not 3.
    EXPECT_EQ(prepare_config("filesystem2=rw,dh0:a:/x,0\nfilesystem2=rw,DH2:b:/y,0", "c", Mode::Attach)->unit, 1u);
    EXPECT_EQ(prepare_config("nothing here", "c", Mode::Boot)->unit, 0u);
    // The first line stops one field short, 12x is not a number, 3000000000 exceeds the signed
    // 32-bit limit of 2147483647, and +-1 has two signs. Attach refuses them too, although it
    // would not rewrite the priority.
    for (const char* line : {"hardfile2=rw,DH0:a,32,1,2,512,0,", "hardfile2=rw,DH0:a,32,1,2,512,12x,,u",
                             "hardfile2=rw,DH0:a,32,1,2,512,3000000000,,u", "uaehf2=dir,rw,DH0:a:/x,+-1"})
        EXPECT_EQ(prepare_config(line, "my.uae", Mode::Attach).error().message(),
                  std::string("my.uae: ") + std::string(line).substr(0, std::string(line).find('=')) +
                      " has malformed drive structure; refusing to guess")
            << line;
    EXPECT_EQ(prepare_config("filesystem2=rw,DH1,0", "my.uae", Mode::Boot).error().message(),
              "my.uae: filesystem2 has malformed drive structure");
}

struct HdfFixture : ::testing::Test {
    TempDir dir;
    TableContext context;
    // Keeps an AMIBERRY value from the developer's own environment from changing the program name
    // in the plans.
    ScopedEnv no_amiberry{"AMIBERRY", nullptr};
};

TEST_F(HdfFixture, BootWritesDerivedConfigAttachUsesSelected) {
    const auto config = dir.write("sel.uae", "hardfile2=rw,DH0:a.hdf,32,1,2,512,0,,uae0\n");
    const auto boot_folder = dir / "boot/sub";
    // DH0 is in use, so the image becomes DH1. The boot folder does not exist yet, and the plan
    // has to create it with its parent.
    auto boot = hdf_plan(context, "/imgs/w.hdf", config, Mode::Boot, boot_folder);
    ASSERT_TRUE(boot) << boot.error().message();
    const auto derived = boot_folder / "amiberry-hdf-boot.uae";
    EXPECT_EQ(std::get<RunPlan::Process>(boot->value).process,
              (ProcessPlan{"amiberry", {"-f", derived.string(), "-W", "DH1:/imgs/w.hdf", "-G"}, "/imgs", {}}));
    EXPECT_EQ(testing::read_all(derived), "hardfile2=rw,DH0:a.hdf,32,1,2,512,-128,,uae0\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(boot_folder), {}), 1); // no temporary left

    auto attach = hdf_plan(context, "/imgs/w.hdf", config, Mode::Attach, dir / "never");
    EXPECT_EQ(std::get<RunPlan::Process>(attach->value).process.args[1], config.string());
    EXPECT_FALSE(std::filesystem::exists(dir / "never"));
}

// The clash is tried twice: once with the same path, once through a symbolic link in another
// folder. Comparing path strings alone would miss the second and write through the link into the
// user's file.
TEST_F(HdfFixture, NeverOverwritesTheSelectedConfig) {
    const auto config = dir.write("amiberry-hdf-boot.uae", "x=1\n");
    EXPECT_EQ(hdf_plan(context, "/i.hdf", config, Mode::Boot, dir.path()).error().message(),
              "The derived boot config must not overwrite the selected config");
    const auto elsewhere = dir / "links";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_symlink(config, elsewhere / "amiberry-hdf-boot.uae");
    EXPECT_EQ(hdf_plan(context, "/i.hdf", config, Mode::Boot, elsewhere).error().message(),
              "The derived boot config must not overwrite the selected config");
    EXPECT_EQ(testing::read_all(config), "x=1\n");
}

// The config text has to pass before the derived file is written, so a refusal leaves no half-made
// config behind.
TEST_F(HdfFixture, MalformedLineWritesNothing) {
    const auto config = dir.write("sel.uae", "hardfile2=broken\n");
    EXPECT_FALSE(hdf_plan(context, "/i.hdf", config, Mode::Boot, dir / "boot"));
    EXPECT_FALSE(std::filesystem::exists(dir / "boot/amiberry-hdf-boot.uae"));
}

} // namespace
} // namespace run::amiberry::hdf
