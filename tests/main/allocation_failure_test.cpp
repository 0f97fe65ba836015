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

TEST(AllocationFailure, AnAlignedSizeNearTheTopDoesNotWrap)
{
    // Kept from the compiler, which would otherwise refuse the size itself.
    std::size_t volatile top = SIZE_MAX;
    std::size_t const size = top - 10;
    EXPECT_DEATH(
        {
            // A block handed back here is the fault: it would be a few bytes long.
            [[maybe_unused]] void* memory = ::operator new (size, std::align_val_t { 64 });
        },
        "^memory allocation of 18446744073709551605 bytes failed\n$");
    EXPECT_EQ(::operator new (size, std::align_val_t { 64 }, std::nothrow), nullptr);
}

} // namespace
