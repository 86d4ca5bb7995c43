// The panel keeps its finished picture in a buffer of device pixels: after any change
// a paint of the window must show what painting the panel afresh shows.
#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/ChordDisplay.h"
#include "look/Knob.h"
#include "look/Theme.h"
#include "support/ChordRows.h"
#include "support/ControlProbe.h"
#include "support/DataFolderFixture.h"
#include "support/LookProbe.h"
#include "support/MainPanelProbe.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/PresetBrowserProbe.h"
#include "support/Paint.h"
#include "support/SequencerViewProbe.h"
#include "window/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace
{
using PanelBuffer = DataFolderTest;
using testing_support::SkinStateGuard;

template <typename Child>
Child& childOf (MainPanel& panel)
{
    for (auto* c : panel.getChildren())
        if (auto* found = dynamic_cast<Child*> (c))
            return *found;
    throw std::runtime_error ("no such child");
}

void chooseSource (MarlockProcessor& p, MainPanel& panel, int source)
{
    p.setParam (mlx::pSource, (float) source);
    MainPanelProbe::tick (panel);
}

struct Window
{
    explicit Window (MarlockProcessor& p) : editor (p) {}

    MainPanel& panel() { return editor->mainPanel(); }

    // The editor's own children over the panel (its resizer), in pixels.
    juce::RectangleList<int> coveredByEditor()
    {
        juce::RectangleList<int> covered;
        for (auto* c : editor->getChildren())
            if (c != &panel() && c->isVisible())
                covered.add (c->getBounds());
        return covered;
    }

    // What the window shows once the widgets' polls and the queued messages have run.
    void settle()
    {
        testing_support::pumpMessagesFor (30);
        LookProbe::tick (childOf<ChordDisplay> (panel()));
        SequencerViewProbe::tick (childOf<SequencerView> (panel()));
    }

    // The window as the screen gets it: the editor with the panel's buffer.
    juce::Image buffered()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    // The panel painted afresh through the same transform, past its buffer.
    juce::Image afresh()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        g.addTransform (panel().getTransform());
        panel().paintEntireComponent (g, false);
        return image;
    }

    testing_support::OpenEditor editor;
};

// The largest difference of one channel, and how many pixels differ by more than
// `tolerance`, outside `covered` (what the editor draws over the panel); channels as
// unpremultiplied colours. Both pictures ARGB, of one size. Row by row on the pixels, as
// millions of them are compared for each change.
std::pair<int, int> compare (const juce::Image& a, const juce::Image& b, int tolerance, const juce::RectangleList<int>& covered)
{
    if (a.getFormat() != juce::Image::ARGB || b.getFormat() != juce::Image::ARGB || a.getBounds() != b.getBounds())
        throw std::runtime_error ("pictures of another format or size");
    int largest = 0, over = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
    {
        juce::RectangleList<int> row (juce::Rectangle<int> (0, y, a.getWidth(), 1));
        row.subtract (covered);
        for (const auto& span : row)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (span.getX(), y));
            const auto* q = reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (span.getX(), y));
            for (int i = 0; i < span.getWidth(); ++i)
            {
                const auto u = p[i].getUnpremultiplied(), v = q[i].getUnpremultiplied();
                const auto d = juce::jmax (std::abs (u.getRed() - v.getRed()), std::abs (u.getGreen() - v.getGreen()),
                                           std::abs (u.getBlue() - v.getBlue()), std::abs (u.getAlpha() - v.getAlpha()));
                largest = juce::jmax (largest, d);
                over += d > tolerance ? 1 : 0;
            }
        }
    }
    return { largest, over };
}

struct Change
{
    const char* name;
    std::function<void (MarlockProcessor&, MainPanel&)> apply;
};

