#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/DesktopOpener.h"
#include "editor/Knob.h"
#include "editor/StemDragBox.h"
#include "editor/VoiceCard.h"
#include "editor/WaveformView.h"
#include "update/AvisoVersao.h"

#include <functional>
#include <memory>

class HarmoraProcessor;

// The whole user interface, laid out once in 840 x 570 units. Its commands call the
// processor; its 33 ms timer mirrors what the processor does by itself.
class HarmoraPanel : public juce::Component,
                     public juce::FileDragAndDropTarget,
                     public juce::Timer
{
public:
    explicit HarmoraPanel (HarmoraProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The only writer of the status line.
    void setStatus (const juce::String& text, bool isError);
    static void styleDarkButton (juce::TextButton& button);

    // Commands.
    void chooseAudioFile();
    void onAudioFileChosen (const juce::FileChooser& fileChooser);
    void openAudioFile (const juce::File& file);
    void toggleRecording();
    void finishRecording();
    void togglePreview();
    void generateStems();
    void openStemsFolder();

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    // The name of the tracked note as the note box shows it.
    const juce::String& getNoteText() const { return noteText; }

    // Hands a folder to the desktop's file manager, false when it cannot be started; tests
    // put a recorder in its place.
    std::function<bool (const juce::File&)> openFolder = [] (const juce::File& folder)
    {
        return openOnDesktop (folder.getFullPathName());
    };

private:
    bool isStandalone() const;
    // A recording runs, or it ended by itself and the next tick finishes it.
    bool isRecording() const;
    bool hasTake() const;
    void updateNoteDisplay();
    void updatePreviewButton();
    void updateRecordingState();
    void followRecording();
    void followRender();

    HarmoraProcessor& processor;
    juce::ComboBox keyBox, scaleBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> keyAttachment, scaleAttachment;
    WaveformView waveform;
    juce::TextButton openButton, recordButton, previewButton, generateButton, openFolderButton;
    float silenceSeconds = 0.0f;
    bool wasRecording = false;
    juce::TooltipWindow tooltipWindow { this, 600 };
    juce::Label statusLabel;
    StemDragBox stemBox;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File stemsFolder;
    bool generating = false;
    juce::OwnedArray<VoiceCard> voiceCards;
    Knob humanizeKnob, widthKnob, mixKnob;
    juce::String noteText { "--" };
    juce::Rectangle<int> noteBox;
    AvisoVersao updateNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmoraPanel)
};
