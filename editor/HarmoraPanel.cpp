/*
 * Builds the panel's children, places them and paints what no child draws: the background, title,
 * captions, note box and footer. The constructor ties boxes, knobs and voice cards to the
 * processor's parameters, points each button at a command method, and takes over whatever take or
 * finished stems the processor already holds. After that the timer keeps the display in step with
 * the processor. resized() leaves the note box's rectangle in noteBox, which paint() and the
 * timer's partial repaint both use.
 */
#include "editor/HarmoraPanel.h"

#include "editor/Palette.h"
#include "processor/HarmoraProcessor.h"
#include "processor/Parameters.h"
#include "processor/VoiceTable.h"

HarmoraPanel::HarmoraPanel (HarmoraProcessor& p)
    : processor (p),
      waveform (p),
      humanizeKnob (p.parameters, "humanize", "HUMANIZAR", false),
      widthKnob (p.parameters, "width", "LARGURA", false),
      mixKnob (p.parameters, "mix", "MIX", false),
      updateNotice (*p.updateChecker)
{
    // Items go in before the attachments exist: an attachment selects the parameter's current
    // value as it is constructed, and an empty box would have nothing to select.
    keyBox.addItemList (makeKeyNames(), 1);
    scaleBox.addItemList ({ "Maior", "Menor" }, 1);
    // The attachments map choice i to item id i + 1.
    keyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.parameters, "key", keyBox);
    scaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.parameters, "scale", scaleBox);
    addAndMakeVisible (keyBox);
    addAndMakeVisible (scaleBox);

    waveform.onLoadRequest = [this] { chooseAudioFile(); };
    addAndMakeVisible (waveform);

    openButton.setButtonText (stringFromUtf8 ("ABRIR ÁUDIO"));
    recordButton.setButtonText ("GRAVAR");
    previewButton.setButtonText ("OUVIR");
    openFolderButton.setButtonText ("ABRIR PASTA");
    generateButton.setButtonText ("GERAR HARMORA");

    styleDarkButton (openButton);
    styleDarkButton (recordButton);
    styleDarkButton (previewButton);
    styleDarkButton (openFolderButton);
    // This button is never toggled, so only its off colours are set.
    generateButton.setColour (juce::TextButton::buttonColourId, whiteColour);
    generateButton.setColour (juce::TextButton::textColourOffId, inkColour);

    openButton.onClick = [this] { chooseAudioFile(); };
    recordButton.onClick = [this] { toggleRecording(); };
    recordButton.setTooltip (isStandalone() ? stringFromUtf8 ("Grava pelo microfone (escolha a entrada em Options). Use fones.")
                                            : stringFromUtf8 ("Grava o que passa pela faixa: dê play no Reaper."));
    previewButton.onClick = [this] { togglePreview(); };
    generateButton.onClick = [this] { generateStems(); };
    openFolderButton.onClick = [this] { openStemsFolder(); };

    statusLabel.setFont (boldFont (13.0f));
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, inkColour);

    addAndMakeVisible (openButton);
    addAndMakeVisible (recordButton);
    addAndMakeVisible (previewButton);
    addAndMakeVisible (generateButton);
    addAndMakeVisible (openFolderButton);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (stemBox);

    // A reopened window shows the take and offers the stems of a render that finished with
    // files; a render still running is left to the processor and shows no progress here.
    if (hasTake())
        waveform.setFile (processor.loadedFilePath);

    // The finished flag is tested first, so the file list is not read while a render is still
    // going on.
    const bool restoresStems = processor.renderer.finished.load() && ! processor.renderer.writtenFiles.isEmpty();
    if (restoresStems)
    {
        // A new panel's stemsFolder is empty, and openStemsFolder() does nothing unless it names a
        // directory, so the folder is derived from the first stem.
        const auto files = processor.renderer.writtenFiles;
        stemBox.setFiles (files);
        stemsFolder = files.getFirst().getParentDirectory();
    }

    // Hidden until there are stems to show; generateStems() hides it again and followRender()
    // brings it back after a successful render.
    openFolderButton.setVisible (restoresStems);

    // The array owns the cards, and its order is their left-to-right order in resized().
    for (const auto& voice : VoiceTable)
        addAndMakeVisible (voiceCards.add (std::make_unique<VoiceCard> (processor.parameters, voice)));

    addAndMakeVisible (humanizeKnob);
    addAndMakeVisible (widthKnob);
    addAndMakeVisible (mixKnob);

    setStatus (hasTake() ? juce::String() : stringFromUtf8 ("Carregue ou grave um áudio para gerar o harmora"), false);

    // Its own constructor has set its visibility from what the checker already knows.
    updateNotice.onOpenFailed = [this] { setStatus (stringFromUtf8 ("Não foi possível abrir o navegador."), true); };
    addChildComponent (updateNotice);

    // About 30 ticks a second. followRecording() adds 1/30 s per silent tick, so a different
    // interval here would shift its three-second silence hint.
    startTimer (33);
}

