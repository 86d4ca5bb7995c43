#pragma once

#include <juce_graphics/juce_graphics.h>

#include "core/Pattern.h"

// Where things sit in the sequencer editor, in the view's own pixels. Painting and
// the mouse share these, so a cell is hit exactly where it is drawn.
namespace seq
{
using Rect = juce::Rectangle<float>;

// The step columns start here; label, length handle and dice take the 132 pixels before.
constexpr float stepLeft = 144.0f;
constexpr float handleLeft = 78.0f;
constexpr float handleWidth = 40.0f;
constexpr float diceLeft = 122.0f;
// Beat numbers sit at a fixed height below the last lane.
constexpr float beatNumberTop = 251.0f;

float rowTop (int lane);
float rowHeight (int lane);

// The lane whose hit band holds y, or -1. The bands reach past the rows so the
// gaps between lanes still belong to one of them.
int laneAt (float y);

Rect labelBox (int lane);
Rect lengthHandle (int lane);
Rect dice (int lane);

// Width of the step columns in a view `viewWidth` wide (12 pixels kept on the right).
float stepAreaWidth (float viewWidth);

// 16 columns while every lane fits, else 32 narrower ones.
int visibleSteps (const mlx::Pattern& pattern);

// The column under x, clamped to the visible ones.
int stepAt (float x, float areaWidth, int steps);

// The drawn body of one step.
Rect cell (int lane, int step, float areaWidth, int steps);

// The box of the playhead standing on a step; its glow reaches one pixel further.
Rect playhead (int lane, int step, float areaWidth, int steps);

// Four steps' shading from a step on a beat.
Rect beat (int lane, int step, float areaWidth, int steps);

// Bounds of the row of controls along the top edge.
struct ControlRow
{
    juce::Rectangle<int> seqOn, rate, swing, run, root;
    juce::Rectangle<int> generate, diceAll, polyLengths, doubleLoop, clear;
};

ControlRow controlRow (int viewWidth, int viewHeight);
} // namespace seq
