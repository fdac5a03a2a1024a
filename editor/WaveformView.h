#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <vector>

class HarmoraProcessor;

// The strip that shows the recording meter, the loaded take with its selected section
// and playhead, or an invitation to load one. The face is chosen afresh at every paint
// from the processor's state; the view writes only the processor's selection.
class WaveformView : public juce::Component,
                     public juce::ChangeListener
{
public:
    explicit WaveformView (HarmoraProcessor& processor);
    ~WaveformView() override;

    // Called by a press when no take is loaded.
    std::function<void()> onLoadRequest;

    // Shows the file's waveform, read on the thumbnail cache's thread; a path that is not
    // an existing file empties it.
    void setFile (const juce::File& file);

    // Appends one recording level (clamped to 0..1) to the meter's history.
    void pushLevel (float level);
    void clearLevels();

    // "m:ss.t", to the nearest tenth.
    static juce::String formatTime (double seconds);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    HarmoraProcessor& processor;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 4 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };
    float dragAnchor = 0.0f;

public:
    // Files are being dragged over the panel; the panel's drop handlers set it.
    bool fileDragOver = false;

private:
    std::vector<float> levels;

    float xToFraction (float x) const;
    void paintRecording (juce::Graphics& g);
    void paintLoaded (juce::Graphics& g);
    void paintEmpty (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
