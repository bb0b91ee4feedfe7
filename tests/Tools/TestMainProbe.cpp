// A test program that the tests' main is checked with (Tools/CheckTestMain.cmake):
// one suite that passes, one that skips and one whose SetUpTestSuite fails.
#include <gtest/gtest.h>

TEST(ProbePasses, Passes)
{
    SUCCEED();
}

TEST(ProbeSkips, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

class ProbeSetUpFails : public testing::Test {
protected:
    static void SetUpTestSuite() { FAIL() << "failed on purpose"; }
};

TEST_F(ProbeSetUpFails, NotRun)
{
    SUCCEED();
}
