/*
 * Draws with the look-and-feel into transparent in-memory images and reads the pixels back, so no
 * window is opened. Buttons and combo boxes are compared with exact colours at chosen pixels,
 * fonts by height, weight and the ink they leave, and the rotary slider by the centres of mass of
 * its coloured parts. The helpers draw and measure, while the tests hold the expected numbers; no
 * state passes from one test to another. Those numbers pin insets, radii and font heights, so a
 * deliberate change of the design has to be made here as well.
 */
#include <gtest/gtest.h>

#include "editor/HarmoraLookAndFeel.h"
#include "editor/Palette.h"

#include <cmath>

namespace
{
// The colour in the middle of a button drawn through the look-and-feel.
juce::Colour buttonFill (HarmoraLookAndFeel& lookAndFeel, juce::TextButton& button, juce::Colour passedIn,
                         bool highlighted, bool down)
{
    // The image starts fully transparent, so the sampled colour can only come from the drawing
    // call. Only the background is drawn, so no label can cover the centre, which is pixel (30,
    // 15) for a 60 by 30 button.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawButtonBackground (g, button, passedIn, highlighted, down);
    return image.getPixelAt (button.getWidth() / 2, button.getHeight() / 2);
}

struct ButtonCase
{
    const char* name;
    juce::uint32 offColour, onColour;
    bool toggledOn, highlighted, down;
    juce::uint32 expected;
};

TEST (LookAndFeel, ButtonFillFollowsTheButtonsOwnColourHoverAndPress)
{
    // Hover moves a channel towards white and press scales it down. For ink, 0x11 is 17: hover
    // gives 34 (0x22) and press gives 15 (0x0f). White pressed goes from 255 to 231, a ratio of
    // about 0.91. With both, 30 (0x1e) is the hovered 34 times that ratio, so hover has to be
    // applied before press; the other way round gives a different number. White cannot get any
    // lighter, so its hover case also guards against overflow.
    const ButtonCase cases[] {
        { "ink",                         0xff111111, 0xff000000, false, false, false, 0xff111111 },
        { "ink highlighted",             0xff111111, 0xff000000, false, true,  false, 0xff222222 },
        { "ink pressed",                 0xff111111, 0xff000000, false, false, true,  0xff0f0f0f },
        { "ink highlighted and pressed", 0xff111111, 0xff000000, false, true,  true,  0xff1e1e1e },
        { "amber highlighted",           0xffffc400, 0xff000000, false, true,  false, 0xffffc812 },
        { "white highlighted",           0xffffffff, 0xff000000, false, true,  false, 0xffffffff },
        { "white pressed",               0xffffffff, 0xff000000, false, false, true,  0xffe7e7e7 },
        { "toggled on",                  0xff333333, 0xffffc400, true,  false, false, 0xffffc400 },
        { "toggled off",                 0xff333333, 0xffffc400, false, false, false, 0xff333333 },
    };

    HarmoraLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button;
        button.setSize (60, 30);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (c.offColour));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (c.onColour));
        button.setToggleState (c.toggledOn, juce::dontSendNotification);

        // The framework passes some colour of its own; the fill ignores it.
        EXPECT_EQ (buttonFill (lookAndFeel, button, juce::Colours::red, c.highlighted, c.down).getARGB(), c.expected);
    }
}

TEST (LookAndFeel, ButtonIsARoundedRectangleInsetByOnePixelWithoutOutline)
{
    HarmoraLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (60, 30);
    button.setColour (juce::TextButton::buttonColourId, inkColour);

    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    lookAndFeel.drawButtonBackground (g, button, inkColour, false, false);

    EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0) << "the outer pixel stays free";
    EXPECT_EQ (image.getPixelAt (59, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 0).getAlpha(), 0);
    // Column 1 and row 28 are the outermost ones inside the inset of a 60 by 30 button. Exact ink
    // there rules out an outline in another colour, and also a half-covered, blended edge.
    EXPECT_EQ (image.getPixelAt (1, 15).getARGB(), inkColour.getARGB());
    EXPECT_EQ (image.getPixelAt (30, 28).getARGB(), inkColour.getARGB());
    // For this pixel to stay wholly empty, the corner radius has to be about seven pixels or more;
    // a slightly rounded corner would leave some alpha here.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0) << "the corners are rounded";
}

