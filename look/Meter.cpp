#include "look/Meter.h"

#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Theme.h"

namespace
{
constexpr int numSegments = 24;
constexpr float floorDb = -48.0f;
constexpr float fallBack = 0.85f; // per tick: about 42 dB a second at 30 Hz

// Segment i needs a fill of at least i / 23, so the lit segments are always a run from the left.
int litSegments (float level)
{
    if (! (level > 0.0f))
        return 0;

    const auto dB = juce::jmax (20.0f * std::log10 (level), floorDb);
    const auto fill = juce::jlimit (0.0f, 1.0f, (dB - floorDb) / -floorDb);
    if (fill <= 0.0f)
        return 0;

    int lit = 0;
    while (lit < numSegments && fill >= (float) lit / (float) (numSegments - 1))
        ++lit;
    return lit;
}

// Segment i of a meter w x h.
juce::Rectangle<float> segmentBounds (int i, float w, float h)
{
    const auto pitch = juce::jmax (w - 6.0f, 0.0f) / (float) numSegments;
    return { 3.6f + (float) i * pitch, 2.5f, juce::jmax (pitch - 1.2f, 0.0f), juce::jmax (h - 5.0f, 0.0f) };
}

juce::Colour zoneColour (int segment)
{
    const auto t = (float) segment / (float) (numSegments - 1);
    return t > 0.92f ? theme::red : t > 0.75f ? theme::yellow : theme::cyan;
}
} // namespace

Meter::Meter (MarlockProcessor& p)
    : processor (p)
{
    startTimerHz (30);
}

Meter::~Meter()
{
    stopTimer();
}

void Meter::timerCallback()
{
    level = juce::jmax (level * fallBack, processor.displayFeedback().outputPeak());

    // The picture depends only on how many segments are lit: a resting meter costs no painting.
    const auto lit = litSegments (level);
    if (lit != shownSegments)
    {
        // Only the segments that lit or went dark are drawn again.
        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto changed = segmentBounds (juce::jmin (lit, shownSegments), w, h)
                                 .getUnion (segmentBounds (juce::jmax (lit, shownSegments) - 1, w, h));
        shownSegments = lit;
        repaint (changed.expanded (1.0f).getSmallestIntegerContainer());
    }
}

void Meter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    theme::drawRecess (g, { 0.0f, 0.0f, w, h }, 3.0f);

    const auto lit = litSegments (level);
    const auto clip = g.getClipBounds().toFloat();
    for (int i = 0; i < numSegments; ++i)
    {
        const auto segment = segmentBounds (i, w, h);
        if (! segment.expanded (1.0f).intersects (clip))
            continue;
        const auto colour = zoneColour (i);
        g.setColour (i < lit ? colour : colour.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (segment, 1.0f);
    }
}
