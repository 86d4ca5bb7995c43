#pragma once

#include <memory>

namespace mlx
{
// Zero-filled samples on the heap, reached through a plain pointer: the vector kernels,
// compiled once per instruction set, read and write `data` without instantiating a
// library container's inline members in every copy. Moves; never copies.
struct SampleMemory
{
    float* data = nullptr;
    int size = 0;

    // Allocates count zeros (preparation only), releasing what was there.
    void allocate (int count);
    void clear() noexcept;

private:
    std::unique_ptr<float[]> owner;
};
} // namespace mlx
