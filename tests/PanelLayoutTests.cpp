/*
 * Checks where the panel puts its controls at its design size, what it repaints when the note
 * changes, and what it shows before anything is loaded. The tests build their panel over a
 * prepared processor and read bounds, texts and recorded repaint areas from it. The timer callback
 * is called by hand where a change of note has to be shown.
 */
#include <gtest/gtest.h>

#include "editor/Knob.h"
#include "editor/Palette.h"
#include "editor/VoiceCard.h"
#include "tests/support/PanelDriving.h"

namespace
{
using Rect = juce::Rectangle<int>;

class PanelLayoutTest : public testing::Test
{
protected:
    TemporaryHome home;
    std::unique_ptr<HarmoraProcessor> processor = makePreparedProcessor (juce::AudioProcessor::wrapperType_VST3);
};

// Collects the direct children of one type, in child order; controls nested deeper are not
// counted. The arrays are compared whole, so an extra, missing or reordered control fails as well
// as a misplaced one.
template <typename Control>
juce::Array<Rect> boundsOf (juce::Component& panel)
{
    juce::Array<Rect> bounds;
    for (auto* child : panel.getChildren())
        if (dynamic_cast<Control*> (child) != nullptr)
            bounds.add (child->getBounds());
    return bounds;
}
}

TEST_F (PanelLayoutTest, LaysEveryControlOutAtTheDesignSize)
{
    HarmoraPanel panel (*processor);
    panel.setSize (840, 570);
    const PanelControls controls (panel);

    // The coordinates share margins of 28: the waveform ends at 28 + 784 = 812, which is 840 - 28,
    // as do the buttons on the right.
    const juce::Array<Rect> boxes { Rect (448, 28, 140, 34), Rect (600, 28, 120, 34) };
    EXPECT_EQ (boundsOf<juce::ComboBox> (panel), boxes);
    EXPECT_EQ (controls.waveform->getBounds(), Rect (28, 76, 784, 104));

    const std::pair<const char*, Rect> buttons[] = {
        { u8"ABRIR ÁUDIO", { 28, 188, 124, 36 } },
        { "GRAVAR", { 160, 188, 92, 36 } },
        { "OUVIR", { 260, 188, 92, 36 } },
        { "GERAR HARMORA", { 656, 188, 156, 36 } },
        { "ABRIR PASTA", { 682, 230, 130, 30 } },
    };
    for (const auto& [text, bounds] : buttons)
        EXPECT_EQ (controls.button (juce::String::fromUTF8 (text)).getBounds(), bounds) << text;

    EXPECT_EQ (controls.status->getBounds(), Rect (362, 188, 284, 36));
    EXPECT_EQ (controls.stemBox->getBounds(), Rect (28, 230, 646, 30));

    juce::Array<Rect> cards;
    // The step is 159: a card width of 145 and a gap of 14.
    for (int x : { 28, 187, 346, 505, 664 })
        cards.add ({ x, 270, 145, 204 });
    EXPECT_EQ (boundsOf<VoiceCard> (panel), cards);

    // The middle knob is centred at 375 + 45 = 420, half the panel's width.
    const juce::Array<Rect> knobs { Rect (255, 490, 90, 66), Rect (375, 490, 90, 66), Rect (495, 490, 90, 66) };
    EXPECT_EQ (boundsOf<Knob> (panel), knobs);
}

TEST_F (PanelLayoutTest, TheNoteBoxIsTheAreaThatANewNoteRepaints)
{
    HarmoraPanel panel (*processor);
    panel.setSize (840, 570);
    // JUCE ignores repaint() on an invisible component, so without this the recorder would stay
    // empty.
    panel.setVisible (true);
    auto* recorder = new RepaintRecorder;
    panel.setCachedComponentImage (recorder);

    // The octave is the note divided by 12, less one: 60 gives C4 and 0 gives C-1. A negative note
    // means none. Neighbouring rows must differ, since an unchanged note repaints nothing.
    const struct { int note; const char* text; } notes[] = {
        { 60, "C4" }, { 69, "A4" }, { 0, "C-1" }, { 61, "C#4" }, { -1, "--" },
    };
    const juce::Array<Rect> noteBoxOnly { Rect (732, 28, 80, 34) };
    for (const auto& n : notes)
    {
        recorder->areas.clear();
        processor->detectedNote = n.note;
        panel.timerCallback();
        EXPECT_EQ (panel.getNoteText(), n.text);
        EXPECT_EQ (recorder->areas, noteBoxOnly) << n.text;
    }

    // A note that stays the same costs no repaint.
    processor->detectedNote = 61;
    panel.timerCallback();
    // The tick before took over the change from no note to 61; its repaint is dropped so that only
    // the ten idle ticks count.
    recorder->areas.clear();
    for (int i = 0; i < 10; ++i)
        panel.timerCallback();
    EXPECT_EQ (panel.getNoteText(), "C#4");
    EXPECT_TRUE (recorder->areas.isEmpty());
}

TEST_F (PanelLayoutTest, AFreshPanelInvitesALoadAndOffersNoStems)
{
    HarmoraPanel panel (*processor);
    panel.setSize (840, 570);
    const PanelControls controls (panel);

    EXPECT_EQ (controls.statusText(), juce::String::fromUTF8 (u8"Carregue ou grave um áudio para gerar o harmora"));
    EXPECT_EQ (controls.statusColour(), inkColour);
    EXPECT_FALSE (controls.button ("ABRIR PASTA").isVisible());
    EXPECT_FALSE (stemBoxShowsFiles (*controls.stemBox));
    EXPECT_EQ (panel.getNoteText(), "--");
}

TEST_F (PanelLayoutTest, TheRecordButtonsTipSpeaksOfTheMicrophoneOnlyInTheStandaloneProgram)
{
    const struct { juce::AudioProcessor::WrapperType type; const char* tip; } cases[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "Grava pelo microfone (escolha a entrada em Options). Use fones." },
        { juce::AudioProcessor::wrapperType_VST3, u8"Grava o que passa pela faixa: dê play no Reaper." },
    };

    for (const auto& c : cases)
    {
        // Uses a processor of its own because the fixture's has a fixed wrapper type. It is
        // declared before the panel and so outlives it.
        auto wrapped = makePreparedProcessor (c.type);
        HarmoraPanel panel (*wrapped);
        EXPECT_EQ (PanelControls (panel).button ("GRAVAR").getTooltip(), juce::String::fromUTF8 (c.tip));
    }
}
