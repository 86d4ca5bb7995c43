/*
 * Keeps the held keys as a packed list in press order beside one sustain flag per key number, so
 * keys must lie in 0..127.
 */
#include "engine/HeldKeys.h"

namespace mlx
{
void HeldKeys::press (int key) noexcept
{
    // Taking the key out first moves a repeated press to the end: 60, 64, then 60 again leaves 64,
    // 60.
    release (key);
    if (heldCount < capacity)
        keys[(std::size_t) heldCount++] = key;
    sustained[(std::size_t) key] = false;
}

void HeldKeys::release (int key) noexcept
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (keys[(std::size_t) i] != key)
            keys[(std::size_t) kept++] = keys[(std::size_t) i];
    heldCount = kept;
}

bool HeldKeys::isHeld (int key) const noexcept
{
    for (int i = 0; i < heldCount; ++i)
        if (keys[(std::size_t) i] == key)
            return true;
    return false;
}

bool HeldKeys::takeSustained (int key) noexcept
{
    const bool was = sustained[(std::size_t) key];
    sustained[(std::size_t) key] = false;
    return was;
}

void HeldKeys::clear() noexcept
{
    heldCount = 0;
    sustained.fill (false);
}

void HeldKeys::reset() noexcept
{
    clear();
    pedal = false;
}
} // namespace mlx
