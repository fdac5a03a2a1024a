/*
 * Draws a take or a running recording and turns mouse gestures into a selection, held in the
 * processor as two fractions (0 to 1) of the take. A press sets both ends to an anchor, dragging
 * moves one end away from it, and the release settles the result. Painting reads the same
 * fractions back, so no pixel positions are stored and a resize needs no conversion. Recording
 * levels arrive separately through pushLevel and are kept here as a short history.
 */
#include "editor/WaveformView.h"

#include "editor/Palette.h"
#include "processor/HarmoraProcessor.h"
#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int areaX = 12, areaY = 10;

// The area inside the margins, shared by painting and mouse handling so that a fraction maps to
// the same pixel in both. It is clamped to zero in a view smaller than its margins.
juce::Rectangle<int> drawingArea (const juce::Component& view)
{
    return { areaX, areaY, std::max (0, view.getWidth() - 24), std::max (0, view.getHeight() - 20) };
}

// Rounded up, so that the fraction of a pixel lost does not make the text too wide for its box.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

WaveformView::WaveformView (HarmoraProcessor& processorToShow)
    : processor (processorToShow)
{
    // Without registered formats the thumbnail could not open a file.
    formatManager.registerBasicFormats();
    thumbnail.addChangeListener (this);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

WaveformView::~WaveformView()
{
    thumbnail.removeChangeListener (this);
}

void WaveformView::setFile (const juce::File& file)
{
    // The thumbnail reads the file on the cache's thread and broadcasts as data arrives.
    if (file.existsAsFile())
        thumbnail.setSource (new juce::FileInputSource (file));
    else
        thumbnail.setSource (nullptr);
    // Shows the change at once, without waiting for the thumbnail's first broadcast.
    repaint();
}

void WaveformView::pushLevel (float level)
{
    levels.push_back (juce::jlimit (0.0f, 1.0f, level));

    // One bar per 4 pixels of the area, so a long recording costs no more to paint.
    const auto maxBars = (size_t) std::max (1, drawingArea (*this).getWidth() / 4);
    // Drops the oldest levels from the front. An area 600 pixels wide keeps 150 bars; after the
    // view narrows, the next push trims the surplus.
    if (levels.size() > maxBars)
        levels.erase (levels.begin(), levels.end() - (std::ptrdiff_t) maxBars);
    repaint();
}

void WaveformView::clearLevels()
{
    levels.clear();
    repaint();
}

juce::String WaveformView::formatTime (double seconds)
{
    // Counted in whole tenths: the fraction of a float second such as 4.8 lies a hair
    // below its tenth, and a rounded 59.95 carries into the minutes.
    const auto tenths = (int) std::lround (seconds * 10.0);
    // 75.4 s gives 754 tenths: 754 / 600 is 1 minute, 75 % 60 is 15 seconds and 754 % 10 is 4,
    // hence "1:15.4".
    return juce::String::formatted ("%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
}

float WaveformView::xToFraction (float x) const
{
    // With an area 600 wide, x = 312 gives 0.5, and positions in the margins or outside the view
    // clamp to the nearest end. The minimum width of 1 avoids a division by zero.
    return juce::jlimit (0.0f, 1.0f, (x - (float) areaX) / (float) std::max (1, drawingArea (*this).getWidth()));
}

void WaveformView::mouseDown (const juce::MouseEvent& e)
{
    // Tested before the empty case, so a press during a recording cannot ask for a file to be
    // loaded.
    if (processor.activeWriter.load() != nullptr)
        return;

    if (processor.loadedAudio.getNumSamples() <= 0)
    {
        if (onLoadRequest)
            onLoadRequest();
        return;
    }

    // The anchor stays where the press landed, while the processor's start and end may swap sides
    // of it during the drag.
    dragAnchor = xToFraction ((float) e.x);
    processor.selectionStart = dragAnchor;
    processor.selectionEnd = dragAnchor;
    repaint();
}

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    if (processor.loadedAudio.getNumSamples() <= 0 || processor.activeWriter.load() != nullptr)
        return;

    // Dragging left of the anchor moves the start, dragging right moves the end, so start never
    // exceeds end here.
    const float f = xToFraction ((float) e.x);
    processor.selectionStart = std::min (f, dragAnchor);
    processor.selectionEnd = std::max (f, dragAnchor);
    repaint();
}

void WaveformView::mouseUp (const juce::MouseEvent&)
{
    if (processor.loadedAudio.getNumSamples() <= 0 || processor.activeWriter.load() != nullptr)
        return;

    // A click, or a drag over a sliver of the take, means the whole take.
    if (processor.selectionEnd.load() - processor.selectionStart.load() < 0.0005f)
    {
        // Two equal ends stand for no selection. The threshold matches the one in paintLoaded; on
        // a three-minute take it is 0.09 s.
        processor.selectionStart = 0.0f;
        processor.selectionEnd = 0.0f;
    }

    // Done once the ends are final, so a running preview is started again per release and not per
    // mouse movement.
    if (processor.previewing.load())
        processor.startPreview();

    repaint();
}

void WaveformView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void WaveformView::paint (juce::Graphics& g)
{
    g.setColour (inkColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 14.0f);

    // The flag is a plain field, so whoever changes it must also cause a repaint.
    if (fileDragOver)
    {
        g.setColour (amberColour);
        g.drawRoundedRectangle (1.5f, 1.5f, (float) std::max (0, getWidth() - 3), (float) std::max (0, getHeight() - 3),
                                14.0f, 3.0f);
    }

    // A recording hides a loaded take.
    if (processor.activeWriter.load() != nullptr)
        paintRecording (g);
    else if (processor.loadedAudio.getNumSamples() > 0)
        paintLoaded (g);
    else
        paintEmpty (g);
}

void WaveformView::paintRecording (juce::Graphics& g)
{
    const auto area = drawingArea (*this);

    if (! levels.empty())
    {
        // Bars sit on a 4-pixel pitch, 3 drawn and 1 empty, aligned to the right: the newest
        // starts at right - 4 and older ones move left.
        const auto n = (float) levels.size();
        const auto right = (float) area.getRight();
        const auto centreY = (float) (areaY + area.getHeight() / 2);

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const float v = levels[i];
            // The square root lifts quiet levels: 0.25 fills 45 % of the height, not 22.5 %.
            // Silence still shows as a 2-pixel bar.
            const float h = std::max (2.0f, std::sqrt (v) * (float) area.getHeight() * 0.9f);
            g.setColour (v > 0.98f ? recordingColour : amberColour);
            g.fillRoundedRectangle (right - 4.0f * n + 4.0f * (float) i, centreY - h / 2.0f, 3.0f, h, 1.5f);
        }
    }

    const double rate = processor.currentSampleRate;
    const double seconds = rate > 0.0 ? (double) processor.recordedSamples.load() / rate : 0.0;
    const auto text = "GRAVANDO   " + formatTime (seconds);
    const auto font = boldFont (13.0f);
    const int width = textWidth (font, text);

    g.setColour (inkColour.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (12.0f, 10.0f, (float) (width + 36), 22.0f, 6.0f);

    // The dot alternates every 500 ms by the clock, but the change becomes visible only when
    // something repaints the view, as pushLevel does.
    const bool bright = (juce::Time::getMillisecondCounter() / 500) % 2 == 0;
    g.setColour (recordingColour.withAlpha ((juce::uint8) (bright ? 0xff : 0x59)));
    g.fillEllipse (21.0f, 16.0f, 10.0f, 10.0f);

    g.setColour (whiteColour);
    g.setFont (font);
    g.drawText (text, 38, 10, std::max (0, width + 10), 22, juce::Justification::centredLeft, true);
}

void WaveformView::paintLoaded (juce::Graphics& g)
{
    const auto area = drawingArea (*this);
    // Sorted again here, so the drawing does not depend on the order in which the ends were
    // stored.
    const float a = std::min (processor.selectionStart.load(), processor.selectionEnd.load());
    const float b = std::max (processor.selectionStart.load(), processor.selectionEnd.load());
    const bool hasSelection = b - a > 0.0005f;
    // The inverse of xToFraction, which keeps the band's edges under the mouse.
    const auto xAt = [&] (float t) { return (float) areaX + (float) area.getWidth() * t; };
    const float x1 = xAt (a), x2 = xAt (b);
    const juce::Rectangle<float> band (x1, (float) areaY, x2 - x1, (float) area.getHeight());

    if (hasSelection)
    {
        g.setColour (amberColour.withAlpha ((juce::uint8) 0x38));
        g.fillRect (band);
    }

    // With a selection the whole waveform is drawn dimmed first, and the selected part is drawn
    // over it in amber.
    g.setColour (hasSelection ? whiteColour.withAlpha ((juce::uint8) 0x73) : amberColour);
    thumbnail.drawChannels (g, area, 0.0, thumbnail.getTotalLength(), 0.9f);

    if (hasSelection)
    {
        {
            // The second pass uses the same area and time range, so it lines up with the first;
            // the clip alone limits it to the band. The scope ends before the edge lines are
            // drawn, since they reach one pixel outside the band.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (band.toNearestInt());
            g.setColour (amberColour);
            thumbnail.drawChannels (g, area, 0.0, thumbnail.getTotalLength(), 0.9f);
        }
        g.setColour (amberColour);
        g.fillRect (x1 - 1.0f, (float) areaY, 2.0f, (float) area.getHeight());
        g.fillRect (x2 - 1.0f, (float) areaY, 2.0f, (float) area.getHeight());
    }

    if (processor.previewing.load())
    {
        // Not the copy's own length: prepareToPlay may be replacing the copy on another thread.
        const float p = processor.playPositionFraction();
        g.setColour (whiteColour);
        g.fillRect (xAt (p) - 1.0f, (float) areaY, 2.0f, (float) area.getHeight());
    }

    const double duration = processor.loadedAudio.getNumSamples() / processor.loadedSampleRate;
    juce::String caption;
    if (hasSelection)
        caption << "Trecho: " << formatTime (a * duration) << " - " << formatTime (b * duration)
                << "  (" << formatTime ((b - a) * duration) << ")";
    else
        caption << processor.loadedFilePath.getFileName() << "   " << formatTime (duration)
                << stringFromUtf8 (u8"   \u00b7   arraste para selecionar um trecho");

    const auto font = boldFont (12.0f);
    // Leaves 8 pixels on either side of the text. A long file name is held to the area's width,
    // and drawText then shortens it with an ellipsis.
    const int pillWidth = std::min (textWidth (font, caption) + 16, area.getWidth());
    g.setColour (inkColour.withAlpha ((juce::uint8) 0xbf));
    g.fillRoundedRectangle (12.0f, 10.0f, (float) pillWidth, 20.0f, 6.0f);
    g.setColour (whiteColour);
    g.setFont (font);
    g.drawText (caption, 12, 10, pillWidth, 20, juce::Justification::centred, true);
}

void WaveformView::paintEmpty (juce::Graphics& g)
{
    const auto area = drawingArea (*this);
    // The two lines meet 4 pixels below the middle: with a height of 100 the first box ends at 54,
    // where the second begins.
    const int half = area.getHeight() / 2;

    g.setColour (whiteColour);
    g.setFont (boldFont (17.0f));
    g.drawText (stringFromUtf8 (u8"Arraste um \u00e1udio aqui"),
                areaX, areaY, area.getWidth(), std::max (0, area.getHeight() - (half - 4)),
                juce::Justification::centredBottom, true);

    g.setColour (greyTextColour);
    g.setFont (plainFont (13.0f));
    g.drawText (stringFromUtf8 (u8"ou clique para abrir  (WAV, AIFF, FLAC, MP3)  \u00b7  ou use GRAVAR"),
                areaX, areaY + half + 4, area.getWidth(), std::max (0, area.getHeight() - half - 4),
                juce::Justification::centredTop, true);
}
