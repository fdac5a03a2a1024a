#include "editor/HarmoraPanel.h"

#include "editor/Palette.h"
#include "processor/HarmoraProcessor.h"
#include "processor/Parameters.h"

// Everything the processor does by itself reaches the panel here, 30 times a second;
// each step compares before it sets, so an idle tick costs next to nothing.
void HarmoraPanel::timerCallback()
{
    updateNoteDisplay();
    updatePreviewButton();
    updateRecordingState();

    if (wasRecording)
        followRecording();

    if (generating)
        followRender();
}

void HarmoraPanel::updateNoteDisplay()
{
    const int note = processor.detectedNote.load();
    const auto text = note < 0 ? juce::String ("--") : juce::MidiMessage::getMidiNoteName (note, true, true, 4);

    if (text != noteText)
    {
        noteText = text;
        repaint (noteBox);
    }
}

void HarmoraPanel::updatePreviewButton()
{
    const bool playing = processor.previewing.load();
    const juce::String wanted (playing ? "PARAR" : "OUVIR");

    if (previewButton.getButtonText() != wanted)
    {
        previewButton.setButtonText (wanted);
        previewButton.setColour (juce::TextButton::buttonColourId, playing ? previewingColour : inkColour);
        waveform.repaint();
    }

    // Moves the playhead.
    if (playing)
        waveform.repaint();
}

void HarmoraPanel::updateRecordingState()
{
    const bool recording = isRecording();
    if (recording == wasRecording)
        return;

    wasRecording = recording;
    recordButton.setButtonText (recording ? "PARAR" : "GRAVAR");
    recordButton.setColour (juce::TextButton::buttonColourId, recording ? recordingColour : inkColour);

    // The record button stays enabled: it is the way to end the recording.
    openButton.setEnabled (! recording && ! generating);
    previewButton.setEnabled (! recording);
    generateButton.setEnabled (! recording && ! generating);
    waveform.repaint();
}

void HarmoraPanel::followRecording()
{
    // The time limit, a device rate change or a disk that refused the take ended it.
    if (processor.activeWriter.load() == nullptr)
    {
        finishRecording();
        return;
    }

    const float peak = processor.inputPeak.exchange (0.0f);
    waveform.pushLevel (peak);

    if (peak < 0.001f)
        silenceSeconds += 1.0f / 30.0f;
    else
        silenceSeconds = 0.0f;

    // Only the 91st consecutive silent tick falls inside this window, so the hint is
    // written once per silent stretch.
    if (silenceSeconds > 3.0f && silenceSeconds < 3.05f)
        setStatus (isStandalone() ? stringFromUtf8 ("Não está chegando som. Confira o microfone em Options (Input).")
                                  : stringFromUtf8 ("Não está chegando som. Dê play no Reaper."),
                   true);
}

void HarmoraPanel::followRender()
{
    auto& renderer = processor.renderer;
    if (! renderer.finished.load())
    {
        setStatus ("Gerando harmora... " + juce::String (juce::roundToInt (renderer.progress.load() * 100.0f)) + "%", false);
        return;
    }

    generating = false;
    generateButton.setEnabled (true);
    openButton.setEnabled (true);
    recordButton.setEnabled (true);

    if (renderer.errorMessage.isNotEmpty())
    {
        setStatus (renderer.errorMessage, true);
        return;
    }

    stemBox.setFiles (renderer.writtenFiles);
    openFolderButton.setVisible (true);
    setStatus ("Pronto! Stems salvas em Documentos\\Harmora", false);
}
