#pragma once

#include "support/OpenEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace testing_support
{
// The editor as its window on the desktop shows it: a repaint anywhere in it only marks
// an area, and each frame paints the areas marked since the last one, through one clip,
// over the picture the earlier frames left (as the platform's peer paints). What no
// repaint asked for keeps what an earlier frame drew there.
class RepaintedWindow
{
public:
    explicit RepaintedWindow (MarlockProcessor& p) : editor (p)
    {
        // The editor's top: the framework hands it every repaint of the window, once it is
        // visible (as the host makes it).
        editor->setCachedComponentImage (marks = new MarkedAreas (*editor));
        editor->setVisible (true);
        marks->areas = editor->getLocalBounds(); // a window's first frame shows all of it
    }

    // Paints what was marked since the last frame; returns that area.
    juce::RectangleList<int> frame()
    {
        if (picture.getBounds() != editor->getLocalBounds())
        {
            picture = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            marks->areas = editor->getLocalBounds();
        }
        auto areas = std::exchange (marks->areas, {});
        areas.clipTo (picture.getBounds());
        if (areas.isEmpty())
            return areas;
        for (const auto& r : areas)
            picture.clear (r);
        juce::Graphics g (picture);
        g.reduceClipRegion (areas);
        editor->paintEntireComponent (g, true);
        return areas;
    }

    const juce::Image& shown() const { return picture; }

    OpenEditor editor;

private:
    struct MarkedAreas : juce::CachedComponentImage
    {
        explicit MarkedAreas (juce::Component& c) : owner (c) {}

        // A top-level component is painted by its peer, never through this.
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas.add (owner.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return true;
        }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };

    MarkedAreas* marks = nullptr; // owned by the editor
    juce::Image picture;
};
} // namespace testing_support
