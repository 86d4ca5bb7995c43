#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "look/Theme.h"

namespace testing_support
{
// A cleared ARGB image of w x h pixels, painted by `draw` at `scale` pixels per unit.
inline juce::Image paint (int w, int h, const std::function<void (juce::Graphics&)>& draw, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

inline int luma (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

// Keeps the process-wide skin state of one test from leaking into the next.
struct SkinStateGuard
{
    int skin = theme::skin;
    bool chosen = theme::chosen;
    int version = theme::version;

    ~SkinStateGuard()
    {
        theme::skin = skin;
        theme::chosen = chosen;
        theme::version = version;
    }
};

// Writes a picture for a person to look at into the tests' build folder, replacing the
// one an earlier run left (a stream on an existing file would write after its end).
inline bool savePicture (const juce::Image& image, const juce::String& fileName)
{
    const auto file = juce::File (MARLOCK_TEST_BINARY_DIR).getChildFile (fileName);
    file.deleteFile();
    const auto stream = file.createOutputStream();
    return stream != nullptr && juce::PNGImageFormat().writeImageToStream (image, *stream);
}

// Tests that open windows need a display; CI runs them under Xvfb.
inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace testing_support
