// Suites of every kind the per-suite registration must handle: plain, with a
// failing case, with a skipped case, typed, value-parameterised, and with
// disabled cases. Each case that runs prints RAN <suite>.<case> so that the
// test script can tell which cases an entry's filter selected.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef CRASH_ON_START
namespace {
const int crash = (std::abort(), 0);
}
#endif

namespace {

void ran() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::printf("RAN %s.%s\n", info->test_suite_name(), info->name());
}

}  // namespace

TEST(Plain, One) { ran(); }
TEST(Plain, Two) { ran(); }

// A name that another suite's name begins with: its filter must not take
// PlainMore's cases, nor PlainMore's take Plain's.
TEST(PlainMore, Three) { ran(); }

TEST(HasFailure, Passes) { ran(); }
TEST(HasFailure, FailsHere) {
    ran();
    EXPECT_EQ(std::string("left"), std::string("right"));
}
TEST(HasFailure, AlsoPasses) { ran(); }

TEST(HasSkip, Skipped) {
    ran();
    GTEST_SKIP() << "nothing to do here";
}
TEST(HasSkip, Passes) { ran(); }

TEST(HasDisabledCase, Runs) { ran(); }
TEST(HasDisabledCase, DISABLED_Fails) {
    ran();
    FAIL() << "a disabled case ran";
}

TEST(DISABLED_WholeSuite, Fails) {
    ran();
    FAIL() << "a disabled suite ran";
}

template <typename T>
class Typed : public testing::Test {};
using TypedTypes = testing::Types<int, char>;
TYPED_TEST_SUITE(Typed, TypedTypes);
TYPED_TEST(Typed, SizeIsPositive) {
    ran();
    EXPECT_GT(sizeof(TypeParam), 0u);
}
TYPED_TEST(Typed, Zeroes) {
    ran();
    EXPECT_EQ(TypeParam{}, TypeParam{0});
}

template <typename T>
class TypedP : public testing::Test {};
TYPED_TEST_SUITE_P(TypedP);
TYPED_TEST_P(TypedP, Copies) {
    ran();
    TypeParam a{};
    TypeParam b = a;
    EXPECT_EQ(a, b);
}
REGISTER_TYPED_TEST_SUITE_P(TypedP, Copies);
using IntTypes = testing::Types<int, long>;
INSTANTIATE_TYPED_TEST_SUITE_P(Ints, TypedP, IntTypes);

class Param : public testing::TestWithParam<std::string> {};
TEST_P(Param, IsShort) {
    ran();
    EXPECT_LT(GetParam().size(), 8u);
}
// Values with characters that a CMake list or a ctest name would trip on.
INSTANTIATE_TEST_SUITE_P(Texts, Param, testing::Values(std::string("a;b"), std::string("[x]"), std::string("q\"")));