// The colour is set on every call, so the red of an earlier error does not carry over to the next
// normal message.
void HarmoraPanel::setStatus (const juce::String& text, bool isError)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, isError ? errorColour : inkColour);
}

void HarmoraPanel::styleDarkButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, inkColour);
    button.setColour (juce::TextButton::buttonOnColourId, inkColour);
    button.setColour (juce::TextButton::textColourOffId, whiteColour);
    button.setColour (juce::TextButton::textColourOnId, whiteColour);
}

// Slices rows off the top, then the knob strip off the bottom, and gives the cards what is left,
// so the order of the cuts is the layout. At 840 x 570 the rows use 270 units and the strip with
// its gap 96, which leaves the cards 204 high.
void HarmoraPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int contentWidth = juce::jmax (0, w - 56);
    juce::Rectangle<int> area (28, 0, contentWidth, juce::jmax (0, h));

    area.removeFromTop (76);
    juce::Rectangle<int> titleRow (28, 28, contentWidth, 34);
    // Cut from the right, so the last box placed stands leftmost: at 840 wide the note box starts
    // at x 732, the scale box at 600 and the key box at 448.
    noteBox = titleRow.removeFromRight (80);
    titleRow.removeFromRight (12);
    scaleBox.setBounds (titleRow.removeFromRight (120));
    titleRow.removeFromRight (12);
    keyBox.setBounds (titleRow.removeFromRight (140));

    waveform.setBounds (area.removeFromTop (104));
    area.removeFromTop (8);

    auto buttonRow = area.removeFromTop (36);
    openButton.setBounds (buttonRow.removeFromLeft (124));
    buttonRow.removeFromLeft (8);
    recordButton.setBounds (buttonRow.removeFromLeft (92));
    buttonRow.removeFromLeft (8);
    previewButton.setBounds (buttonRow.removeFromLeft (92));
    generateButton.setBounds (buttonRow.removeFromRight (156));
    // The status line takes the middle that the buttons leave, so it must come after them: 784 -
    // 324 - 156 = 304, less 10 on each side.
    statusLabel.setBounds (buttonRow.reduced (10, 0));
    area.removeFromTop (6);

    auto stemRow = area.removeFromTop (30);
    openFolderButton.setBounds (stemRow.removeFromRight (130));
    stemRow.removeFromRight (8);
    stemBox.setBounds (stemRow);
    area.removeFromTop (10);

    const auto knobStrip = area.removeFromBottom (86);
    area.removeFromBottom (10);

    // A centred row of three 90-wide knobs with gaps of 30.
    Knob* knobs[] = { &humanizeKnob, &widthKnob, &mixKnob };
    // 330 is three knobs plus two gaps, and 120 is one knob plus one gap. With a content width of
    // 784 the knobs start at x 255, 375 and 495, each 66 high.
    for (int i = 0; i < 3; ++i)
        knobs[i]->setBounds (knobStrip.getX() + (knobStrip.getWidth() - 330) / 2 + 120 * i, knobStrip.getY() + 6,
                             90, juce::jmax (0, juce::jmax (0, knobStrip.getHeight() - 6) - 14));

    updateNotice.setBounds (28, h - 28, 230, 22);

    // The width is divided by the number of cards, so the panel may be sized only once the
    // constructor has added at least one. Integer division leaves spare pixels at the right: four
    // cards in 784 would get 185 each, with 2 left over.
    const int cards = voiceCards.size();
    const int cardWidth = (contentWidth - 14 * (cards - 1)) / cards;
    for (auto* card : voiceCards)
    {
        card->setBounds (area.removeFromLeft (cardWidth));
        area.removeFromLeft (14);
    }
}

