/*
 * Counts heap allocations per thread by adding to a thread-local tally while a thread-local flag
 * is set. A counter notes the tally and sets the flag when built, reports the difference since
 * then, and puts the earlier flag back when destroyed, so counters can nest. The tally is fed by
 * the sanitizer's hook or by the replaced operator new forms, which share two helpers.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines operator new itself and will not let a program
// replace it; there the sanitizer's allocation hook does the counting (and sees malloc
// as well). Everywhere else the replaced operator new counts.
#if defined(__SANITIZE_THREAD__)
 #define MARLOCK_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define MARLOCK_COUNT_THROUGH_SANITIZER 1
 #endif
#endif

#ifdef MARLOCK_COUNT_THROUGH_SANITIZER
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
// Plain thread-locals: no dynamic initialisation, so operator new may touch them at any time.
thread_local bool armed = false;
// Never reset: a counter still alive further out measures from its own starting value.
thread_local std::size_t allocations = 0;

#ifdef MARLOCK_COUNT_THROUGH_SANITIZER
void countAllocation (const volatile void*, std::size_t)
{
    if (armed)
        ++allocations;
}

void ignoreFree (const volatile void*) {}

// Installed during static initialisation, before the tests start any thread (the
// sanitizer takes both hooks or none).
[[maybe_unused]] const int hooks = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreFree);
#else
void* allocate (std::size_t size)
{
    // Counted before the attempt, so a request that then fails is included.
    if (armed)
        ++allocations;
    // malloc may return null for zero bytes, which would pass for failure here, so one byte is
    // requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (armed)
        ++allocations;
    // posix_memalign rejects alignments below the pointer size: a request for 4 becomes 8 where
    // pointers take 8 bytes.
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
    void* p = nullptr;
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
#endif
} // namespace

namespace testsupport
{
AllocationCounter::AllocationCounter() noexcept : startCount (allocations), wasArmed (armed)
{
    armed = true;
}

AllocationCounter::~AllocationCounter()
{
    // Restoring rather than clearing lets an enclosing counter go on counting. This relies on
    // counters ending in reverse order on their own thread.
    armed = wasArmed;
}

std::size_t AllocationCounter::count() const noexcept
{
    // With an outer counter started at 5 and an inner one at 7, a tally of 10 gives 5 and 3.
    return allocations - startCount;
}
} // namespace testsupport

#ifndef MARLOCK_COUNT_THROUGH_SANITIZER
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the process, so failure becomes null.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

// Memory from malloc and posix_memalign is released alike by free, so size and alignment go unused
// in these forms.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
#endif
