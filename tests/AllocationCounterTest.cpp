#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
// Seen from outside, so the compiler cannot leave the allocations out.
void* volatile sink = nullptr;

void allocateOne()
{
    auto p = std::make_unique<int> (1);
    sink = p.get();
}
} // namespace

// The counter must be live in every build that relies on it (a sanitizer build counts
// in another way), or a test that expects no allocation would pass for nothing.
TEST (AllocationCounter, CountsTheArmedThreadOnly)
{
    std::size_t counted = 0, nested = 0;
    {
        const testsupport::AllocationCounter counter;
        allocateOne();
        allocateOne();
        {
            const testsupport::AllocationCounter inner;
            allocateOne();
            nested = inner.count();
        }
        std::thread elsewhere ([] {
            for (int i = 0; i < 10; ++i)
                allocateOne();
        });
        elsewhere.join();
        counted = counter.count();
    }
    EXPECT_EQ (nested, 1u);
    EXPECT_GE (counted, 3u);
    EXPECT_LT (counted, 10u) << "the other thread's allocations are not counted (starting it may allocate)";
}
