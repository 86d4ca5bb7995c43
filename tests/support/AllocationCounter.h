#pragma once

#include <cstddef>

namespace testsupport
{
// Counts heap allocations made on the calling thread while it lives. The global
// operator new is replaced for the whole test binary (AllocationCounter.cpp);
// other threads and unarmed code are not counted.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const noexcept;

private:
    std::size_t startCount;
    bool wasArmed;
};
} // namespace testsupport
