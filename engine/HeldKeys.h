#pragma once

#include <array>
#include <cstddef>

namespace mlx
{
// The keys held down, oldest first (at most 16), and the sustain pedal with the keys
// it holds after their release. Audio thread only.
class HeldKeys
{
public:
    static constexpr int capacity = 16;

    // A key goes down: it becomes the newest (a 17th distinct key is not recorded) and
    // is no longer held by the pedal.
    void press (int key) noexcept;
    // A key comes up; the others keep their order.
    void release (int key) noexcept;

    bool isHeld (int key) const noexcept;
    int count() const noexcept { return heldCount; }
    int newest() const noexcept { return keys[(std::size_t) heldCount - 1]; } // count() > 0

    bool pedalDown() const noexcept { return pedal; }
    void setPedal (bool down) noexcept { pedal = down; }
    // A key released while the pedal is down keeps sounding until the pedal comes up.
    void sustain (int key) noexcept { sustained[(std::size_t) key] = true; }
    // Whether the pedal held the key; it holds it no longer.
    bool takeSustained (int key) noexcept;

    // All notes off: no key held, none sustained (the pedal stays where it is).
    void clear() noexcept;
    // prepareToPlay: as clear, with the pedal up.
    void reset() noexcept;

private:
    std::array<int, capacity> keys {};
    int heldCount = 0;
    std::array<bool, 128> sustained {};
    bool pedal = false;
};
} // namespace mlx
