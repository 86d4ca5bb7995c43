/*
 * Handles the sequencer editor's controls and mouse, keeping its own pattern next to the
 * processor's. Mouse edits first call followProcessor to take over the processor's current
 * pattern, change the copy and end in commit, which hands it back and repaints; patternBroadcaster
 * brings in changes made elsewhere. A mouse gesture runs from mouseDown through mouseDrag to
 * mouseUp and shares activeLane, lastStep, paintValue and the drag start, with activeLane at -1
 * when there is nothing to drag. A timer follows the playheads separately.
 */
#include "window/SequencerView.h"

#include "core/LaneRandomiser.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Theme.h"
#include "window/SequencerEditing.h"
#include "window/SequencerLayout.h"

#include <algorithm>

namespace
{
// Right button or control: the lane default on every platform.
constexpr int defaultClickFlags = juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier;
} // namespace

SequencerView::SequencerView (MarlockProcessor& p)
    : processor (p),
      pattern (p.pattern),
      seqOn (p, mlx::pSeqOn, "SEQ ON", theme::yellow),
      rate (p, mlx::pSeqRate, theme::yellow, {}, false),
      swing (p, mlx::pSwing, theme::yellow, {}, false),
      root (p, mlx::pRootNote, theme::blue, {}, false),
      run (p, mlx::pSeqTrigger, theme::yellow, false)
{
    doubleLoop.setEnabled (seq::canDouble (pattern));

    for (auto* child : std::initializer_list<juce::Component*> { &seqOn, &rate, &swing, &root, &run, &generate,
                                                                 &diceAll, &polyLengths, &doubleLoop, &clear })
        addAndMakeVisible (child);

    generate.getProperties().set ("accent", (juce::int64) theme::yellow.getARGB());
    generate.onClick = [this] { generatePattern(); };
    doubleLoop.setTooltip ("Double the loop: every lane twice as long, its steps repeated");
    doubleLoop.onClick = [this] { doublePattern(); };
    diceAll.onClick = [this] { diceAllLanes(); };
    polyLengths.onClick = [this] { polyLengthsPattern(); };
    clear.onClick = [this] { clearPattern(); };

    processor.patternBroadcaster.addChangeListener (this);
    startTimerHz (30);
}

SequencerView::~SequencerView()
{
    // The broadcaster is the processor's, so a view still registered after its end would be called
    // by the next change message.
    processor.patternBroadcaster.removeChangeListener (this);
}

void SequencerView::resized()
{
    const auto row = seq::controlRow (getWidth(), getHeight());
    seqOn.setBounds (row.seqOn);
    rate.setBounds (row.rate);
    swing.setBounds (row.swing);
    run.setBounds (row.run);
    root.setBounds (row.root);
    clear.setBounds (row.clear);
    doubleLoop.setBounds (row.doubleLoop);
    polyLengths.setBounds (row.polyLengths);
    diceAll.setBounds (row.diceAll);
    generate.setBounds (row.generate);
}

void SequencerView::timerCallback()
{
    const auto steps = processor.displayFeedback().steps();
    if (steps.serial == globalStep && steps.playing == running)
        return;

    // Only the playheads move: where they stood and where they stand now are drawn again,
    // for the lanes whose playhead moved (or all of them, as the sequencer starts or stops).
    int before[mlx::numLanes];
    std::copy (std::begin (laneStep), std::end (laneStep), std::begin (before));
    const auto wasRunning = running;
    globalStep = steps.serial;
    running = steps.playing;
    for (int lane = 0; lane < mlx::numLanes; ++lane)
        laneStep[lane] = steps.laneSteps[(size_t) lane];

    for (int lane = 0; lane < mlx::numLanes; ++lane)
        if (wasRunning != running || before[lane] != laneStep[lane])
        {
            if (wasRunning)
                repaintPlayhead (lane, before[lane]);
            if (running)
                repaintPlayhead (lane, laneStep[lane]);
        }
}

void SequencerView::repaintPlayhead (int lane, int step)
{
    const auto steps = seq::visibleSteps (pattern);
    // Steps off the visible columns, -1 included, have no box to repaint. The margin of 2 covers
    // the glow paintLane draws 1 pixel outside it.
    if (juce::isPositiveAndBelow (step, steps))
        repaint (seq::playhead (lane, step, seq::stepAreaWidth ((float) getWidth()), steps).expanded (2.0f).getSmallestIntegerContainer());
}

