#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "look/ChordDisplay.h"
#include "look/Theme.h"
#include "support/LookProbe.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"

#include <initializer_list>

using testing_support::luma;
using testing_support::syntheticMouse;

namespace
{
// The display's place on the main panel.
constexpr int width = 382, height = 206;
constexpr float keysTop = 0.56f * height + 5.0f, keysHeight = 0.44f * height - 10.0f;
constexpr float whitePitch = (width - 12.0f) / 35.0f;

// A point in the key area: x in white-key pitches from its left edge, y as a fraction of its height.
juce::Point<float> onKeys (float pitches, float depth)
{
    return { 6.0f + pitches * whitePitch, keysTop + depth * keysHeight };
}

using Events = std::vector<std::string>;

// What the on-screen keyboard queued for the next block, read the way processBlock reads it.
Events queued (juce::MidiKeyboardState& state)
{
    juce::MidiBuffer buffer;
    state.processNextMidiBuffer (buffer, 0, 512, true);
    Events events;
    for (const auto m : buffer)
    {
        const auto message = m.getMessage();
        EXPECT_EQ (message.getChannel(), 1);
        if (message.isNoteOn())
            events.push_back ("on " + std::to_string (message.getNoteNumber()) + " v" + std::to_string (message.getVelocity()));
        else if (message.isNoteOff())
            events.push_back ("off " + std::to_string (message.getNoteNumber()));
    }
    return events;
}

std::string on (int note) { return "on " + std::to_string (note) + " v108"; } // velocity 0.85
std::string off (int note) { return "off " + std::to_string (note); }

struct ChordDisplayTest : ::testing::Test
{
    ChordDisplayTest() { display.setSize (width, height); }

    // Publishes a chord as the audio thread does: notes first, the serial last.
    void publishChord (const std::vector<int>& notes, int root)
    {
        processor.chordNoteCount = (int) notes.size();
        size_t i = 0;
        for (const auto n : notes)
            processor.chordNotes[i++] = n;
        for (; i < 8; ++i)
            processor.chordNotes[i] = -1;
        processor.chordRoot = root;
        ++processor.chordSerial;
        LookProbe::tick (display);
    }

    void sound (std::initializer_list<int> notes)
    {
        std::uint64_t mask[2] {};
        for (const auto n : notes)
            mask[n / 64] |= std::uint64_t (1) << (n % 64);
        processor.soundingNotes[0] = mask[0];
        processor.soundingNotes[1] = mask[1];
        LookProbe::tick (display);
    }

    void press (juce::Point<float> p, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        display.mouseDown (syntheticMouse (display, p, buttons));
    }
    void release (juce::Point<float> p) { display.mouseUp (syntheticMouse (display, p, {})); }

    bool anyNoteDown() const
    {
        for (int n = 0; n < 128; ++n)
            if (processor.keyboardState.isNoteOnForChannels (0xffff, n))
                return true;
        return false;
    }

    juce::Image paintDisplay()
    {
        return testing_support::paint (width, height, [&] (juce::Graphics& g) { display.paint (g); });
    }

    MarlockProcessor processor;
    ChordDisplay display { processor };
};
} // namespace

TEST_F (ChordDisplayTest, PressPlaysTheKeyUnderThePointer)
{
    // Keyboard 36..95 before any chord: white keys C D E F ... from the left, Eb centred on the D|E boundary.
    const struct { float pitches, depth; int note; } cases[] = {
        { 0.5f, 0.8f, 36 },
        { 0.5f, 0.3f, 36 },  // no black key left of C#
        { 1.9f, 0.3f, 39 },  // black keys lie over the white ones...
        { 2.1f, 0.3f, 39 },
        { 2.1f, 0.59f, 39 },
        { 1.9f, 0.8f, 38 },  // ...down to 60 % of the key height
        { 2.1f, 0.61f, 40 },
        { 2.6f, 0.3f, 40 },  // the upper part between two black keys is the white key
        { 3.5f, 0.3f, 41 },
        { 34.5f, 0.8f, 95 }, // the last key
    };
    for (const auto& c : cases)
    {
        press (onKeys (c.pitches, c.depth));
        release (onKeys (c.pitches, c.depth));
        EXPECT_EQ (queued (processor.keyboardState), (Events { on (c.note), off (c.note) })) << c.pitches << "," << c.depth;
    }

    // Outside the keys and the window nothing plays.
    for (const auto p : { juce::Point<float> (3.0f, keysTop + 40.0f), juce::Point<float> (190.0f, 0.53f * height),
                          juce::Point<float> (width - 1.0f, 50.0f) })
    {
        press (p);
        release (p);
        EXPECT_TRUE (queued (processor.keyboardState).empty()) << p.toString();
    }
    EXPECT_FALSE (anyNoteDown());
}

