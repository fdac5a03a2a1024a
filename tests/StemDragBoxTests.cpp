#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "editor/StemDragBox.h"
#include "processor/Parameters.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/OnScreen.h"
#include "tests/support/XDisplay.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int boxWidth = 646, boxHeight = 30;

juce::Array<juce::File> stemFiles (const ScratchFolder& scratch, int count)
{
    juce::Array<juce::File> files;
    for (int i = 0; i < count; ++i)
    {
        files.add (scratch.file (juce::String (i).paddedLeft ('0', 2) + " stem.wav"));
        files.getReference (i).replaceWithText ("stem");
    }
    return files;
}

// The box's text alone, as drawn on the given background; compared inside the dashed
// border only.
juce::Image textAlone (const juce::String& text, float fontHeight, juce::Colour colour, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, boxWidth, boxHeight, true);
    juce::Graphics g (image);
    g.setColour (background);
    g.fillRoundedRectangle (1.0f, 1.0f, boxWidth - 2.0f, boxHeight - 2.0f, 8.0f);
    g.setColour (colour);
    g.setFont (boldFont (fontHeight));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) boxWidth, (float) boxHeight),
                juce::Justification::centred, true);
    return image;
}

int differingPixelsInside (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 7; y < boxHeight - 7; ++y)
        for (int x = 8; x < boxWidth - 8; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const bool same = std::abs (p.getAlpha() - q.getAlpha()) <= 2 && std::abs (p.getRed() - q.getRed()) <= 2
                           && std::abs (p.getGreen() - q.getGreen()) <= 2 && std::abs (p.getBlue() - q.getBlue()) <= 2;
            differing += same ? 0 : 1;
        }
    return differing;
}

