#include <cstdint>
#include <gtest/gtest.h>
#include <new>

namespace {

TEST(AllocationFailure, NamesTheSizeAndAborts)
{
    // More than any machine has, but small enough that the request reaches the allocator.
    std::size_t const size = std::size_t { 1 } << 46;
    EXPECT_DEATH(
        {
            auto* memory = new char[size];
            memory[0] = 1;
        },
        "^memory allocation of 70368744177664 bytes failed\n$");
}

TEST(AllocationFailure, TheNonThrowingFormStillAnswersNothing)
{
    std::size_t const size = std::size_t { 1 } << 46;
    char* memory = new (std::nothrow) char[size];
    EXPECT_EQ(memory, nullptr);
}

} // namespace
