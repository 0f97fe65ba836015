// Memory exhaustion ends the process at once with one line naming the size that could not be had.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

// The line is built in a fixed stack buffer and written with the raw write call rather than
// through a stream, so the report itself asks the heap for nothing.
[[noreturn]] void allocation_failed(std::size_t size)
{
    char line[96];
    int length = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
    // A negative length means snprintf failed, and nothing is written. The result of write is
    // dropped because the process aborts either way.
    if (length > 0) [[maybe_unused]]
        auto written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
    std::abort();
}

void* allocate(std::size_t size)
{
    // malloc(0) may return null, which would look like a failure. Asking for one byte gives a
    // zero-size new a distinct pointer instead.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    allocation_failed(size);
}

// aligned_alloc wants a multiple of the alignment. A size within `align` of SIZE_MAX would wrap
// when rounded up and hand back a tiny block, so it fails instead.
void* try_allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept
{
    auto align = static_cast<std::size_t>(alignment);
    // With align 16, any size above SIZE_MAX - 15 returns null here. A size of 100 with align 64
    // rounds up to 128.
    if (size > SIZE_MAX - (align - 1))
        return nullptr;
    std::size_t rounded = (size + align - 1) / align * align;
    // A zero size rounds to 0, so one alignment's worth is asked for instead.
    return std::aligned_alloc(align, rounded ? rounded : align);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = try_allocate_aligned(size, alignment))
        return memory;
    allocation_failed(size);
}

} // namespace

// The throwing forms never throw bad_alloc: on failure they end the process through
// allocation_failed.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate_aligned(size, alignment);
}
// The non-throwing forms keep their promise and answer nothing.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept
{
    // On failure this returns null, as malloc does.
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept
{
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept
{
    return try_allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
{
    // This forwards to the single-object aligned nothrow form above.
    return operator new(size, alignment, tag);
}
void operator delete(void* memory, std::nothrow_t const&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::nothrow_t const&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, std::nothrow_t const&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, std::nothrow_t const&) noexcept
{
    std::free(memory);
}
// Every delete form hands the block to free, because both malloc and aligned_alloc blocks are
// released that way. Size and alignment arguments are ignored, and a null pointer does nothing.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
