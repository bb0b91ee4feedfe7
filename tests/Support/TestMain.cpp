// The main of every test program (in place of GoogleTest's own): runs the
// selected tests and, when every test that ran was skipped, exits with
// DRL_TEST_SKIP_CODE (tests/CMakeLists.txt), which CTest reports as a skip
// (SKIP_RETURN_CODE). A suite whose SetUpTestSuite fails marks its tests
// skipped too, but GoogleTest then exits with 1, and that stays a failure.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        return DRL_TEST_SKIP_CODE;
    return result;
}