TEST_F (ChordDisplayTest, KeyboardWindowStartsOnTheCBelowTheLowestChordNote)
{
    const struct { std::vector<int> notes; int low; } cases[] = {
        { { 23, 30, 35 }, 12 },
        { { 35, 24, 40 }, 24 }, // published order is not sorted
        { { 40, 47 }, 36 },
        { { 80, 84 }, 36 },
        { { -1, 50 }, 36 },
        { {}, 36 },
        { { 11 }, 12 },         // never below 12
    };
    for (const auto& c : cases)
    {
        publishChord (c.notes, 57);
        for (const auto& [pitches, note] : { std::pair { 0.5f, c.low }, std::pair { 34.5f, c.low + 59 } })
        {
            press (onKeys (pitches, 0.8f));
            release (onKeys (pitches, 0.8f));
            EXPECT_EQ (queued (processor.keyboardState), (Events { on (note), off (note) })) << "low " << c.low;
        }
    }
}

TEST_F (ChordDisplayTest, WindowPressReplaysTheLastRoot)
{
    const juce::Point<float> window (190.0f, 50.0f);
    press (window); // before any chord: the processor's initial root
    release (window);
    EXPECT_EQ (queued (processor.keyboardState), (Events { on (57), off (57) }));

    publishChord ({ 50, 53, 57 }, 50);
    press (window);
    release (window);
    EXPECT_EQ (queued (processor.keyboardState), (Events { on (50), off (50) }));

    processor.chordRoot = -1;
    press (window);
    release (window);
    EXPECT_TRUE (queued (processor.keyboardState).empty());
}

TEST_F (ChordDisplayTest, OneNoteOnAndOneNoteOffPerPress)
{
    // Press, move across other keys, release elsewhere: the first key only.
    press (onKeys (0.5f, 0.8f));
    display.mouseDrag (syntheticMouse (display, onKeys (5.5f, 0.8f)));
    release (onKeys (9.5f, 0.8f));
    EXPECT_EQ (queued (processor.keyboardState), (Events { on (36), off (36) }));

    // A second button pressed while a key is held lets the first key go before the next plays.
    press (onKeys (0.5f, 0.8f));
    press (onKeys (2.5f, 0.8f), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (queued (processor.keyboardState), (Events { on (36), off (36), on (40) }));
    release (onKeys (2.5f, 0.8f));
    EXPECT_EQ (queued (processor.keyboardState), (Events { off (40) }));

    // ...also when the second press lands on nothing.
    press (onKeys (0.5f, 0.8f));
    press ({ 190.0f, 0.53f * height }, juce::ModifierKeys::rightButtonModifier);
    release ({ 190.0f, 0.53f * height });
    EXPECT_EQ (queued (processor.keyboardState), (Events { on (36), off (36) }));
    EXPECT_FALSE (anyNoteDown());
}

TEST_F (ChordDisplayTest, ClosingWhileAKeyIsHeldReleasesIt)
{
    auto held = std::make_unique<ChordDisplay> (processor);
    held->setSize (width, height);
    held->mouseDown (syntheticMouse (*held, onKeys (2.5f, 0.8f)));
    held.reset();
    EXPECT_EQ (queued (processor.keyboardState), (Events { on (40), off (40) }));
    EXPECT_FALSE (anyNoteDown());
}

TEST_F (ChordDisplayTest, KeysLightWhileSoundingAndChordNotesAreTinted)
{
    *processor.rawParams[0] = 18.5f; // halves to even: the plain major triad, family Major
    publishChord ({ 60, 64, 67 }, 60);
    sound ({ 60, 61 });
    const auto image = paintDisplay();
    const auto yellowHue = theme::familyColour (mlx::Family::Major).getHue();

    // White keys: C4 of the window is white key 14; black keys sit on the boundaries.
    const auto white = [&] (int j) { const auto p = onKeys ((float) j + 0.5f, 0.7f); return image.getPixelAt ((int) p.x, (int) p.y); };
    const auto black = [&] (int j) { const auto p = onKeys ((float) j, 0.3f); return image.getPixelAt ((int) p.x, (int) p.y); };

    const auto lit = white (14), marked = white (16), plain = white (15);
    EXPECT_NEAR (lit.getHue(), yellowHue, 0.03f);
    EXPECT_GT (lit.getSaturation(), 0.6f);
    EXPECT_NEAR (marked.getHue(), yellowHue, 0.03f);
    EXPECT_GT (marked.getSaturation(), 0.2f);
    EXPECT_LT (marked.getSaturation(), lit.getSaturation() - 0.2f);
    EXPECT_LT (plain.getSaturation(), 0.05f);
    EXPECT_GT (luma (plain), 600);

    EXPECT_NEAR (black (15).getHue(), yellowHue, 0.03f); // C#, sounding
    EXPECT_LT (luma (black (16)), 200);                  // Eb, neither
    EXPECT_LT (black (16).getSaturation(), 0.3f);

    // A sounding note above the window lights no key but still raises the glow.
    const auto glow = [] (const juce::Image& img) { return img.getPixelAt (width / 2, 99); };
    sound ({});
    const auto quiet = paintDisplay();
    sound ({ 100 });
    const auto high = paintDisplay();
    EXPECT_GT (luma (glow (high)), luma (glow (quiet)) + 10);
    for (int j = 0; j < 35; ++j)
    {
        const auto p = onKeys ((float) j + 0.5f, 0.7f);
        ASSERT_EQ (high.getPixelAt ((int) p.x, (int) p.y), quiet.getPixelAt ((int) p.x, (int) p.y)) << j;
    }
}