void SequencerView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    pattern = processor.pattern;
    doubleLoop.setEnabled (seq::canDouble (pattern));
    repaint();
}

// Change messages can arrive later than the change itself. Without this check an edit would be
// made on the older copy and commit would write that over the newer pattern. It does not repaint;
// commit does so after the edit.
void SequencerView::followProcessor()
{
    if (pattern == processor.pattern)
        return;
    pattern = processor.pattern;
    doubleLoop.setEnabled (seq::canDouble (pattern));
}

void SequencerView::commit()
{
    doubleLoop.setEnabled (seq::canDouble (pattern));
    processor.setPattern (pattern);
    repaint();
}

bool SequencerView::minorChord() const
{
    return seq::minorChord (processor.rawParams[mlx::pChord]->load());
}

//==============================================================================
void SequencerView::mouseDown (const juce::MouseEvent& e)
{
    followProcessor();
    const auto p = e.position;
    const auto lane = seq::laneAt (p.y);
    // Kept for mouseDrag and mouseUp. Branches that finish within the press put it back to -1, so
    // that moving on with the button held changes nothing more.
    activeLane = lane;
    lastStep = -1;
    lengthDrag = valueDrag = false;
    if (lane < 0)
        return;

    if (seq::lengthHandle (lane).contains (p))
    {
        // A click or a drag: mouseUp tells them apart.
        lengthDrag = true;
        dragStartY = e.y;
        dragStartValue = (float) pattern.lanes[lane].length;
        return;
    }

    if (seq::dice (lane).contains (p))
    {
        mlx::randomizeLane (pattern, lane, random, minorChord());
        commit();
        activeLane = -1;
        return;
    }

    const auto area = seq::stepAreaWidth ((float) getWidth());
    if (p.x < seq::stepLeft || p.x >= seq::stepLeft + area)
    {
        activeLane = -1;
        return;
    }

    const auto step = seq::stepAt (p.x, area, seq::visibleSteps (pattern));
    auto& v = pattern.lanes[lane].values[step];
    const auto& info = mlx::laneInfo (lane);

    if ((e.mods.getRawFlags() & defaultClickFlags) != 0)
    {
        v = info.defaultValue;
        commit();
        activeLane = -1;
        return;
    }

    if (lane == mlx::Lane::steps)
    {
        // The press decides whether the drag sets or clears: an off step turns on, and paintValue
        // then turns on the steps crossed, whatever they were.
        v = v > 0.5f ? 0.0f : 1.0f;
        paintValue = v;
    }
    else if (lane <= mlx::Lane::note)
    {
        // Gate and note keep their value on the press and move relative to it; the lanes after
        // them jump to the pointer's height.
        valueDrag = true;
        dragStartY = e.y;
        dragStartValue = v;
        paintValue = v;
    }
    else
    {
        v = seq::valueFromY (lane, p.y);
        paintValue = v;
    }
    lastStep = step;
    commit();
}

void SequencerView::mouseDrag (const juce::MouseEvent& e)
{
    if (activeLane < 0)
        return;
    followProcessor();
    auto& lane = pattern.lanes[activeLane];

    if (lengthDrag)
    {
        // Counted from the press each time, not from the last event, so going back to the start
        // restores the length. From 16, 13 pixels up give 18.
        const auto n = seq::draggedLength (dragStartValue, dragStartY - e.y);
        if (n != lane.length)
        {
            lane.length = n;
            commit();
        }
        return;
    }

    const auto area = seq::stepAreaWidth ((float) getWidth());
    // Held inside the step area, so a drag past either side goes on at the first or last column.
    const auto x = juce::jlimit (seq::stepLeft, juce::jmax (seq::stepLeft, seq::stepLeft + area - 1.0f), e.position.x);
    const auto step = seq::stepAt (x, area, seq::visibleSteps (pattern));

    if (valueDrag && step == lastStep)
    {
        const auto up = dragStartY - e.y;
        paintValue = activeLane == mlx::Lane::length ? seq::draggedGate (dragStartValue, up) : seq::draggedNote (dragStartValue, up);
        lane.values[step] = paintValue;
        commit();
        return;
    }

    if (activeLane >= mlx::Lane::velocity)
        paintValue = seq::valueFromY (activeLane, e.position.y);

    // Fast moves skip columns between two events: fill them too.
    seq::fill (pattern, activeLane, lastStep < 0 ? step : lastStep, step, paintValue);
    lastStep = step;
    if (valueDrag)
    {
        // Height counts afresh from the new column: a note dragged up 12 pixels from 0 stands at
        // 2, the next column gets 2, and 6 pixels more make 3 there.
        dragStartY = e.y;
        dragStartValue = paintValue;
    }
    commit();
}