const Change changes[] = {
    { "knob turned",
      [] (MarlockProcessor&, MainPanel& panel) {
          auto& knob = dynamic_cast<Knob&> (*panel.controlFor (mlx::pCutoff));
          auto& slider = ControlProbe::slider (knob);
          slider.setValue (slider.getMinimum() + 0.73 * (slider.getMaximum() - slider.getMinimum()), juce::sendNotificationSync);
      } },
    { "chord of another family, before the panel's timer",
      [] (MarlockProcessor& p, MainPanel&) { p.setParam (mlx::pChord, (float) testing_support::firstChordOf (mlx::Family::Minor)); } },
    { "chord of another family, timer ticked",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.setParam (mlx::pChord, (float) testing_support::firstChordOf (mlx::Family::Major));
          MainPanelProbe::tick (panel);
      } },
    { "chord of another family, the panel painted on its own first",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.setParam (mlx::pChord, (float) testing_support::firstChordOf (mlx::Family::Minor));
          panel.createComponentSnapshot (panel.getLocalBounds());
      } },
    { "source KEYS", [] (MarlockProcessor& p, MainPanel& panel) { chooseSource (p, panel, 3); } },
    { "source ANALOG", [] (MarlockProcessor& p, MainPanel& panel) { chooseSource (p, panel, 0); } },
    { "source ORGAN", [] (MarlockProcessor& p, MainPanel& panel) { chooseSource (p, panel, 2); } },
    { "skin, before the panel's timer", [] (MarlockProcessor&, MainPanel&) { theme::chooseSkin ((theme::skin + 3) % 11); } },
    { "skin, timer ticked",
      [] (MarlockProcessor&, MainPanel& panel) {
          theme::chooseSkin ((theme::skin + 5) % 11);
          MainPanelProbe::tick (panel);
      } },
    { "notes lit",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.soundingNotes[0].store ((1ull << 48) | (1ull << 52) | (1ull << 55));
          LookProbe::tick (childOf<ChordDisplay> (panel));
      } },
    { "the same chord started again, one note dark",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.soundingNotes[0].store ((1ull << 48) | (1ull << 55));
          p.chordSerial.store (p.chordSerial.load() + 1);
          LookProbe::tick (childOf<ChordDisplay> (panel));
      } },
    { "the same chord started again, all dark",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.soundingNotes[0].store (0);
          p.chordSerial.store (p.chordSerial.load() + 1);
          LookProbe::tick (childOf<ChordDisplay> (panel));
      } },
    { "meter up to -6 dB",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.outputPeak.store (0.5f);
          LookProbe::tick (childOf<Meter> (panel));
      } },
    { "meter falling back",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.outputPeak.store (0.0f);
          for (int tick = 0; tick < 6; ++tick)
              LookProbe::tick (childOf<Meter> (panel));
      } },
    { "sequencer on",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.setParam (mlx::pSeqOn, 1.0f);
          p.sequencerPlaying.store (true);
          for (int lane = 0; lane < mlx::numLanes; ++lane)
              p.laneSteps[(size_t) lane].store (lane % 4);
          p.stepSerial.store (p.stepSerial.load() + 1);
          SequencerViewProbe::tick (childOf<SequencerView> (panel));
      } },
    { "sequencer a step on in some lanes",
      [] (MarlockProcessor& p, MainPanel& panel) {
          for (int lane = 0; lane < mlx::numLanes; lane += 2)
              p.laneSteps[(size_t) lane].store (lane % 4 + 1);
          p.stepSerial.store (p.stepSerial.load() + 1);
          SequencerViewProbe::tick (childOf<SequencerView> (panel));
      } },
    { "sequencer stopped",
      [] (MarlockProcessor& p, MainPanel& panel) {
          p.sequencerPlaying.store (false);
          SequencerViewProbe::tick (childOf<SequencerView> (panel));
      } },
    { "accent of a lit key",
      [] (MarlockProcessor&, MainPanel& panel) {
          auto& gear = MainPanelProbe::gearButton (panel);
          gear.setClickingTogglesState (true);
          gear.setToggleState (true, juce::dontSendNotification);
          theme::setAccent (gear, theme::magenta);
          gear.repaint();
      } },
    { "control disabled", [] (MarlockProcessor&, MainPanel& panel) { panel.controlFor (mlx::pResonance)->setEnabled (false); } },
};

// After every change the window at `scale`, opened in `skin`, shows what a fresh paint shows.
void expectEveryChangeShownAsAFreshPaintShowsIt (float scale, int skin)
{
    SkinStateGuard skinGuard;
    if (skin != theme::skin)
        theme::chooseSkin (skin);
    MarlockProcessor processor;
    processor.apvts.state.setProperty ("uiScale", scale, nullptr);
    Window window (processor);
    ASSERT_EQ (window.editor->getWidth(), juce::roundToInt (1400 * scale));
    window.buffered(); // the first picture goes past the buffer
    window.buffered(); // this one fills it

    for (const auto& change : changes)
    {
        SCOPED_TRACE (juce::String (change.name) + " at scale " + juce::String (scale));
        change.apply (processor, window.panel());
        window.settle();
        const auto shown = window.buffered();
        // At 0.8 the artwork is resampled, and at the edge of a redrawn area it comes out up
        // to 2 off, as it does when the window itself repaints a part of the panel.
        const auto [largest, over] = compare (shown, window.afresh(), 2, window.coveredByEditor());
        EXPECT_EQ (over, 0) << "largest channel difference " << largest;
    }
}
} // namespace

