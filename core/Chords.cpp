/*
 * Holds the fixed chord vocabulary and the names of its families. Both tables are built into the
 * program, and callers get read-only access. A chord is picked by its place in the list, and its
 * notes are the first count intervals, in semitones above the root.
 */
#include "core/Chords.h"

namespace mlx
{
const char* familyLabel (Family family)
{
    static const char* const labels[] = { "MINOR", "MAJOR", "DOM", "SUS", "DUB", "COLOUR" };
    const auto i = static_cast<int> (family);
    // A value cast from outside the enum gives an empty label instead of reading past the array.
    // The labels follow the enum's order, so a new family needs its label at the same place and
    // the bound 6 raised.
    return (i >= 0 && i < 6) ? labels[i] : "";
}

const std::vector<ChordType>& chordTypes()
{
    // A row's place is its chord number, so inserting or moving a row changes what a stored number
    // means: 1 is Minor 9 and 18 the plain major triad. Rows with fewer than six intervals have
    // the rest filled with zeros, so readers must stop at count; for m, reading all six would add
    // the root three more times. For m7 on note 60 the notes are 60, 63, 67 and 70.
    static const std::vector<ChordType> types {
        { "m7", "Minor 7", Family::Minor, { 0, 3, 7, 10 }, 4 },
        { "m9", "Minor 9", Family::Minor, { 0, 3, 7, 10, 14 }, 5 },
        { "m11", "Minor 11", Family::Minor, { 0, 3, 7, 10, 14, 17 }, 6 },
        { "m13", "Minor 13", Family::Minor, { 0, 3, 10, 14, 17, 21 }, 6 },
        { "m", "Minor", Family::Minor, { 0, 3, 7 }, 3 },
        { "m6", "Minor 6", Family::Minor, { 0, 3, 7, 9 }, 4 },
        { "m6/9", "Minor 6/9", Family::Minor, { 0, 3, 7, 9, 14 }, 5 },
        { "m(add9)", "Minor add 9", Family::Minor, { 0, 3, 7, 14 }, 4 },
        { "mMaj7", "Minor major 7", Family::Minor, { 0, 3, 7, 11 }, 4 },
        { "mMaj9", "Minor major 9", Family::Minor, { 0, 3, 7, 11, 14 }, 5 },
        { "m7b5", "Half-diminished", Family::Minor, { 0, 3, 6, 10 }, 4 },
        { "maj7", "Major 7", Family::Major, { 0, 4, 7, 11 }, 4 },
        { "maj9", "Major 9", Family::Major, { 0, 4, 7, 11, 14 }, 5 },
        { "maj13", "Major 13", Family::Major, { 0, 4, 7, 11, 14, 21 }, 6 },
        { "maj7#11", "Major 7 sharp 11", Family::Major, { 0, 4, 7, 11, 14, 18 }, 6 },
        { "6/9", "Six nine", Family::Major, { 0, 4, 7, 9, 14 }, 5 },
        { "add9", "Add 9", Family::Major, { 0, 4, 7, 14 }, 4 },
        { "6", "Major 6", Family::Major, { 0, 4, 7, 9 }, 4 },
        { "", "Major", Family::Major, { 0, 4, 7 }, 3 },
        { "7", "Dominant 7", Family::Dominant, { 0, 4, 7, 10 }, 4 },
        { "9", "Dominant 9", Family::Dominant, { 0, 4, 7, 10, 14 }, 5 },
        { "13", "Dominant 13", Family::Dominant, { 0, 4, 10, 14, 21 }, 5 },
        { "7#9", "Seven sharp 9", Family::Dominant, { 0, 4, 7, 10, 15 }, 5 },
        { "7b9", "Seven flat 9", Family::Dominant, { 0, 4, 7, 10, 13 }, 5 },
        { "sus2", "Sus 2", Family::Sus, { 0, 2, 7 }, 3 },
        { "sus4", "Sus 4", Family::Sus, { 0, 5, 7 }, 3 },
        { "7sus4", "Seven sus 4", Family::Sus, { 0, 5, 7, 10 }, 4 },
        { "9sus4", "Nine sus 4", Family::Sus, { 0, 5, 7, 10, 14 }, 5 },
        { "6sus4", "Six sus 4", Family::Sus, { 0, 5, 7, 9 }, 4 },
        { "dub m7", "Dub minor 7", Family::Dub, { 0, 7, 10, 15 }, 4 },
        { "dub m9", "Dub minor 9", Family::Dub, { 0, 7, 10, 14, 15 }, 5 },
        { "dub m11", "Dub minor 11", Family::Dub, { 0, 7, 10, 15, 17 }, 5 },
        { "deep m9", "Deep minor 9", Family::Dub, { 0, 10, 14, 15, 19 }, 5 },
        { "quartal", "Quartal (fourths)", Family::Dub, { 0, 5, 10, 15 }, 4 },
        { "quartal 5", "Quartal five", Family::Dub, { 0, 5, 10, 15, 19 }, 5 },
        { "fifths", "Stacked fifths", Family::Dub, { 0, 7, 14, 21 }, 4 },
        { "5", "Power fifth", Family::Dub, { 0, 7, 12 }, 3 },
        { "dim", "Diminished", Family::Colour, { 0, 3, 6 }, 3 },
        { "dim7", "Diminished 7", Family::Colour, { 0, 3, 6, 9 }, 4 },
        { "aug", "Augmented", Family::Colour, { 0, 4, 8 }, 3 },
        { "maj7#5", "Augmented major 7", Family::Colour, { 0, 4, 8, 11 }, 4 },
        { "aug6", "Augmented 6th", Family::Colour, { 0, 4, 6, 10 }, 4 },
    };
    return types;
}
} // namespace mlx