// Runs beneath the children and reads the bounds that resized() stored, so captions follow their
// boxes when the layout changes.
void HarmoraPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto drawText = [&g] (const juce::String& text, int x, int y, int width, int height, juce::Justification justification)
    {
        g.drawText (text, juce::Rectangle<int> (x, y, width, height).toFloat(), justification, true);
    };

    g.fillAll (amberColour);

    g.setColour (inkColour);
    g.setFont (boldFont (30.0f));
    drawText ("HARMORA", 28, 12, 300, 36, juce::Justification::centredLeft);

    // The cast selects the 0-255 overload of withAlpha; a plain int would be ambiguous between
    // that and the float one. 0x99 is 153 of 255, or 60% opaque.
    g.setColour (inkColour.withAlpha ((juce::uint8) 0x99));
    g.setFont (plainFont (13.0f));
    drawText (stringFromUtf8 ("harmonizador vocal  ·  versão ") + JucePlugin_VersionString, 30, 45, 300, 18,
              juce::Justification::centredLeft);

    g.setColour (inkColour);
    g.setFont (boldFont (11.0f));
    const std::pair<const char*, juce::Rectangle<int>> captions[] = {
        { "TOM", keyBox.getBounds() }, { "ESCALA", scaleBox.getBounds() }, { "NOTA", noteBox }
    };
    // Each caption is 14 high and starts 16 above its box, leaving a gap of 2: a box at y 28 has
    // its caption from 12 to 26.
    for (const auto& [caption, box] : captions)
        drawText (caption, box.getX() + 4, box.getY() - 16, 100, 14, juce::Justification::centredLeft);

    // Still filled with the ink colour set for the captions; the note's name then goes on top in
    // amber.
    g.fillRoundedRectangle (noteBox.toFloat(), 8.0f);
    g.setColour (amberColour);
    g.setFont (boldFont (18.0f));
    drawText (noteText, noteBox.getX(), noteBox.getY(), noteBox.getWidth(), noteBox.getHeight(), juce::Justification::centred);

    g.setColour (inkColour.withAlpha ((juce::uint8) 0x26));
    // The line lies on the top edge of the 86-high knob strip cut in resized(), so the two numbers
    // must change together.
    g.fillRect (juce::Rectangle<int> (28, h - 86, w - 56, 1));

    g.setColour (inkColour.withAlpha ((juce::uint8) 0xbf));
    g.setFont (boldFont (12.0f));
    drawText ("Desenvolvido por Orvanta", w - 248, h - 26, 220, 18, juce::Justification::centredRight);
}

// Decides only the wording of tooltips and messages: microphone or host track.
bool HarmoraPanel::isStandalone() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

// Stays true after a recording has ended by itself, until stopRecording() has dealt with it. If it
// turned false at once, updateRecordingState() would clear wasRecording and the tick would skip
// followRecording(), so finishRecording() would not be called.
bool HarmoraPanel::isRecording() const
{
    return processor.hasUnfinishedRecording();
}

// Judged by the samples in memory, not by the stored path.
bool HarmoraPanel::hasTake() const
{
    return processor.loadedAudio.getNumSamples() > 0;
}
