#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "look/Meter.h"
#include "look/Theme.h"
#include "support/LookProbe.h"
#include "support/Paint.h"

using testing_support::luma;

namespace
{
// A segment pitch of 8 pixels puts each segment's middle pixel wholly inside it.
constexpr int width = 6 + 24 * 8, height = 14;

juce::Colour zone (int segment)
{
    return segment >= 22 ? theme::red : segment >= 18 ? theme::yellow : theme::cyan;
}

// Lit segments from the left; every segment must be either its opaque zone colour or a dim trace of it.
int litSegments (Meter& meter)
{
    meter.setSize (width, height);
    const auto image = testing_support::paint (width, height, [&] (juce::Graphics& g) { meter.paint (g); });
    int lit = 0;
    for (int i = 0; i < 24; ++i)
    {
        const auto pixel = image.getPixelAt (7 + 8 * i, 7);
        if (pixel == zone (i))
        {
            EXPECT_EQ (lit, i) << "lit segments form one run from the left";
            ++lit;
        }
        else
        {
            EXPECT_LT (luma (pixel), luma (zone (i)) / 3) << "segment " << i;
        }
    }
    return lit;
}
} // namespace

TEST (Meter, LightsSegmentsFromThePeak)
{
    MarlockProcessor processor;
    const struct { float peak; int lit; } cases[] = {
        { 0.0f, 0 },      // silence
        { 0.00398f, 0 },  // -48.0 dB: the floor shows nothing
        { 0.0040f, 1 },   // just above the floor
        { 0.5f, 21 },     // -6.02 dB: segment 20 needs -6.26 dB, 21 needs -4.17 dB
        { 0.99f, 23 },
        { 1.0f, 24 },
        { 2.0f, 24 },
    };
    for (const auto& c : cases)
    {
        Meter meter (processor);
        processor.outputPeak = c.peak;
        LookProbe::tick (meter);
        EXPECT_EQ (litSegments (meter), c.lit) << "peak " << c.peak;
    }
}

TEST (Meter, FallsBackFifteenPercentPerTick)
{
    MarlockProcessor processor;
    Meter meter (processor);
    processor.outputPeak = 1.0f;
    LookProbe::tick (meter);
    processor.outputPeak = 0.0f;

    // 0.85^34 is -47.995 dB, 0.85^35 is -49.4 dB.
    for (int i = 0; i < 34; ++i)
        LookProbe::tick (meter);
    EXPECT_EQ (litSegments (meter), 1);
    LookProbe::tick (meter);
    EXPECT_EQ (litSegments (meter), 0);

    // A new peak shows at once; a lower one while falling does not pull the level down.
    processor.outputPeak = 0.5f;
    LookProbe::tick (meter);
    EXPECT_EQ (litSegments (meter), 21);
    processor.outputPeak = 0.01f;
    LookProbe::tick (meter); // 0.425, -7.4 dB
    EXPECT_EQ (litSegments (meter), 20);
}
