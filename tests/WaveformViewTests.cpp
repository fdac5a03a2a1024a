/*
 * Checks the waveform view, which draws a loaded take, its selected section, the preview's
 * playhead and, during a recording, a level meter. Mouse gestures go in through a window and are
 * judged by the selection and preview position that the processor holds; drawing is judged by
 * single pixels of snapshots. View and processor share state through the processor's atomics, so
 * many tests set these directly and then look at the picture. The geometry is fixed: at the design
 * size of 784 by 104, the area runs from x 12 to 772 and from y 10 to 94.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/WaveformView.h"
#include "processor/HarmoraProcessor.h"
#include "tests/support/OnScreen.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/WrittenFiles.h"

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int designWidth = 784, designHeight = 104;

// The view holds on to the processor, so it is declared after it and destroyed before it. The
// folders come first and so outlive both.
struct WaveformViewTest : testing::Test
{
    TemporaryHome home;
    ScratchFolder scratch;
    HarmoraProcessor processor;
    WaveformView view { processor };

    void SetUp() override { processor.prepareToPlay (rate, 512); }

    void TearDown() override
    {
        // A test that ends during a recording would otherwise leave its writer open while the
        // members are taken down.
        if (processor.activeWriter.load() != nullptr)
            processor.stopRecording();
    }

    // A two-second stereo take.
    juce::File loadTwoSecondTake (const juce::String& name = "take.wav")
    {
        // Two seconds at 48000 Hz are 96000 samples, the length behind the preview positions
        // expected below.
        const auto file = writeWavTake (scratch, name, (int) (2 * rate), rate);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // A failed load is reported and the test goes on.
        EXPECT_TRUE (loadTake (processor, file));
        return file;
    }

    void startRecording()
    {
        juce::String error;
        // A failure here leaves only this helper; the calling test continues.
        ASSERT_TRUE (processor.startRecording (error)) << error;
    }

    void advancePreview (int samples)
    {
        // The preview moves only as audio blocks are processed, so silence is run through in
        // blocks of 512: 5120 samples are ten blocks.
        juce::AudioBuffer<float> silence (2, samples);
        silence.clear();
        runInBlocks (processor, silence, { 512 });
    }

    std::pair<float, float> selection() const { return { processor.selectionStart.load(), processor.selectionEnd.load() }; }
};

// Compares each colour channel on its own and ignores alpha, which suits opaque snapshots. The
// tolerance takes up the rounding of blended colours.
bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

// Asks for a clear lead of red and not for one exact colour, since the dot blinks and may be
// caught at different strengths.
bool reddish (juce::Colour c) { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40; }

TEST (WaveformViewTime, MinutesSecondsAndTenthsRoundedToTheNearest)
{
    // 4.8, 1.2 and 3.6 lie a hair below their tenths in binary; 59.95 and 599.99 carry.
    const struct { double seconds; const char* text; } cases[] {
        { 4.8, "0:04.8" },    { 1.2, "0:01.2" },     { 3.6, "0:03.6" },      { 3.6 - 1.2, "0:02.4" },
        { 59.95, "1:00.0" },  { 599.99, "10:00.0" }, { 0.0, "0:00.0" },      { 75.38, "1:15.4" },
        { 59.99, "1:00.0" },  { 3600.0, "60:00.0" }, { 61.94, "1:01.9" },
    };
    // Minutes run on past 59 and never become hours, so 3600 s gives 60:00.0. As an example of the
    // rounding, 75.38 s is nearest to 754 tenths, hence 1:15.4.
    for (const auto& c : cases)
        EXPECT_EQ (WaveformView::formatTime (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST_F (WaveformViewTest, PressDragAndReleaseSelectAFractionOfTheTake)
{
    // In a view of the design width the area is 760 pixels from x 12; in one of 4024 it is
    // 4000, so that a pixel is a quarter of the 0.0005 that a selection needs.
    const struct
    {
        const char* name;
        int width;
        int press;
        std::vector<int> drags;
        // A fraction is (x - 12) / 760 in the design width, held to 0 to 1: x 202 gives 190 / 760
        // = 0.25 and x 392 gives 0.5. In the wide view, one pixel from 2012 spans 0.00025, below
        // the limit, and three span 0.00075, above it.
        float start, end;
    } cases[] {
        { "drag to the right", designWidth, 202, { 392 }, 0.25f, 0.5f },
        { "drag to the left of the press", designWidth, 392, { 202 }, 0.25f, 0.5f },
        { "back across the press", designWidth, 392, { 582, 202 }, 0.25f, 0.5f },
        { "beyond the right end", designWidth, 392, { -40, 900 }, 0.5f, 1.0f },
        { "beyond the left end", designWidth, 392, { 900, -40 }, 0.0f, 0.5f },
        { "a click is the whole take", designWidth, 392, {}, 0.0f, 0.0f },
        { "a sliver is the whole take", 4024, 2012, { 2013 }, 0.0f, 0.0f },
        { "three pixels make a section", 4024, 2012, { 2015 }, 0.5f, 0.50075f },
    };

    // The take has to be loaded first: without one, a press asks for a file and selects nothing.
    loadTwoSecondTake();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OnScreen screen (view, c.width, designHeight);
        // All cases share one view and processor, so the press also has to clear the section that
        // the case before left.
        screen.press (view, { c.press, 50 });
        EXPECT_FLOAT_EQ (processor.selectionStart.load(), processor.selectionEnd.load()) << "a press starts empty";
        for (const int x : c.drags)
        {
            screen.dragTo (view, { x, 50 });
            // Start and end stay in order even in the middle of a drag that crosses the press
            // point.
            EXPECT_LE (processor.selectionStart.load(), processor.selectionEnd.load());
        }
        screen.release (view, { c.drags.empty() ? c.press : c.drags.back(), 50 });

        EXPECT_FLOAT_EQ (processor.selectionStart.load(), c.start);
        EXPECT_FLOAT_EQ (processor.selectionEnd.load(), c.end);
    }
}

TEST_F (WaveformViewTest, ReleasingWhilePreviewingRestartsThePreviewAtTheNewSection)
{
    loadTwoSecondTake();
    OnScreen screen (view, designWidth, designHeight);
    processor.startPreview();
    advancePreview (5120);
    ASSERT_EQ (processor.previewPosition.load(), 5120);

    screen.press (view, { 202, 50 });
    screen.dragTo (view, { 392, 50 });
    EXPECT_EQ (processor.previewPosition.load(), 5120) << "the drag alone does not restart";
    screen.release (view, { 392, 50 });
    // 0.25 of 96000 samples is 24000.
    EXPECT_EQ (processor.previewPosition.load(), 24000) << "a quarter into the two seconds";
    EXPECT_TRUE (processor.previewing.load());

    // Moves the preview away from the section's start, so that the jump to 0 below cannot be
    // mistaken for a position left standing.
    advancePreview (5120);
    screen.click (view);
    EXPECT_EQ (selection(), std::make_pair (0.0f, 0.0f));
    EXPECT_EQ (processor.previewPosition.load(), 0) << "the whole take, from its start";
}

TEST_F (WaveformViewTest, ThePressAsksForAFileOnlyWhenNoTakeIsLoaded)
{
    OnScreen screen (view, designWidth, designHeight);
    // The callback is still unset here, and the view must cope with that.
    screen.click (view) ;
    EXPECT_EQ (selection(), std::make_pair (0.0f, 0.0f)) << "no callback, nothing happens";

    int requests = 0;
    view.onLoadRequest = [&] { ++requests; };
    screen.click (view);
    EXPECT_EQ (requests, 1);

    loadTwoSecondTake();
    screen.click (view);
    EXPECT_EQ (requests, 1);
}

TEST_F (WaveformViewTest, TheMouseDoesNothingWhileARecordingRuns)
{
    int requests = 0;
    view.onLoadRequest = [&] { ++requests; };
    OnScreen screen (view, designWidth, designHeight);
    startRecording();

    screen.click (view);
    EXPECT_EQ (requests, 0) << "not even the file chooser without a take";

    processor.stopRecording();
    // Loaded between the two recordings, so that the second part meets the case with a take, where
    // a press would otherwise start a selection.
    loadTwoSecondTake();
    processor.selectionStart = 0.2f;
    processor.selectionEnd = 0.4f;
    startRecording();
    processor.previewing = false;

    // Were the mouse not ignored, this drag would select about 0.77 to 0.91, well apart from the
    // section set above.
    screen.press (view, { 600, 50 });
    screen.dragTo (view, { 700, 50 });
    screen.release (view, { 700, 50 });
    EXPECT_EQ (selection(), std::make_pair (0.2f, 0.4f));
}

// The face shows in two places: the recording pill's blinking dot at (26, 21), and the
// take's waveform in the upper channel's lane at (20, 31).
TEST_F (WaveformViewTest, TheFaceFollowsTheProcessorAndARecordingHidesTheTake)
{
    OnScreen screen (view, designWidth, designHeight);
    const auto dot = [&] { return screen.snapshot().getPixelAt (26, 21); };
    const auto waveform = [&] { return screen.snapshot().getPixelAt (20, 31); };

    EXPECT_FALSE (reddish (dot()));
    EXPECT_TRUE (near (waveform(), inkColour));
    // The two lines are found by colour in the upper and the lower part of the area, since the
    // exact place of a glyph depends on the font. Grey gets a wider tolerance because smoothed
    // thin strokes may have no pixel of the full colour.
    const auto empty = screen.snapshot();
    bool whiteLine = false, greyLine = false;
    for (int x = 12; x < 772; ++x)
    {
        for (int y = 10; y < 56; ++y)
            whiteLine = whiteLine || empty.getPixelAt (x, y) == whiteColour;
        for (int y = 56; y < 94; ++y)
            greyLine = greyLine || near (empty.getPixelAt (x, y), greyTextColour, 8);
    }
    EXPECT_TRUE (whiteLine && greyLine) << "the invitation's two lines";

    // Loading gives the take to the processor; the view needs the file as well, for its thumbnail.
    view.setFile (loadTwoSecondTake());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return near (waveform(), amberColour); }))
        << "the thumbnail reads the file in the background and shows it";
    EXPECT_FALSE (reddish (dot()));

    startRecording();
    EXPECT_TRUE (reddish (dot()));
    EXPECT_TRUE (near (waveform(), inkColour));

    processor.stopRecording();
    EXPECT_FALSE (reddish (dot()));
    // The take's waveform returns after the recording without another setFile.
    EXPECT_TRUE (near (waveform(), amberColour));
}

TEST_F (WaveformViewTest, DraggingFilesOverShowsTheDropOutlineInEveryFace)
{
    OnScreen screen (view, designWidth, designHeight);
    for (const bool loaded : { false, true })
    {
        SCOPED_TRACE (loaded ? "loaded" : "empty");
        if (loaded)
            loadTwoSecondTake();
        view.fileDragOver = true;
        // The left edge at half the height, 104 / 2 = 52, outside the area that the waveform uses.
        EXPECT_EQ (screen.snapshot().getPixelAt (1, 52), amberColour);
        view.fileDragOver = false;
        EXPECT_TRUE (near (screen.snapshot().getPixelAt (1, 52), inkColour));
    }
}

TEST_F (WaveformViewTest, TheSelectedSectionIsAnAmberBandWithEdgesAndAmberWaveform)
{
    view.setFile (loadTwoSecondTake());
    OnScreen screen (view, designWidth, designHeight);
    // The thumbnail is read in the background, so the pixels below mean nothing until the waveform
    // has appeared. With no section selected, all of it is amber.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return near (screen.snapshot().getPixelAt (300, 31), amberColour); }));
    EXPECT_TRUE (near (screen.snapshot().getPixelAt (300, 12), inkColour)) << "no band without a selection";

    // Start and end are swapped on purpose: the view has to put them in order itself before it
    // draws.
    processor.selectionStart = 0.5f;
    processor.selectionEnd = 0.25f;
    // Set without running any audio, so the playhead stays at 72000 of 96000 samples, three
    // quarters of the take.
    processor.previewing = true;
    processor.previewPosition = 72000;
    const auto image = screen.snapshot();

    // The expected colours are blended as the view blends them: the band is amber at 0x38 / 255,
    // about 22 %, and the waveform beside it white at 0x73 / 255, about 45 %, both over ink.
    const auto band = inkColour.overlaidWith (amberColour.withAlpha ((juce::uint8) 0x38));
    const auto dimmed = inkColour.overlaidWith (whiteColour.withAlpha ((juce::uint8) 0x73));
    // The edges fall at 12 + 0.25 * 760 = 202 and 12 + 0.5 * 760 = 392, the playhead at 12 + 0.75
    // * 760 = 582. Each line is 2 px wide and centred there, so it covers the pixel on either
    // side, such as 201 and 202.
    const struct { const char* what; int x, y; juce::Colour colour; } pixels[] {
        { "band above the waveform", 300, 12, band },
        { "beside the band", 600, 12, inkColour },
        { "waveform in the band", 300, 31, amberColour },
        { "waveform beside the band", 600, 31, dimmed },
        { "left edge", 201, 55, amberColour },
        { "left edge", 202, 55, amberColour },
        { "left of the left edge", 200, 55, inkColour },
        { "right of the left edge", 203, 55, band },
        { "right edge", 391, 55, amberColour },
        { "right edge", 392, 55, amberColour },
        { "playhead at three quarters", 581, 55, whiteColour },
        { "playhead at three quarters", 582, 55, whiteColour },
    };
    for (const auto& p : pixels)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.colour))
            << p.what << " at " << p.x << ", " << p.y << ": " << image.getPixelAt (p.x, p.y).toDisplayString (false);
}

// The caption pill with the given text, as the view draws it over an otherwise empty
// area, optionally with a band that starts at the area's left edge.
juce::Image captionAlone (const juce::String& text, float bandEnd)
{
    juce::Image image (juce::Image::ARGB, designWidth, designHeight, true);
    juce::Graphics g (image);
    g.fillAll (inkColour);
    if (bandEnd > 0.0f)
    {
        g.setColour (amberColour.withAlpha ((juce::uint8) 0x38));
        g.fillRect (12.0f, 10.0f, 760.0f * bandEnd, 84.0f);
    }
    const auto font = boldFont (12.0f);
    // The pill is the text's width plus 8 px on each side, but no wider than the area. Measuring
    // with the same font here keeps the comparison independent of the fonts installed.
    const int pill = std::min ((int) std::ceil (font.getStringWidthFloat (text)) + 16, 760);
    g.setColour (inkColour.withAlpha ((juce::uint8) 0xbf));
    g.fillRoundedRectangle (12.0f, 10.0f, (float) pill, 20.0f, 6.0f);
    g.setColour (whiteColour);
    g.setFont (font);
    g.drawText (text, 12, 10, pill, 20, juce::Justification::centred, true);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;
    // The right and bottom bounds are exclusive, and a difference of 1 in a channel is taken as
    // rounding.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += near (a.getPixelAt (x, y), b.getPixelAt (x, y), 1) ? 0 : 1;
    return differing;
}

TEST_F (WaveformViewTest, TheCaptionNamesTheTakeByItsFileNameOrGivesTheSection)
{
    // No thumbnail here, so that the caption's rows hold nothing but the caption; the
    // columns compared end left of the section's right edge.
    const auto name = juce::String::fromUTF8 (u8"Canção da manhã.wav");
    loadTwoSecondTake (name);
    OnScreen screen (view, designWidth, designHeight);
    // Starting at 16 also keeps out the section's left edge line, which is drawn around x 12.
    const juce::Rectangle<int> captionRows (16, 10, 560, 20);

    const auto named = name + "   0:02.0" + juce::String::fromUTF8 (u8"   \u00b7   arraste para selecionar um trecho");
    EXPECT_EQ (differingPixels (screen.snapshot(), captionAlone (named, 0.0f), captionRows), 0);

    processor.selectionStart = 0.0f;
    processor.selectionEnd = 0.75f;
    // 0.75 of the two seconds is 1.5 s, given both as the section's end and, in brackets, as its
    // length.
    EXPECT_EQ (differingPixels (screen.snapshot(), captionAlone ("Trecho: 0:00.0 - 0:01.5  (0:01.5)", 0.75f), captionRows), 0);
}

// The recording meter: one bar per level, 4 px apart, the newest 4 px left of the area's
// right edge (772), centred on y 52; red above 0.98.
TEST_F (WaveformViewTest, LevelBarsAreRedForAClippedInputAndAmberBelow)
{
    OnScreen screen (view, designWidth, designHeight);
    startRecording();

    const struct { float level; juce::Colour colour; } bars[] {
        { 1.2f, recordingColour }, { 0.99f, recordingColour }, { 0.97f, amberColour }, { 0.5f, amberColour }, { 0.0f, amberColour },
    };
    for (const auto& bar : bars)
        view.pushLevel (bar.level);

    const auto image = screen.snapshot();
    const int n = (int) std::size (bars);
    for (int i = 0; i < n; ++i)
    {
        // With five bars the first is sampled at 772 - 20 + 1 = 753 and the last at 769. A bar
        // leaves a gap before the next, which x + 2 hits.
        const int x = 772 - 4 * n + 4 * i + 1;
        EXPECT_TRUE (near (image.getPixelAt (x, 51), bars[i].colour, 12)) << bars[i].level;
        EXPECT_TRUE (near (image.getPixelAt (x + 2, 51), inkColour)) << "a pixel between bars";
    }
    EXPECT_TRUE (near (image.getPixelAt (769, 54), inkColour)) << "a silent bar is 2 px high";
    // The bar of level 0.5, one place left of the silent one, does reach this row, which shows
    // that the height follows the level.
    EXPECT_EQ (image.getPixelAt (765, 54), amberColour);

    view.clearLevels();
    EXPECT_TRUE (near (screen.snapshot().getPixelAt (769, 51), inkColour));
}

TEST_F (WaveformViewTest, TheMeterKeepsOneLevelPerFourPixelsOfTheArea)
{
    OnScreen screen (view, designWidth, designHeight);
    startRecording();

    // 190 bars fill the 760 px; a 191st pushes the oldest, clipped one out of the picture.
    view.pushLevel (1.0f);
    // 191 levels in all, one more than the 760 / 4 = 190 that fit.
    for (int i = 0; i < 190; ++i)
        view.pushLevel (0.5f);

    const auto image = screen.snapshot();
    // Row 52 runs through the middle of every bar and well below the recording pill's dot at y 21,
    // whose red could otherwise be met here.
    for (int x = 0; x < designWidth; ++x)
        EXPECT_NE (image.getPixelAt (x, 52), recordingColour) << x;
    // The oldest of 190 bars starts at 772 - 760 = 12, so x 13 is inside it.
    EXPECT_EQ (image.getPixelAt (13, 52), amberColour) << "the oldest bar kept, at the area's left edge";
    EXPECT_EQ (image.getPixelAt (769, 52), amberColour) << "the newest bar";
}
} // namespace
