#pragma once

#include <array>

#include "core/Pattern.h"
#include "core/PatternGenerator.h"

// The sequencer editor's rules on a pattern, apart from the component that calls them:
// values from the mouse, drags, the wheel and the five pattern tools.
namespace seq
{
// Gate lengths offered by drags and the wheel, in steps.
inline constexpr std::array<float, 12> lengthSteps { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f,
                                                     3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f };

// The entry nearest to v; the lower one on a tie.
int nearestLengthIndex (float v);

// Value of a press at y in a row of the lanes from velocity to chance: the cell's top
// edge is the lane's maximum, its bottom edge the minimum. Delay and reverb catch at 100, cutoff at 0.
float valueFromY (int lane, float y);

// A lane length dragged `up` pixels (negative: down) from `startLength`: a step per 6.
int draggedLength (float startLength, int up);

// A gate length dragged from `start`: one entry of lengthSteps per 10 pixels.
float draggedGate (float start, int up);

// A note offset dragged from `start`: a semitone per 6 pixels.
float draggedNote (float start, int up);

// One wheel notch (dir +1 or -1) on a step value; the gate lane does not move.
float wheeled (int lane, float value, int dir);

// Sets steps `from` to `to` (either order, both included) of one lane.
void fill (mlx::Pattern& p, int lane, int from, int to, float value);

// Minor, sus, dub and colour chords take the minor progressions; major and dominant ones do not.
bool minorChord (float rawChord);

// A style other than `last`, from `random`.
mlx::Style nextStyle (juce::Random& random, mlx::Style last);

// DOUBLE is offered while some lane can still double.
bool canDouble (const mlx::Pattern& p);

// Every lane of at most 16 steps twice as long, its steps repeated; longer lanes stay.
void doubleLanes (mlx::Pattern& p);

// Every lane re-rolled in order from one generator.
void diceAll (mlx::Pattern& p, juce::Random& random, bool minor);
} // namespace seq
