// How the work of resolving paths grows with the number of parts. The bytes the program allocates
// are counted, which unlike a timing is the same on a loaded machine: a resolve that copies what it
// has built once per part allocates in the square of the parts.

#include "services/path_rules.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {

std::atomic<std::size_t> g_allocated_bytes { 0 };

} // namespace

void* operator new(std::size_t size)
{
    g_allocated_bytes += size;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace kestrova::services {
namespace {

std::vector<std::string> parts(std::size_t count, std::string const& first)
{
    std::vector<std::string> list(count, "part");
    list.front() = first;
    return list;
}

// The bytes allocated while `parts` are resolved.
std::size_t resolve_cost(std::vector<std::string> const& list)
{
    auto const before = g_allocated_bytes.load();
    auto result = resolve_paths(list, "/home/ana");
    auto const cost = g_allocated_bytes.load() - before;
    EXPECT_TRUE(std::holds_alternative<std::string>(result));
    return cost;
}

TEST(PathGrowth, ResolveAllocatesInProportionToItsParts)
{
    // With and without an absolute part, which decides where the joining starts.
    for (auto const& first : { std::string("/root"), std::string("relative") }) {
        auto const small = resolve_cost(parts(20'000, first));
        auto const large = resolve_cost(parts(200'000, first));
        // Ten times the parts: about ten times the bytes when linear, a hundred when quadratic.
        EXPECT_LT(large, small * 20) << first << ": " << small << " bytes, then " << large;
        EXPECT_GT(large, small * 5) << first << ": " << small << " bytes, then " << large;
    }
}

} // namespace
} // namespace kestrova::services
