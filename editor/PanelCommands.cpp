#include "editor/HarmoraPanel.h"

#include "processor/HarmoraProcessor.h"
#include "processor/Parameters.h"

namespace
{
const juce::String audioFileExtensions { "wav;aif;aiff;flac;mp3;ogg" };

bool isAudioFileName (const juce::String& path)
{
    return juce::File (path).hasFileExtension (audioFileExtensions);
}
}

void HarmoraPanel::chooseAudioFile()
{
    // Held by the panel until the next open command, so its callback never outlives it.
    chooser = std::make_unique<juce::FileChooser> ("Escolha a voz gravada", juce::File(),
                                                   "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg", true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fileChooser) { onAudioFileChosen (fileChooser); });
}

void HarmoraPanel::onAudioFileChosen (const juce::FileChooser& fileChooser)
{
    const auto file = fileChooser.getResult();
    if (file.existsAsFile())
        openAudioFile (file);
}

void HarmoraPanel::openAudioFile (const juce::File& file)
{
    juce::String error;
    if (! processor.loadAudioFile (file, error))
    {
        setStatus (error, true);
        return;
    }

    waveform.setFile (file);
    setStatus (stringFromUtf8 ("Selecione um trecho (ou use o áudio inteiro) e clique em OUVIR"), false);
}

bool HarmoraPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (isRecording())
        return false;

    return std::any_of (files.begin(), files.end(), isAudioFileName);
}

void HarmoraPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    waveform.fileDragOver = true;
    waveform.repaint();
}

void HarmoraPanel::fileDragExit (const juce::StringArray&)
{
    waveform.fileDragOver = false;
    waveform.repaint();
}

void HarmoraPanel::filesDropped (const juce::StringArray& files, int, int)
{
    waveform.fileDragOver = false;
    waveform.repaint();

    // The load itself refuses while a recording runs.
    const auto first = std::find_if (files.begin(), files.end(), isAudioFileName);
    if (first != files.end())
        openAudioFile (juce::File (*first));
}

void HarmoraPanel::toggleRecording()
{
    if (isRecording())
    {
        finishRecording();
        return;
    }

    juce::String error;
    if (! processor.startRecording (error))
    {
        setStatus (error, true);
        return;
    }

    silenceSeconds = 0.0f;
    waveform.clearLevels();
    setStatus (isStandalone() ? stringFromUtf8 ("Gravando pelo microfone... Clique em PARAR quando terminar.")
                              : stringFromUtf8 ("Gravando a faixa... Dê play no Reaper e clique em PARAR no fim."),
               false);
}

// Every end of a recording comes here: the user's stop, and the next tick after one that
// ended by itself.
void HarmoraPanel::finishRecording()
{
    const auto recording = processor.stopRecording();
    waveform.clearLevels();

    // A missing file is never reported as a short one.
    if (! recording.existsAsFile())
    {
        setStatus (stringFromUtf8 ("A gravação não foi salva."), true);
        return;
    }

    // Why the recording ended without the user, or kept only its start: that says more than
    // the outcome's own text. What reached the disk is loaded all the same.
    const auto problem = processor.recordingProblem();

    if (processor.recordedSeconds() < 0.3)
    {
        recording.deleteFile();
        setStatus (problem.isNotEmpty() ? problem : stringFromUtf8 ("Gravação curta demais. Tente de novo."), true);
        return;
    }

    openAudioFile (recording);

    // Otherwise a refused load leaves its own text, and the recording stays on disk
    // unloaded. The paths compare as the platform compares file names.
    if (problem.isNotEmpty())
        setStatus (problem, true);
    else if (hasTake() && processor.loadedFilePath == recording)
        setStatus (stringFromUtf8 ("Gravação salva em Documentos\\Harmora\\Gravações. Clique em OUVIR."), false);
}

void HarmoraPanel::togglePreview()
{
    if (processor.previewing.load())
    {
        processor.previewing = false;
        return;
    }

    if (! hasTake())
    {
        setStatus (stringFromUtf8 ("Carregue um áudio primeiro."), true);
        return;
    }

    processor.startPreview();
    setStatus (stringFromUtf8 ("Ouvindo a prévia (repete o trecho). Ajuste as vozes à vontade."), false);
}

void HarmoraPanel::generateStems()
{
    juce::File outputFolder;
    juce::String error;
    if (! processor.startRender (outputFolder, error))
    {
        setStatus (error, true);
        return;
    }

    generating = true;
    stemsFolder = outputFolder;
    generateButton.setEnabled (false);
    openButton.setEnabled (false);
    recordButton.setEnabled (false);
    stemBox.setFiles ({});
    openFolderButton.setVisible (false);
    setStatus ("Gerando harmora... 0%", false);
}

void HarmoraPanel::openStemsFolder()
{
    if (stemsFolder.isDirectory() && ! openFolder (stemsFolder))
        setStatus (stringFromUtf8 ("Não foi possível abrir a pasta. As stems estão em Documentos\\Harmora."), true);
}
