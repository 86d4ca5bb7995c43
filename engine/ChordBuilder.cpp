/*
 * Turns a chord shape and a root into ascending MIDI notes. The type's intervals pass through
 * voicing, inversion, octave shift and folding into 12..120, and the low root comes last because
 * it depends on the lowest finished note. The steps pick notes by position, so the list is sorted
 * again after each change.
 */
#include "engine/ChordBuilder.h"

#include "core/Chords.h"

#include <algorithm>

namespace mlx
{
namespace
{
// C++ % keeps the sign, so -1 % 12 is -1; the added 12 makes it 11.
int pitchClass (int n) noexcept
{
    return ((n % 12) + 12) % 12;
}

void applyVoicing (int* iv, int count, int voicing) noexcept
{
    auto sort = [&] { std::sort (iv, iv + count); };

    switch (voicing)
    {
        case 0:
            break;

        case 1: // CLOSE: fold into one octave, then stack upward
            for (int i = 1; i < count; ++i)
                iv[i] = pitchClass (iv[i]);
            sort();
            // Only a repeated pitch class starts this: 0, 0, 4, 7 becomes 0, 12, 16, 19.
            for (int i = 1; i < count; ++i)
                if (iv[i] <= iv[i - 1])
                    iv[i] += 12;
            sort();
            break;

        case 2: // DROP 2
            if (count >= 4)
            {
                // Read before the drop changes it. 0, 4, 7, 11 becomes -12, -5, 4, 11: the first
                // note follows down and stays lowest.
                const bool wasBelowOctave = iv[count - 2] < 12;
                iv[count - 2] -= 12;
                if (wasBelowOctave)
                    iv[0] -= 12;
                sort();
            }
            break;

        case 3: // OPEN: third and fifth chord tones up an octave
            if (count >= 3)
            {
                iv[2] += 12;
                if (count >= 5)
                    iv[4] += 12;
                sort();
            }
            break;

        default: // WIDE
            iv[0] -= 12;
            sort();
            break;
    }
}
} // namespace

BuiltChord buildChord (const ChordShape& shape, int root) noexcept
{
    const auto& types = chordTypes();
    const auto& type = types[(size_t) std::clamp (shape.type, 0, (int) types.size() - 1)];

    int iv[8] {};
    // At most six notes, leaving room for the low root in the eight slots.
    const int count = std::clamp (type.count, 0, 6);
    std::copy (type.intervals, type.intervals + count, iv);
    std::sort (iv, iv + count);

    applyVoicing (iv, count, std::clamp (shape.voicing, 0, 4));

    // Each pass lifts the lowest note an octave: two passes turn 0, 4, 7 into 7, 12, 16.
    for (int n = std::clamp (shape.inversion, 0, 4); n > 0 && count > 0; --n)
    {
        iv[0] += 12;
        std::sort (iv, iv + count);
    }

    BuiltChord chord;
    const int base = root + 12 * std::clamp (shape.octave, -2, 2);
    int notes[8] {};
    for (int i = 0; i < count; ++i)
    {
        int note = base + iv[i];
        // Folding keeps the pitch class: 5 becomes 17, and 125 becomes 109 + 4 = 113.
        if (note < 12)
            note = 12 + pitchClass (note);
        else if (note > 120)
            note = 109 + pitchClass (note - 109);
        notes[i] = note;
    }
    std::sort (notes, notes + count);

    int offset = 0;
    if (shape.lowRoot >= 1 && count > 0)
    {
        const int lowest = notes[0];
        // The nearest root pitch below the chord: root 60 with lowest note 64 gives 63 - 3 = 60.
        int candidate = lowest - 1 - pitchClass (lowest - 1 - pitchClass (root));
        if (shape.lowRoot >= 2)
            candidate -= 12;
        if (candidate < 24)
            candidate = 24 + pitchClass (candidate);
        // Raising to 24 or above can bring it level with the chord or higher; it is then left out.
        if (candidate < lowest)
        {
            chord.notes[0] = candidate;
            chord.lowRootIndex = 0;
            offset = 1;
        }
    }

    for (int i = 0; i < count; ++i)
        chord.notes[(size_t) (i + offset)] = notes[i];
    chord.count = count + offset;
    return chord;
}
} // namespace mlx