void SequencerView::mouseUp (const juce::MouseEvent& e)
{
    // A step of length needs 6 pixels, so a press that moved 2 or less has left the length alone
    // and counts as a click. Only the end position is compared: a drag that comes back counts too.
    if (lengthDrag && activeLane >= 0 && std::abs (e.y - dragStartY) <= 2)
    {
        // A click on the handle: its left half is the minus mark.
        followProcessor();
        auto& lane = pattern.lanes[activeLane];
        const auto handleMiddle = seq::handleLeft + seq::handleWidth / 2.0f;
        lane.length = juce::jlimit (1, mlx::maxSteps, lane.length + (e.position.x < handleMiddle ? -1 : 1));
        commit();
    }
    activeLane = -1;
    lengthDrag = valueDrag = false;
}

void SequencerView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto lane = seq::laneAt (p.y);
    if (lane < 0)
        return;
    followProcessor();

    if (seq::lengthHandle (lane).contains (p))
    {
        // The clicks of a double click have each moved the length already; 16 replaces the result.
        pattern.lanes[lane].length = 16;
        commit();
        return;
    }

    const auto area = seq::stepAreaWidth ((float) getWidth());
    // The steps lane has no reset here, as its two clicks have toggled the gate and back.
    if (lane == mlx::Lane::steps || p.x < seq::stepLeft || p.x >= seq::stepLeft + area)
        return;

    pattern.lanes[lane].values[seq::stepAt (p.x, area, seq::visibleSteps (pattern))] = mlx::laneInfo (lane).defaultValue;
    commit();
}

void SequencerView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;
    const auto lane = seq::laneAt (p.y);
    if (lane < 0 || wheel.deltaY == 0.0f)
        return;
    followProcessor();

    // Only the sign counts, so an event is one notch however far it scrolls.
    const auto dir = wheel.deltaY > 0.0f ? 1 : -1;
    auto& values = pattern.lanes[lane];

    if (seq::lengthHandle (lane).contains (p))
    {
        values.length = juce::jlimit (1, mlx::maxSteps, values.length + dir);
        commit();
        return;
    }

    const auto area = seq::stepAreaWidth ((float) getWidth());
    if (lane == mlx::Lane::steps || p.x < seq::stepLeft || p.x >= seq::stepLeft + area)
        return;

    auto& v = values.values[seq::stepAt (p.x, area, seq::visibleSteps (pattern))];
    v = seq::wheeled (lane, v, dir);
    commit();
}

//==============================================================================
void SequencerView::generatePattern()
{
    lastStyle = seq::nextStyle (random, lastStyle);
    // 2 stands unless generate writes another choice through the pointer. The whole pattern is
    // replaced, so the processor's is not fetched first.
    int rateChoice = 2;
    pattern = mlx::generate (lastStyle, random, minorChord(), &rateChoice);
    processor.setParam (mlx::pSeqRate, (float) rateChoice);
    processor.setParam (mlx::pSeqOn, 1.0f);
    commit();
}

void SequencerView::doublePattern()
{
    followProcessor();
    // Lanes of 9 to 16 steps end above 16, which makes the view switch to 32 columns at the next
    // paint.
    seq::doubleLanes (pattern);
    commit();
}

void SequencerView::diceAllLanes()
{
    followProcessor();
    seq::diceAll (pattern, random, minorChord());
    commit();
}

void SequencerView::polyLengthsPattern()
{
    followProcessor();
    // New lengths can change both the column count and whether DOUBLE is offered; paint and commit
    // work these out again.
    mlx::randomizeLengths (pattern, random);
    commit();
}

void SequencerView::clearPattern()
{
    pattern.blank();
    commit();
}
