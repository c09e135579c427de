/*
 * Checks that resolvePath puts the directory in ZR2S_ROOT in front of absolute paths and leaves
 * relative, empty and null paths as they are. It also checks that TempRoot installs a root for its
 * lifetime and clears it afterwards, and that sys() refuses to rename the host or domain while a
 * root is set. Every test sets or clears ZR2S_ROOT itself, because that variable is process-wide
 * state shared by all tests.
 */
#include "System/RootPath.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"

namespace {

struct PathCase {
    const char* root; // null: ZR2S_ROOT unset
    const char* path;
    const char* expected;
};

class ResolvePath : public ::testing::TestWithParam<PathCase> {
protected:
    // Clears the root after every case so that a value set here cannot change later tests in the
    // same process.
    void TearDown() override { unsetenv("ZR2S_ROOT"); }
};

TEST_P(ResolvePath, PrefixesAbsolutePathsWithTheRoot)
{
    const PathCase& c = GetParam();
    if (c.root != nullptr) {
        setenv("ZR2S_ROOT", c.root, 1);
    } else {
        unsetenv("ZR2S_ROOT");
    }
    EXPECT_EQ(resolvePath(c.path), c.expected);
}

// The cases cover no root, an empty root and a root with a trailing slash ("/tmp/sim/" +
// "/dev/i2c-0" gives "/tmp/sim/dev/i2c-0", with no doubled slash). They also show that relative
// and empty paths are never prefixed.
INSTANTIATE_TEST_SUITE_P(Cases, ResolvePath,
                         ::testing::Values(PathCase{nullptr, "/root/zr2.db", "/root/zr2.db"},
                                           PathCase{"", "/dev/log", "/dev/log"},
                                           PathCase{"/tmp/sim", "/root/zr2.db", "/tmp/sim/root/zr2.db"},
                                           PathCase{"/tmp/sim/", "/dev/i2c-0", "/tmp/sim/dev/i2c-0"},
                                           PathCase{"/tmp/sim", "relative/file", "relative/file"},
                                           PathCase{"/tmp/sim", "", ""}));

TEST(ResolvePath, NullPathIsEmpty)
{
    EXPECT_EQ(resolvePath(nullptr), "");
}

TEST(TempRoot, InstallsAndRestoresTheRoot)
{
    // The root is cleared first, so the empty result after the scope can only come from TempRoot
    // restoring it.
    unsetenv("ZR2S_ROOT");
    {
        TempRoot root;
        EXPECT_EQ(rootDirectory(), root.path());
        EXPECT_EQ(resolvePath("/etc/x"), root.path() + "/etc/x");
    }
    EXPECT_EQ(rootDirectory(), "");
}

} // namespace

TEST(SystemCallsTest, TheMachinesNamesAreNeverChangedUnderARoot)
{
    TempRoot root;
    // errno is cleared before each call, so the EPERM seen afterwards must come from that call.
    errno = 0;
    EXPECT_EQ(sys().sethostname("renamed", 7), -1);
    EXPECT_EQ(errno, EPERM);
    errno = 0;
    EXPECT_EQ(sys().setdomainname("renamed", 7), -1);
    EXPECT_EQ(errno, EPERM);
}