TEST (LookAndFeel, FontsOfButtonsBoxesAndMenus)
{
    HarmoraLookAndFeel lookAndFeel;
    juce::TextButton button;

    // The font height is 0.48 of the button height, capped at 15. A height of 30 gives 14.4 and 26
    // gives 12.48, while 32 would give 15.36 and is held at 15. The cap takes over at a height of
    // 31.25, so the rows stand on both sides of it.
    const struct { int buttonHeight; float fontHeight; } cases[] { { 36, 15.0f }, { 32, 15.0f }, { 30, 14.4f }, { 26, 12.48f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonHeight);
        const auto font = lookAndFeel.getTextButtonFont (button, c.buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight);
        EXPECT_TRUE (font.isBold());
    }

    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 15.0f);
    EXPECT_TRUE (lookAndFeel.getComboBoxFont (box).isBold());
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 15.0f);
    EXPECT_FALSE (lookAndFeel.getPopupMenuFont().isBold());
}

// The ink, in whole pixels of full coverage, that a line of text leaves in the font.
double inkOf (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 400, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    }

    // Alpha is summed rather than pixels counted, so an antialiased pixel that is half covered
    // adds 0.5. This keeps thin strokes at small font heights comparable.
    double ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getFloatAlpha();
    return ink;
}

TEST (LookAndFeel, BoldTextInksClearlyMoreThanPlainAtThePanelsFontHeights)
{
    // The heights of the title, the note box, the buttons, the status line, the cards and the notice.
    for (const float height : { 30.0f, 18.0f, 17.0f, 15.0f, 14.0f, 13.0f, 12.0f, 11.0f })
    {
        SCOPED_TRACE (height);
        const auto plain = inkOf (plainFont (height), "HARMORA");
        // Without this check a plain font that draws nothing would give a limit of zero, and any
        // bold ink at all would pass the next line.
        EXPECT_GT (plain, 0.0);
        EXPECT_GT (inkOf (boldFont (height), "HARMORA"), plain * 1.3);
    }

    HarmoraLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::ComboBox box;
    // Both sides of each comparison have the same font height, 15, so the difference measures
    // weight alone. A bold font that fell back to the plain typeface would ink about the same
    // amount and miss the factor of 1.3.
    EXPECT_GT (inkOf (lookAndFeel.getTextButtonFont (button, 36), "ABRIR PASTA"), inkOf (plainFont (15.0f), "ABRIR PASTA") * 1.3);
    EXPECT_GT (inkOf (lookAndFeel.getComboBoxFont (box), "Maior"), inkOf (lookAndFeel.getPopupMenuFont(), "Maior") * 1.3);
}

// Where each colour of a rotary slider lands, measured on the row through its centre and
// inside its disc. The value arc and dot are red, the track blue, the disc green.
struct RotaryMeasure
{
    float trackRightX = 0, valueArcLeftX = 0, discWidth = 0, dotX = 0, dotY = 0;
};

// Each part of the rotary in a colour of its own, so that its pixels tell which part they are.
void colourRotaryPartsApart (juce::Slider& slider)
{
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff0000));
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff0000ff));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ff00));
}

RotaryMeasure measureRotary (int width, int height, float position)
{
    HarmoraLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    colourRotaryPartsApart (slider);
    const auto angles = slider.getRotaryParameters();

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, width, height, position, angles.startAngleRadians,
                                      angles.endAngleRadians, slider);
    }

    const int cx = width / 2, cy = height / 2;
    RotaryMeasure m;
    double blueSum = 0, blueX = 0, redSum = 0, redX = 0, dotSum = 0, dotX = 0, dotY = 0;
    // On the centre row the ring is crossed twice, once on each side, and the disc once. Colour
    // times alpha gives the coverage of a part in a pixel, so the green sum is the disc's width,
    // and a weighted mean of x finds the middle of a stroke to a fraction of a pixel. The 0.5
    // moves from a pixel's index to its centre. The red sum is the arc alone only while the dot is
    // off this row, as it is at mid position.
    for (int x = 0; x < width; ++x)
    {
        const auto p = image.getPixelAt (x, cy);
        m.discWidth += p.getFloatGreen() * p.getFloatAlpha();
        if (x > cx)
        {
            blueSum += p.getFloatBlue() * p.getFloatAlpha();
            blueX += (x + 0.5) * p.getFloatBlue() * p.getFloatAlpha();
        }
        else
        {
            redSum += p.getFloatRed() * p.getFloatAlpha();
            redX += (x + 0.5) * p.getFloatRed() * p.getFloatAlpha();
        }
    }
    // The dot lies inside the disc, within the ring's inner edge.
    const float inner = std::min (width, height) * 0.5f - 5.0f - 4.0f;
    // This pass covers the whole area instead of one row, because the dot can stand at any height.
    // The value arc is red too, so pixels beyond the inner radius are skipped; otherwise the arc
    // would pull the dot's centre outwards.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (juce::Point<float> (x + 0.5f, y + 0.5f).getDistanceFrom ({ width * 0.5f, height * 0.5f }) > inner)
                continue;
            const auto p = image.getPixelAt (x, y);
            const float red = p.getFloatRed() * p.getFloatAlpha();
            dotSum += red;
            dotX += (x + 0.5) * red;
            dotY += (y + 0.5) * red;
        }

    // A part that was not drawn leaves a sum of zero, and 0/0 gives NaN, which fails the
    // EXPECT_NEAR checks instead of passing unnoticed.
    m.trackRightX = (float) (blueX / blueSum);
    m.valueArcLeftX = (float) (redX / redSum);
    m.dotX = (float) (dotX / dotSum);
    m.dotY = (float) (dotY / dotSum);
    return m;
}

