// A picture drawn stretched through its copy on the device's pixels gives what drawing
// the picture stretched gives, wherever the component's origin lies on those pixels.
#include "window/DeviceCopy.h"

#include <gtest/gtest.h>

namespace
{
juce::Image texture (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Random random (5115);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), (juce::uint8) (128 + random.nextInt (128))));
    return image;
}

// In the pixels' own premultiplied form, as they are laid over what lies below them.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
            const auto q = *reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                                  p.getAlpha() - q.getAlpha() })
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}
} // namespace

TEST (DeviceCopy, DrawsWhatThePictureStretchedGivesAtEveryOriginAndScale)
{
    // A picture of 1.25 pixels per unit over an area of 160 x 80 units.
    const auto picture = texture (200, 100);
    const juce::Rectangle<float> area (0.0f, 0.0f, 160.0f, 80.0f);
    DeviceCopy copy;
    for (const auto scale : { 0.8f, 0.5f, 1.0f, 1.25f })
        for (const auto origin : { juce::Point<float> (0.0f, 0.0f), { 11.2f, 318.4f }, { 3.5f, 7.75f } })
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + " at " + origin.toString());
            const auto onContext = juce::AffineTransform::scale (scale).translated (origin);
            const auto draw = [&] (const std::function<void (juce::Graphics&)>& how) {
                juce::Image image (juce::Image::ARGB, 220, 420, true);
                juce::Graphics g (image);
                g.addTransform (onContext);
                how (g);
                return image;
            };
            const auto direct = draw ([&] (juce::Graphics& g) { g.drawImage (picture, area); });
            // Twice: the second time from the copy made the first time.
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_LE (largestDifference (draw ([&] (juce::Graphics& g) { copy.draw (g, picture, area, origin); }), direct), 2)
                    << "pass " << pass;
        }
}
