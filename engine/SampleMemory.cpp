/*
 * Allocates and zeroes float buffers that are reached through a plain pointer.
 */
#include "engine/SampleMemory.h"

#include <algorithm>

namespace mlx
{
void SampleMemory::allocate (int count)
{
    // make_unique zero-fills; a negative count gives size 0.
    owner = std::make_unique<float[]> ((size_t) std::max (count, 0));
    data = owner.get();
    size = std::max (count, 0);
}

void SampleMemory::clear() noexcept
{
    std::fill (data, data + size, 0.0f);
}
} // namespace mlx