// One test per scale: each paints the whole panel afresh after every change, seconds of
// work that the sanitizer build stretches several times over. Each opens in the skin the
// changes at the scale before it leave (they move it on by 3 and 5), so that between them
// the changes are seen in as many skins as when the scales ran one after another.
TEST_F (PanelBuffer, AfterEveryChangeTheWindowShowsWhatAFreshPaintShowsAtScale1_0)
{
    expectEveryChangeShownAsAFreshPaintShowsIt (1.0f, theme::skin);
}

TEST_F (PanelBuffer, AfterEveryChangeTheWindowShowsWhatAFreshPaintShowsAtScale0_8)
{
    expectEveryChangeShownAsAFreshPaintShowsIt (0.8f, (theme::skin + 8) % 11);
}

TEST_F (PanelBuffer, AfterEveryChangeTheWindowShowsWhatAFreshPaintShowsAtScale1_6)
{
    expectEveryChangeShownAsAFreshPaintShowsIt (1.6f, (theme::skin + 16) % 11);
}

TEST_F (PanelBuffer, AfterEveryChangeTheWindowShowsWhatAFreshPaintShowsAtScale1_15)
{
    expectEveryChangeShownAsAFreshPaintShowsIt (1.15f, (theme::skin + 24) % 11);
}

TEST_F (PanelBuffer, ARepaintRedrawsOnlyItsOwnPixels)
{
    for (const auto scale : { 1.0f, 0.8f, 1.15f })
    {
        MarlockProcessor processor;
        processor.apvts.state.setProperty ("uiScale", scale, nullptr);
        Window window (processor);
        window.buffered();
        window.buffered();
        auto& buffer = dynamic_cast<PixelBuffer&> (*window.panel().getCachedComponentImage());
        buffer.takeRedrawnArea();

        window.buffered();
        EXPECT_TRUE (buffer.takeRedrawnArea().isEmpty()) << "nothing changed, nothing drawn";

        auto* knob = window.panel().controlFor (mlx::pCutoff);
        knob->repaint();
        window.buffered();
        const auto redrawn = buffer.takeRedrawnArea().getBounds();
        const auto expected = (knob->getBounds().toFloat() * scale).getSmallestIntegerContainer();
        EXPECT_EQ (redrawn, expected);
    }
}

