/*
 * Global allocation goes through malloc and free here, and each allocation adds to a per-thread
 * total while that thread has a scope open. A scope notes the total when it opens and reports the
 * difference, so nested scopes share one counter.
 */
#include "support/FxAllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A depth rather than a flag, so closing an inner scope leaves the outer one counting.
thread_local int countingDepth = 0;
thread_local long allocations = 0;

void* countedAlloc (std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    // malloc may return null for zero bytes, which would be mistaken for exhausted memory.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

__attribute__ ((weak)) void* operator new (std::size_t size) { return countedAlloc (size); }
__attribute__ ((weak)) void* operator new[] (std::size_t size) { return countedAlloc (size); }
__attribute__ ((weak)) void operator delete (void* p) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete[] (void* p) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete (void* p, std::size_t) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace fxtest
{
FxAllocationScope::FxAllocationScope() : start (allocations) { ++countingDepth; }
FxAllocationScope::~FxAllocationScope() { --countingDepth; }
long FxAllocationScope::count() const { return allocations - start; }

bool fxCounterWorks()
{
    FxAllocationScope scope;
    // A direct call: unlike a new-expression it cannot be optimised away.
    void* probe = ::operator new (sizeof (int));
    ::operator delete (probe);
    return scope.count() > 0;
}
} // namespace fxtest
