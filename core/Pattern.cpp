/*
 * Defines what each lane may hold, and turns patterns into JSON-ready values and back. The lane
 * table is the common ground: its ranges drive legalLaneValue and its ids are the JSON keys.
 * fromVar starts from blank and then overlays what it can read, passing lengths through readLength
 * and numbers through legalLaneValue, so missing or mistyped entries fall back to defaults.
 */
#include "core/Pattern.h"

#include <cmath>

namespace mlx
{
namespace
{
const LaneInfo* laneTable()
{
    // Rows must follow the Lane numbering, since laneInfo looks them up by position. Renaming an
    // id makes fromVar miss that lane in saved patterns and leave it blank.
    static const LaneInfo table[numLanes] {
        { "steps", "STEPS", 0.0f, 1.0f, 0.0f, true, juce::Colour (0xFFF5D418) },
        { "length", "LENGTH", 0.25f, 16.0f, 1.0f, false, juce::Colour (0xFFF0883E) },
        { "note", "NOTE", -24.0f, 24.0f, 0.0f, true, juce::Colour (0xFF5B9CF0) },
        { "velocity", "VELOCITY", 1.0f, 127.0f, 100.0f, true, juce::Colour (0xFFE8EDF5) },
        { "cutoff", "CUTOFF", -48.0f, 48.0f, 0.0f, true, juce::Colour (0xFF3FD0C9) },
        { "delay", "DELAY", 0.0f, 200.0f, 100.0f, true, juce::Colour (0xFF5BD49B) },
        { "reverb", "REVERB", 0.0f, 200.0f, 100.0f, true, juce::Colour (0xFFA98BF5) },
        { "chance", "CHANCE", 0.0f, 100.0f, 100.0f, true, juce::Colour (0xFF9AA6B8) },
    };
    return table;
}

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

int readLength (const juce::var& len)
{
    if (! isNumber (len))
        return 16;
    const double d = static_cast<double> (len);
    // NaN would pass through jlimit, and converting it to int is undefined.
    if (std::isnan (d))
        return 16;
    // Clamp before converting, so huge or infinite lengths stay defined.
    return static_cast<int> (juce::jlimit (1.0, 32.0, d));
}

juce::String trimDecimals (juce::String s)
{
    // Without a point the zeros count: 10 must not become 1.
    if (! s.containsChar ('.'))
        return s;
    while (s.endsWithChar ('0'))
        s = s.dropLastCharacters (1);
    if (s.endsWithChar ('.'))
        s = s.dropLastCharacters (1);
    return s;
}
} // namespace

const LaneInfo& laneInfo (int lane)
{
    return laneTable()[juce::jlimit (0, numLanes - 1, lane)];
}

float legalLaneValue (int lane, float value)
{
    const auto& info = laneInfo (lane);
    if (! std::isfinite (value))
        return info.defaultValue;

    const float v = juce::jlimit (info.min, info.max, value);
    if (lane == Lane::steps)
        return v > 0.5f ? 1.0f : 0.0f;
    // Snaps to quarters: 0.6 * 4 = 2.4 rounds to 2 and gives 0.5. std::round takes halves away
    // from zero, so 0.625 gives 0.75.
    if (lane == Lane::length)
        return juce::jlimit (info.min, info.max, std::round (v * 4.0f) / 4.0f);
    return info.whole ? std::round (v) : v;
}

juce::String laneValueText (int lane, float value)
{
    if (lane == Lane::length)
    {
        if (value < 1.0f)
            return trimDecimals (juce::String (value, 2));
        if (std::abs (value - std::round (value)) <= 0.0001f)
            return juce::String (static_cast<int> (std::round (value)));
        return trimDecimals (juce::String (value, 2));
    }
    const int n = juce::roundToInt (value);
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

void Pattern::blank()
{
    for (int l = 0; l < numLanes; ++l)
    {
        lanes[l].length = 16;
        const float def = legalLaneValue (l, laneInfo (l).defaultValue);
        for (auto& v : lanes[l].values)
            v = def;
    }
}

bool Pattern::operator== (const Pattern& other) const
{
    for (int l = 0; l < numLanes; ++l)
    {
        if (lanes[l].length != other.lanes[l].length)
            return false;
        // All the values are compared, even those past the lane's length.
        for (int s = 0; s < maxSteps; ++s)
            if (lanes[l].values[s] != other.lanes[l].values[s])
                return false;
    }
    return true;
}

juce::var Pattern::toVar() const
{
    // The raw pointers here and below are handed to a var, which counts references and deletes the
    // object with the last one.
    auto* root = new juce::DynamicObject();
    for (int l = 0; l < numLanes; ++l)
    {
        auto* lane = new juce::DynamicObject();
        lane->setProperty ("len", lanes[l].length);
        juce::Array<juce::var> values;
        for (const float v : lanes[l].values)
            values.add (static_cast<double> (v));
        lane->setProperty ("v", values);
        root->setProperty (laneInfo (l).id, juce::var (lane));
    }
    return juce::var (root);
}

void Pattern::fromVar (const juce::var& v)
{
    blank();
    auto* root = v.getDynamicObject();
    if (root == nullptr)
        return;

    for (int l = 0; l < numLanes; ++l)
    {
        const auto& laneVar = root->getProperty (laneInfo (l).id);
        auto* lane = laneVar.getDynamicObject();
        if (lane == nullptr)
            continue;

        lanes[l].length = readLength (lane->getProperty ("len"));

        if (const auto* values = lane->getProperty ("v").getArray())
        {
            // Surplus entries are ignored, and a short list leaves the remaining steps at the
            // defaults set by blank.
            const int n = juce::jmin (values->size(), maxSteps);
            for (int s = 0; s < n; ++s)
            {
                const auto& e = values->getReference (s);
                // True and false count as 1 and 0. Any other type, text included, puts the default
                // in its own step, so the entries after it keep their places.
                if (isNumber (e) || e.isBool())
                    lanes[l].values[s] = legalLaneValue (l, static_cast<float> (static_cast<double> (e)));
                else
                    lanes[l].values[s] = laneInfo (l).defaultValue;
            }
        }
    }
}

Pattern defaultPattern()
{
    Pattern p;
    for (int s = 0; s < maxSteps; ++s)
    {
        // Only the first 16 steps hold hits, on the off-beats; steps 16 to 31 are off, while the
        // 0.75 length covers all 32.
        p.lanes[Lane::steps].values[s] = (s == 2 || s == 6 || s == 10 || s == 14) ? 1.0f : 0.0f;
        p.lanes[Lane::length].values[s] = 0.75f;
    }
    return p;
}

juce::String patternToJson (const Pattern& p)
{
    return juce::JSON::toString (p.toVar(), true, 15); // one line, 15 decimals
}
} // namespace mlx
