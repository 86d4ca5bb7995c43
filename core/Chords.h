#pragma once

#include <vector>

namespace mlx
{
// Chord families, in the order the chord grid shows them.
enum class Family : int
{
    Minor = 0,
    Major,
    Dominant,
    Sus,
    Dub,
    Colour
};

const char* familyLabel (Family family);

// One chord of the vocabulary. The short name follows a root ("m7" reads Cm7);
// it is empty only for the plain major triad.
struct ChordType
{
    const char* shortName;
    const char* longName;
    Family family;
    int intervals[6];
    int count;
};

// The 42 chord types in their fixed order; the "chord" parameter indexes this list.
const std::vector<ChordType>& chordTypes();
} // namespace mlx