// The preset browser walked as a user walks it: opened on an empty data folder, its first
// row clicked, then the down arrow again and again; each step marks rows, the list and the
// preset bar. Then a comb of sixteen narrow areas side by side, as a run of small repaints
// leaves them, at each height of the browser's rounded top edge. However the marked areas
// lie, the window shows what a fresh paint shows.
TEST_F (PanelBuffer, TheBrowserWalkedWithTheArrowKeysShowsWhatAFreshPaintShows)
{
    for (const auto scale : { 0.8f, 1.0f, 1.6f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        MarlockProcessor processor;
        processor.apvts.state.setProperty ("uiScale", scale, nullptr);
        Window window (processor);
        window.buffered();
        window.buffered();

        auto& browser = MainPanelProbe::browser (window.panel());
        browser.setVisible (true);
        window.settle();
        window.buffered();
        PresetBrowserProbe::list (browser).selectRow (0);
        for (int step = 1; step <= 7; ++step)
        {
            SCOPED_TRACE ("down arrow " + juce::String (step));
            ASSERT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
            window.settle();
            const auto shown = window.buffered();
            const auto [largest, over] = compare (shown, window.afresh(), 2, window.coveredByEditor());
            EXPECT_EQ (over, 0) << "largest channel difference " << largest;
        }

        const auto area = browser.getBounds();
        for (int y = area.getY() - 2; y < area.getY() + 16; ++y)
        {
            for (int i = 0; i < 16; ++i)
                window.panel().repaint (area.getX() + 20 + 40 * i, y, 30, 3);
            window.buffered();
        }
        const auto shown = window.buffered();
        const auto [largest, over] = compare (shown, window.afresh(), 2, window.coveredByEditor());
        EXPECT_EQ (over, 0) << "largest channel difference " << largest;
    }
}

namespace
{
// Sets the window's state before its buffer is filled, or changes it afterwards.
using Step = std::function<void (MarlockProcessor&, MainPanel&)>;

// At `scale`, `setUp` and a full paint, then `change`: the buffer draws again only inside
// `allowed` (in the panel's units), and the window still shows what a fresh paint shows.
void expectRedrawnWithin (float scale, const Step& setUp, const Step& change,
                          const std::function<juce::Rectangle<float> (MainPanel&)>& allowed)
{
    SCOPED_TRACE ("scale " + juce::String (scale));
    MarlockProcessor processor;
    processor.apvts.state.setProperty ("uiScale", scale, nullptr);
    Window window (processor);
    setUp (processor, window.panel());
    window.buffered();
    window.buffered();
    auto& buffer = dynamic_cast<PixelBuffer&> (*window.panel().getCachedComponentImage());
    buffer.takeRedrawnArea();

    change (processor, window.panel());
    window.buffered();
    const auto redrawn = buffer.takeRedrawnArea();
    ASSERT_FALSE (redrawn.isEmpty());
    const auto limit = (allowed (window.panel()) * scale).getSmallestIntegerContainer().expanded (1);
    EXPECT_TRUE (limit.contains (redrawn.getBounds())) << redrawn.getBounds().toString() << " outside " << limit.toString();

    const auto shown = window.buffered();
    const auto [largest, over] = compare (shown, window.afresh(), 2, window.coveredByEditor());
    EXPECT_EQ (over, 0) << "largest channel difference " << largest;
}

void playheadsAt (MarlockProcessor& p, MainPanel& panel, int step)
{
    p.sequencerPlaying.store (true);
    for (int lane = 0; lane < mlx::numLanes; ++lane)
        p.laneSteps[(size_t) lane].store (step);
    p.stepSerial.store (p.stepSerial.load() + 1);
    SequencerViewProbe::tick (childOf<SequencerView> (panel));
}

void notesSounding (MarlockProcessor& p, MainPanel& panel, std::uint64_t mask)
{
    p.soundingNotes[0].store (mask);
    p.chordSerial.store (p.chordSerial.load() + 1);
    LookProbe::tick (childOf<ChordDisplay> (panel));
}
} // namespace

// A step of the running sequencer draws again only the cells its playheads leave and reach.
TEST_F (PanelBuffer, ASequencerStepRedrawsOnlyThePlayheads)
{
    for (const auto scale : { 0.8f, 1.0f })
        expectRedrawnWithin (
            scale, [] (MarlockProcessor& p, MainPanel& panel) { playheadsAt (p, panel, 3); },
            [] (MarlockProcessor& p, MainPanel& panel) { playheadsAt (p, panel, 4); },
            [] (MainPanel& panel) {
                // Steps 3 and 4 of a 16-step row, with the glow's margin.
                const auto view = childOf<SequencerView> (panel).getBounds().toFloat();
                const auto column = (view.getWidth() - 156.0f) / 16.0f;
                return juce::Rectangle<float> (view.getX() + 144.0f + 3.0f * column - 2.0f, view.getY(), 2.0f * column + 4.0f,
                                               view.getHeight());
            });
}

// The same chord started again with other notes sounding draws again only the keys that
// lit or went dark: here C and E of the fourth octave went dark and C# lit, all in the
// keyboard's eighth to tenth white keys.
TEST_F (PanelBuffer, TheSameChordAgainRedrawsOnlyTheKeysThatChanged)
{
    for (const auto scale : { 0.8f, 1.0f })
        expectRedrawnWithin (
            scale, [] (MarlockProcessor& p, MainPanel& panel) { notesSounding (p, panel, (1ull << 48) | (1ull << 52)); },
            [] (MarlockProcessor& p, MainPanel& panel) { notesSounding (p, panel, (1ull << 48) | (1ull << 49)); },
            [] (MainPanel& panel) {
                const auto display = childOf<ChordDisplay> (panel).getBounds().toFloat();
                const auto keyTop = display.getY() + 0.56f * display.getHeight() + 5.0f;
                const auto pitch = (display.getWidth() - 12.0f) / 35.0f;
                return juce::Rectangle<float> (display.getX() + 6.0f + 7.0f * pitch - 2.0f, keyTop - 2.0f, 3.0f * pitch + 4.0f,
                                               display.getBottom() - keyTop + 2.0f);
            });
}