TEST (StemDragBox, ShowsAFaintPlaceholderUntilItHoldsStemsThenTheirCount)
{
    ScratchFolder scratch;
    StemDragBox box;
    OnScreen screen (box, boxWidth, boxHeight);

    const auto hint = stringFromUtf8 (u8"As stems geradas aparecer\u00e3o aqui para arrastar para o Reaper");
    auto image = screen.snapshot();
    EXPECT_EQ (differingPixelsInside (image, textAlone (hint, 12.0f, inkColour.withAlpha ((juce::uint8) 0x73),
                                                        juce::Colours::transparentBlack)), 0);

    // The placeholder's border: dashes of faint ink along y 3.
    int inked = 0, gaps = 0;
    for (int x = 20; x < 620; ++x)
    {
        const auto p = image.getPixelAt (x, 3);
        if (p.getAlpha() == 0)
            ++gaps;
        else if (p.getAlpha() <= 0x40 && p.getRed() < 0x30 && p.getGreen() < 0x30 && p.getBlue() < 0x30)
            ++inked;
    }
    EXPECT_GT (inked, 250);
    EXPECT_GT (gaps, 200);

    const struct { int files; const char* text; } cases[] {
        { 6, "ARRASTE AS STEMS PARA O REAPER  (6 faixas)" },
        { 1, "ARRASTE AS STEMS PARA O REAPER  (1 faixas)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        box.setFiles (stemFiles (scratch, c.files));
        image = screen.snapshot();
        EXPECT_EQ (differingPixelsInside (image, textAlone (c.text, 14.0f, amberColour, inkColour.withAlpha ((juce::uint8) 0xe0))), 0);
        int amberDashes = 0, darkGaps = 0;
        for (int y = 8; y < 22; ++y)
        {
            const auto p = image.getPixelAt (4, y);
            amberDashes += p.getRed() > 0xb0 && p.getGreen() > 0x88 && p.getBlue() < 0x30 ? 1 : 0;
            darkGaps += p.getRed() < 0x30 ? 1 : 0;
        }
        EXPECT_GT (amberDashes, 3) << "the amber dashes on the left side";
        EXPECT_GT (darkGaps, 1);
    }

    box.setFiles ({});
    EXPECT_EQ (screen.snapshot().getPixelAt (10, 15).getAlpha(), 0);
}

TEST (StemDragBox, TheFilledBoxDarkensUnderThePointer)
{
    ScratchFolder scratch;
    StemDragBox box;
    box.setFiles (stemFiles (scratch, 2));
    OnScreen screen (box, boxWidth, boxHeight);

    EXPECT_EQ (screen.snapshot().getPixelAt (10, 15).getAlpha(), 0xe0);
    screen.moveTo (box, { 300, 15 });
    EXPECT_EQ (screen.snapshot().getPixelAt (10, 15), inkColour);
    screen.moveTo (box, { 300, 60 });
    EXPECT_EQ (screen.snapshot().getPixelAt (10, 15).getAlpha(), 0xe0);
}

// Linux only: the other application is a second client of the X display. A Windows drag
// runs a modal OLE loop of its own, which no second client can watch or end.
#if JUCE_LINUX
// The external drag goes through the display: another client of it sees which window
// offers the drag and what it offers, can hold the pointer so that a drag cannot start,
// and ends a drag by taking its selection. Everything that touches the display's one
// drag runs in this one test, so that no other test program competes for it.
TEST (StemDragBox, AnExternalDragRunsOncePerPressAndEndsSafelyAfterTheBoxIsGone)
{
    ScratchFolder scratch;
    juce::Component window;
    StemDragBox box;
    window.addAndMakeVisible (box);
    box.setBounds (0, 0, boxWidth, boxHeight);
    OnScreen screen (window, 700, 80);
    XDragPeer other;
    const auto windowHandle = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

    const auto dragFrom = [&] (juce::Component& source, std::initializer_list<int> distances)
    {
        screen.press (source, { 20, 15 });
        for (const int d : distances)
            screen.dragTo (source, { 20 + d, 15 });
        screen.release (source, { 20 + *std::rbegin (distances), 15 });
        deliverPendingMessages();
    };
    // The framework ends its drag when it hears that the selection was taken, and lets go
    // of the pointer grab that it held for the drag.
    const auto endTheDrag = [&]
    {
        other.takeDragSelection();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return other.grabPointer(); })) << "the drag did not end";
        other.ungrabPointer();
    };

    {
        SCOPED_TRACE ("an empty box");
        dragFrom (box, { 30 });
        EXPECT_NE (other.dragSource(), windowHandle);
    }

    const auto files = stemFiles (scratch, 2);
    box.setFiles (files);

    {
        SCOPED_TRACE ("a drag the system refuses, while another application holds the pointer");
        ASSERT_TRUE (other.grabPointer());
        dragFrom (box, { 30 });
        other.ungrabPointer();
        EXPECT_NE (other.dragSource(), windowHandle);
    }

    {
        SCOPED_TRACE ("five pixels are no drag, six are");
        screen.press (box, { 20, 15 });
        screen.dragTo (box, { 23, 19 });
        EXPECT_NE (other.dragSource(), windowHandle);
        screen.dragTo (box, { 25, 15 });
        EXPECT_NE (other.dragSource(), windowHandle);
        screen.dragTo (box, { 26, 15 });
        EXPECT_EQ (other.dragSource(), windowHandle) << "the refused drag did not block this one";
        screen.dragTo (box, { 60, 15 });
        screen.release (box, { 60, 15 });

        const auto offered = other.requestUriList ([] { pumpMessagesFor (5); });
        EXPECT_EQ (offered, "file://" + files[0].getFullPathName() + "\r\nfile://" + files[1].getFullPathName());
    }

    {
        SCOPED_TRACE ("a new list during the drag");
        box.setFiles ({});
        EXPECT_EQ (screen.snapshot().getPixelAt (10, 15).getAlpha(), 0) << "the placeholder at once";
        box.setFiles (files);
        dragFrom (box, { 30 });
        EXPECT_EQ (other.dragSource(), windowHandle);
    }

    {
        SCOPED_TRACE ("after the end the next press drags again");
        endTheDrag();
        ASSERT_NE (other.dragSource(), windowHandle);
        dragFrom (box, { 6 });
        EXPECT_EQ (other.dragSource(), windowHandle);
        endTheDrag();
    }

    {
        SCOPED_TRACE ("the end of a drag whose box is gone");
        // The box lives in storage of the test's own, so that a late write into it shows.
        alignas (StemDragBox) unsigned char storage[sizeof (StemDragBox)];
        auto* gone = new (storage) StemDragBox();
        window.addAndMakeVisible (gone);
        gone->setBounds (0, 40, boxWidth, boxHeight);
        gone->setFiles (files);
        dragFrom (*gone, { 30 });
        ASSERT_EQ (other.dragSource(), windowHandle);

        gone->~StemDragBox();
        std::memset (storage, 0x5a, sizeof (storage));
        endTheDrag();

        int touched = 0;
        for (const auto byte : storage)
            touched += byte == 0x5a ? 0 : 1;
        EXPECT_EQ (touched, 0);

        dragFrom (box, { 30 });
        EXPECT_EQ (other.dragSource(), windowHandle) << "that drag did end";
        endTheDrag();
    }
}
#endif
} // namespace