TEST (LookAndFeel, RotarySliderGeometryAtTheKnobsSizes)
{
    // At mid position the value runs from the start up to twelve o'clock: the left of the
    // ring is value arc, the right is track, and the dot stands straight above the centre.
    const struct { int width, height; float cx, cy, radius, discRadius, dotDistance; } cases[] {
        { 90, 48, 45.0f, 24.0f, 19.0f, 10.0f, 6.5f },
        { 92, 74, 46.0f, 37.0f, 32.0f, 23.0f, 14.95f },
    };

    // The expected numbers follow from the shorter side: half of it less 5 is the ring radius, 9
    // less again is the disc radius, and the dot stands at 0.65 of that. For 90 by 48 this is 24 -
    // 5 = 19, then 10, then 6.5; for 92 by 74 it is 32, 23 and 14.95.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto m = measureRotary (c.width, c.height, 0.5f);
        EXPECT_NEAR (m.trackRightX, c.cx + c.radius, 0.2f);
        EXPECT_NEAR (m.valueArcLeftX, c.cx - c.radius, 0.2f);
        EXPECT_NEAR (m.discWidth, 2.0f * c.discRadius, 0.3f);
        EXPECT_NEAR (m.dotX, c.cx, 0.2f);
        EXPECT_NEAR (m.dotY, c.cy - c.dotDistance, 0.2f);
    }
}

TEST (LookAndFeel, RotarySliderAtZeroShowsADotWhereTheTrackBegins)
{
    HarmoraLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    colourRotaryPartsApart (slider);
    const auto angles = slider.getRotaryParameters();

    juce::Image image (juce::Image::ARGB, 92, 74, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 92, 74, 0.0f, angles.startAngleRadians, angles.endAngleRadians, slider);
    }

    const float start = angles.startAngleRadians;
    // JUCE measures rotary angles clockwise from twelve o'clock, hence sine for x and minus cosine
    // for y. With the default start angle of 1.2 pi and the ring radius of 32, this is pixel (27,
    // 62), at the lower left.
    const auto atStart = image.getPixelAt ((int) (46.0f + std::sin (start) * 32.0f), (int) (37.0f - std::cos (start) * 32.0f));
    // Exact opaque red means that the dot covers the pixel completely and that the blue track is
    // not painted over it.
    EXPECT_EQ (atStart.getARGB(), 0xffff0000u);
}

TEST (LookAndFeel, ComboBoxIsARoundedInkBoxWithAnAmberArrowEighteenFromTheRight)
{
    HarmoraLookAndFeel lookAndFeel;
    juce::ComboBox box;
    // Component::findColour falls back to the attached look-and-feel, so a colour looked up
    // through the box needs this link before the drawing call.
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (140, 34);

    juce::Image image (juce::Image::ARGB, 140, 34, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 140, 34, true, 0, 0, 140, 34, box);
    }
    box.setLookAndFeel (nullptr);

    // The arrow is centred on x = 140 - 18 = 122, the line between pixels 121 and 122, so the
    // samples come in mirrored pairs: 118 and 125 in the wide upper row, 121 and 122 near the tip.
    // The ink samples around them at 115, 128, y = 12 and y = 22 limit its size. Columns 1 and 138
    // check that the box reaches its sides, and (0, 0) that its corner is rounded.
    const struct { int x, y; juce::uint32 colour; } pixels[] {
        { 118, 14, 0xffffc400 }, { 125, 14, 0xffffc400 }, { 121, 19, 0xffffc400 }, { 122, 19, 0xffffc400 },
        { 115, 14, 0xff111111 }, { 128, 14, 0xff111111 }, { 122, 12, 0xff111111 }, { 122, 22, 0xff111111 },
        { 70, 17, 0xff111111 }, { 1, 17, 0xff111111 }, { 138, 17, 0xff111111 },
        { 0, 0, 0x00000000 },
    };
    for (const auto& p : pixels)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), p.colour) << p.x << ", " << p.y;
}
} // namespace
