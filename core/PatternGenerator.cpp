/*
 * Builds a whole pattern from one of six recipes. generate hands a blank pattern to one style
 * function, which sets the rhythm and then fills other lanes through shared helpers. All chance
 * comes from the one juce::Random passed along, so the order and number of draws are part of the
 * result: adding, dropping or moving one shifts everything drawn after it. The helpers write all
 * 32 values of a lane, even those past its length.
 */
#include "core/PatternGenerator.h"
#include "core/PatternDraws.h"

namespace mlx
{
namespace
{
using Positions = std::vector<int>;

// Any style other than 0 and 1 gets the last table; only recipes 0, 1 and 5 draw from here.
const std::vector<Positions>& rhythms (int style)
{
    static const std::vector<Positions> style0 {
        { 2, 6, 10, 14 },    { 2, 6, 10, 14, 11 }, { 3, 6, 11, 14 },
        { 2, 7, 10, 13 },    { 2, 5, 10, 13 },     { 6, 14 },
        { 2, 6, 9, 14 },     { 2, 6, 10, 13, 15 }, { 3, 7, 10, 14 },
    };
    static const std::vector<Positions> style1 {
        { 0, 3, 6, 10, 13 },   { 0, 3, 7, 10 },     { 2, 5, 8, 12, 14 },
        { 0, 6, 8, 14 },       { 3, 6, 10, 14 },    { 0, 3, 6, 8, 11, 14 },
        { 2, 6, 9, 12 },       { 0, 3, 6, 9, 12 },  { 0, 7, 10 },
    };
    static const std::vector<Positions> style5 {
        { 0, 3, 6, 8, 11, 14 }, { 2, 4, 6, 10, 12, 14 }, { 0, 3, 6, 10, 12 },
        { 1, 3, 6, 9, 11, 14 }, { 0, 2, 6, 8, 10, 14 },
    };
    return style == 0 ? style0 : style == 1 ? style1 : style5;
}

// Steps off the quarter beats: no entry is a multiple of 4. The highest is 14, so lanes of 15 or
// 16 steps keep every draw.
const Positions& spots()
{
    static const Positions table { 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14 };
    return table;
}

// Semitone offsets. 0 fills four of the eight entries, so about half of the draws stay on the
// root.
const std::vector<int>& moves()
{
    static const std::vector<int> table { 0, 0, 0, 0, 7, 12, -12, 5 };
    return table;
}

// Clears all 32 values before setting the hits, so nothing of an earlier rhythm remains. Positions
// outside 0..31 are ignored, which keeps the writes inside the array.
void stepList (Pattern& p, int length, const Positions& positions)
{
    auto& lane = p.lanes[Lane::steps];
    lane.length = length;
    for (auto& v : lane.values)
        v = 0.0f;
    for (const int pos : positions)
        if (pos >= 0 && pos < maxSteps)
            lane.values[pos] = 1.0f;
}

// b is the width of the range, not its top: 85 and 55 ask for values from 85 up to 140. Takes 32
// draws whatever the lane's length.
void randomValues (Pattern& p, int lane, float a, float b, juce::Random& random)
{
    for (auto& v : p.lanes[lane].values)
        v = legalLaneValue (lane, a + b * draw::u (random));
}

void accentedVelocity (Pattern& p, float accent, float normal, juce::Random& random)
{
    for (int j = 0; j < maxSteps; ++j)
    {
        // On steps 0, 4, 8 and so on the || skips its draw, so those steps take one draw and the
        // others two: 8 + 48 = 56 for the lane.
        const bool accented = j % 4 == 0 || draw::u (random) < 0.2f;
        // Drawn before the choice, so both outcomes use one draw. With 104 and 82, accents ask for
        // 104..112 and the rest for 82..100.
        const float u = draw::u (random);
        p.lanes[Lane::velocity].values[j] = accented ? legalLaneValue (Lane::velocity, accent + 8.0f * u)
                                        : legalLaneValue (Lane::velocity, normal + 18.0f * u);
    }
}

void cutoffWalk (Pattern& p, float stepSize, float bound, juce::Random& random)
{
    float w = 0.0f;
    for (auto& v : p.lanes[Lane::cutoff].values)
    {
        // Each step moves by at most stepSize either way: with 7, a draw of 0.75 adds 2 * 7 * 0.75
        // - 7 = 3.5. The limit keeps the sum of many steps within the bound.
        w = juce::jlimit (-bound, bound, w + 2.0f * stepSize * draw::u (random) - stepSize);
        v = legalLaneValue (Lane::cutoff, w); // the walk goes on from the unrounded value
    }
}

void styleZero (Pattern& p, juce::Random& r, bool minor)
{
    stepList (p, 16, draw::pick (r, rhythms (0)));

    // The second draw happens only when the coin gives false, so the two outcomes use different
    // numbers of draws.
    p.lanes[Lane::length].length = draw::coin (r) ? 16 : draw::pick (r, { 3, 5, 6 });
    for (auto& v : p.lanes[Lane::length].values)
        v = legalLaneValue (Lane::length, draw::pick (r, { 0.5f, 0.75f, 0.75f, 1.0f, 1.0f, 1.5f }));

    // Otherwise the note lane stays blank.
    if (draw::u (r) < 0.35f)
        fillProgression (p, draw::pick (r, progressions (minor)), 32);

    p.lanes[Lane::velocity].length = draw::pick (r, { 4, 8, 16 });
    accentedVelocity (p, 104.0f, 82.0f, r);

    p.lanes[Lane::cutoff].length = draw::pick (r, { 3, 5, 7, 9 });
    cutoffWalk (p, 7.0f, 14.0f, r);

    throws (p, draw::pick (r, { 3, 5, 6, 10 }), r, 100.0f, 15.0f, 1);

    p.lanes[Lane::reverb].length = draw::pick (r, { 5, 7, 12 });
    randomValues (p, Lane::reverb, 85.0f, 55.0f, r);

    // One quiet, unlikely ghost chord between the main hits.
    if (draw::coin (r))
    {
        const int pos = draw::pick (r, { 1, 5, 9, 13, 15 });
        p.lanes[Lane::steps].values[pos] = 1.0f;
        p.lanes[Lane::chance].values[pos] = legalLaneValue (Lane::chance, 35.0f + 25.0f * draw::u (r));
        // Has to come after accentedVelocity, which rewrites the whole lane and would erase this
        // value.
        p.lanes[Lane::velocity].values[pos] = legalLaneValue (Lane::velocity, 60.0f + 15.0f * draw::u (r));
    }
}

void styleOne (Pattern& p, juce::Random& r, bool minor)
{
    stepList (p, 16, draw::pick (r, rhythms (1)));

    for (auto& v : p.lanes[Lane::length].values)
        v = legalLaneValue (Lane::length, draw::pick (r, { 1.5f, 2.0f, 2.0f, 2.5f, 3.0f }));

    // Drawn in its own statement: C++ leaves the evaluation order of arguments open, so two draws
    // inside one call could swap.
    const auto& progression = draw::pick (r, progressions (minor));
    // A four-chord row changes every 8 steps over 32, or every 4 over 16.
    fillProgression (p, progression, draw::coin (r) ? 32 : 16);

    accentedVelocity (p, 102.0f, 84.0f, r);
    cutoffWalk (p, 3.0f, 6.0f, r);

    const int count = draw::coin (r) ? 1 : 0;
    throws (p, 16, r, 80.0f, 20.0f, count);

    randomValues (p, Lane::reverb, 90.0f, 30.0f, r);
}

void styleTwo (Pattern& p, juce::Random& r)
{
    const int length = draw::pick (r, { 16, 12, 10, 14, 7, 15 });
    const int hits = draw::pick (r, { 2, 3, 4 });
    Positions kept;
    // Spots can repeat or fall past a short lane, so fewer hits may remain: a length of 7 keeps
    // only 1, 2, 3, 5 and 6.
    for (int i = 0; i < hits; ++i)
        if (const int spot = draw::pick (r, spots()); spot < length)
            kept.push_back (spot);
    if (kept.empty())
        kept.push_back (2); // never an empty lane
    stepList (p, length, kept);

    p.lanes[Lane::length].length = draw::pick (r, { 16, 5, 7 });
    for (auto& v : p.lanes[Lane::length].values)
        v = legalLaneValue (Lane::length, draw::pick (r, { 0.25f, 0.25f, 0.5f, 0.5f, 0.75f }));

    p.lanes[Lane::note].length = draw::pick (r, { 3, 5, 7, 16 });
    for (auto& v : p.lanes[Lane::note].values)
        v = (float) draw::pick (r, moves());

    randomValues (p, Lane::velocity, 70.0f, 52.0f, r);
    p.lanes[Lane::velocity].length = draw::pick (r, { 5, 6, 16 });

    p.lanes[Lane::cutoff].length = draw::pick (r, { 5, 7, 11 });
    cutoffWalk (p, 9.0f, 20.0f, r);

    const int delayLength = draw::pick (r, { 4, 6, 9 });
    // One or two throws. Like delayLength, drawn ahead of the call to fix the order of the draws.
    const int count = 1 + draw::pick (r, { 0, 1 });
    throws (p, delayLength, r, 70.0f, 50.0f, count);

    p.lanes[Lane::reverb].length = draw::pick (r, { 3, 5 });
    randomValues (p, Lane::reverb, 50.0f, 110.0f, r);

    // About 70 % of the steps keep a chance of 100; the others take a second draw for 55..85.
    for (auto& v : p.lanes[Lane::chance].values)
        v = draw::u (r) < 0.7f ? 100.0f : legalLaneValue (Lane::chance, 55.0f + 30.0f * draw::u (r));
}

void styleThree (Pattern& p, juce::Random& r)
{
    switch (r.nextInt (4))
    {
        case 0:  stepList (p, 16, { 0, 3, 6, 9, 12 }); break;
        // One hit in a 3-step lane falls on steps 0, 3, 6, 9 and so on, so it shifts against a
        // 16-step lane.
        case 1:  stepList (p, 3, { 0 }); break;
        case 2:  stepList (p, 16, { 2, 3, 6, 10, 11, 14 }); break;
        default: stepList (p, 5, { 0, 2 }); break;
    }

    for (auto& v : p.lanes[Lane::length].values)
        v = legalLaneValue (Lane::length, draw::pick (r, { 0.5f, 0.5f, 0.75f, 1.0f }));

    auto& note = p.lanes[Lane::note];
    note.length = draw::pick (r, { 7, 16, 32 });
    for (auto& v : note.values)
        v = 0.0f;
    // Only the last step inside the lane's length is raised, by an octave or a fifth, so the lift
    // comes once per pass.
    if (draw::coin (r))
        note.values[note.length - 1] = draw::coin (r) ? 12.0f : 7.0f;

    p.lanes[Lane::velocity].length = draw::pick (r, { 3, 4 });
    accentedVelocity (p, 110.0f, 88.0f, r);

    if (draw::coin (r))
    {
        p.lanes[Lane::cutoff].length = 16;
        // Dividing by 15, not 16, lets the ramp reach both ends: step 0 gives -16 and step 15
        // gives 32 - 16 = 16. i % 16 repeats it in the upper half of the array.
        for (int i = 0; i < maxSteps; ++i)
            p.lanes[Lane::cutoff].values[i] = legalLaneValue (Lane::cutoff, (float) (i % 16) * 32.0f / 15.0f - 16.0f);
    }
    else
    {
        p.lanes[Lane::cutoff].length = 7;
        cutoffWalk (p, 8.0f, 16.0f, r);
    }

    throws (p, 5, r, 90.0f, 20.0f, 1);
    randomValues (p, Lane::reverb, 70.0f, 50.0f, r);
}

void styleFour (Pattern& p, juce::Random& r, bool minor)
{
    // Each chord ends a quarter step before the next onset of its lane.
    auto gates = [&p] (int length, float value) {
        p.lanes[Lane::length].length = length;
        for (auto& v : p.lanes[Lane::length].values)
            v = value;
    };
    switch (r.nextInt (4))
    {
        case 0:  stepList (p, 8, { 0 }); gates (8, 7.75f); break;
        case 1:  stepList (p, 8, { 0, 4 }); gates (8, 3.75f); break;
        // Onsets 0, 3 and 6 of 8 lie 3, 3 and 2 steps apart, so the last gate is cut to 1.75. This
        // must follow gates, which overwrites the whole lane.
        case 2:  stepList (p, 8, { 0, 3, 6 }); gates (8, 2.75f); p.lanes[Lane::length].values[6] = 1.75f; break;
        // The gaps are 10 and 6 steps here, hence 9.75 and 5.75.
        default: stepList (p, 16, { 0, 10 }); gates (16, 9.75f); p.lanes[Lane::length].values[10] = 5.75f; break;
    }

    fillProgression (p, draw::pick (r, progressions (minor)), 32);
    randomValues (p, Lane::velocity, 92.0f, 18.0f, r);
    p.lanes[Lane::cutoff].length = 32;
    cutoffWalk (p, 2.0f, 6.0f, r);
    randomValues (p, Lane::delay, 60.0f, 40.0f, r);
    randomValues (p, Lane::reverb, 110.0f, 50.0f, r);
}

void styleFive (Pattern& p, juce::Random& r, bool minor)
{
    stepList (p, 16, draw::pick (r, rhythms (5)));
    for (auto& v : p.lanes[Lane::length].values)
        v = legalLaneValue (Lane::length, draw::pick (r, { 0.75f, 1.0f, 1.0f, 1.5f }));
    fillProgression (p, draw::pick (r, progressions (minor)), 32);
    accentedVelocity (p, 112.0f, 86.0f, r);
    cutoffWalk (p, 4.0f, 8.0f, r);
    // A plain spread of 50..90, with no echo throws on top.
    randomValues (p, Lane::delay, 50.0f, 40.0f, r);
    randomValues (p, Lane::reverb, 70.0f, 30.0f, r);
}
} // namespace

// The tables live until the program ends, so callers can hold references to rows. Each row has two
// or four chords, which divide 16 and 32 steps evenly.
const std::vector<std::vector<int>>& progressions (bool minor)
{
    static const std::vector<std::vector<int>> minorMoves {
        { 0, -2 },          { 0, -4 },         { 0, 5 },          { 0, 3 },
        { 0, -5 },          { 0, -2, -4, -2 }, { 0, 5, 3, -2 },   { 0, 3, 5, 3 },
        { 0, 0, -2, -4 },   { 0, -4, -2, 0 },  { 0, 7, 5, 3 },    { 0, -2, 3, -4 },
    };
    static const std::vector<std::vector<int>> majorMoves {
        { 0, 5 },          { 0, -3 },         { 0, 2 },         { 0, -5 },
        { 0, 5, 7, 5 },    { 0, -3, 5, -5 },  { 0, 2, 5, 2 },   { 0, -5, -3, -1 },
        { 0, 4, 5, 7 },    { 0, 0, 5, -3 },
    };
    return minor ? minorMoves : majorMoves;
}

void fillProgression (Pattern& p, const std::vector<int>& progression, int n)
{
    auto& lane = p.lanes[Lane::note];
    n = juce::jlimit (1, maxSteps, n);
    lane.length = n;
    for (auto& v : lane.values)
        v = 0.0f;

    // An empty progression leaves n steps of 0 and never reaches the division below.
    const int chords = (int) progression.size();
    if (chords == 0)
        return;
    // With n = 16 and three chords, each gets 5 steps; step 15 would give index 3, is held at 2,
    // and the last chord lasts 6. With more chords than steps, each step takes one and the
    // remaining chords are dropped.
    const int stepsPerChord = juce::jmax (1, n / chords);
    for (int j = 0; j < n; ++j)
        lane.values[j] = (float) progression[(size_t) juce::jmin (j / stepsPerChord, chords - 1)];
}

void throws (Pattern& p, int length, juce::Random& random, float centre, float spread, int count)
{
    auto& lane = p.lanes[Lane::delay];
    lane.length = juce::jlimit (1, maxSteps, length);
    for (auto& v : lane.values)
        v = legalLaneValue (Lane::delay, centre - spread + 2.0f * spread * draw::u (random));

    // The step is drawn from the limited length, which is at least 1 as nextInt needs. Two throws
    // can land on the same step; the later value then replaces the earlier.
    for (int i = 0; i < count; ++i)
    {
        const float v = legalLaneValue (Lane::delay, 175.0f + 25.0f * draw::u (random));
        lane.values[random.nextInt (lane.length)] = v;
    }
}

Pattern generate (Style style, juce::Random& random, bool minor, int* rateOut)
{
    Pattern p; // blank: lanes a recipe leaves alone stay this way
    // Style has a fixed underlying type, so it can hold any int; the default case below catches
    // those outside 0..4.
    const int s = (int) style;

    switch (s)
    {
        case 0:  styleZero (p, random, minor); break;
        case 1:  styleOne (p, random, minor); break;
        case 2:  styleTwo (p, random); break;
        case 3:  styleThree (p, random); break;
        case 4:  styleFour (p, random, minor); break;
        default: styleFive (p, random, minor); break;
    }

    if (rateOut != nullptr)
        *rateOut = s == 4 ? 4 : 2;
    return p;
}
} // namespace mlx
