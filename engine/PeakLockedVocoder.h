#pragma once

#include "engine/FftwTransforms.h"
#include "engine/FrequencyMap.h"
#include "engine/SpectralEnvelope.h"

#include <vector>

// How one frame is shifted: the frequency map in bins and the formant handling.
struct ShiftSettings
{
    FrequencyMap map;
    float formantFactor = 1.0f;
    bool compensatePitch = false;

    bool needsEnvelope() const
    {
        return compensatePitch ? ! (map.isIdentity() && formantFactor == 1.0f) : formantFactor != 1.0f;
    }
};

// Frequency-domain pitch shift of one channel, one analysis frame at a time.
// Each spectral peak is moved, with the bins around it, to its mapped frequency
// (fractional bins, magnitudes interpolated). A peak is followed to the nearest peak of
// the previous frame, so a partial that glides keeps its own phase history: its phase
// advances by the mapped frequency over the hop and the bins around it keep their phase
// relation to the peak (identity phase locking), so partials stay coherent. A partial
// that has just begun keeps the input's phase, and with it its place in time. At ratio 1 this reproduces the
// input exactly. Frames are zero-phase: the window centre is time zero.
class PeakLockedVocoder
{
public:
    PeakLockedVocoder (int fftSize, int hop);

    void reset();

    // frame: fftSize windowed input samples in time order. result: fftSize samples of
    // the shifted frame, before the synthesis window, scaled by fftSize.
    void process (const float* frame, float* result, const ShiftSettings& settings);

private:
    struct Peak
    {
        int bin;
        double inputPhase;  // at the frame's centre
        double inputBin;    // the partial's frequency at the frame's centre, in bins
        double averageBin;  // its mean frequency over the hop before, in bins
        double outputBin;   // where the map puts it
        double outputPhase;
        int earlier;        // the same partial among the previous frame's peaks, or -1
        float rotationRe;   // turns the input phase at the peak into the output phase
        float rotationIm;
    };

    void analyse();
    void findPeaks();
    void followPeaks();
    void takeLogs();
    void measureLevels();
    void placePeaks (const FrequencyMap& map);
    void synthesise (const ShiftSettings& settings, bool withEnvelope);

    int size;
    int bins;
    int hop;
    RealFft fft;
    SpectralEnvelope envelope;
    std::vector<float> magnitude, logMagnitude;
    std::vector<float> outputRe, outputIm;
    std::vector<Peak> peaks, earlierPeaks;  // this frame's and the previous frame's
    std::vector<float> earlierMagnitudes;
    std::vector<int> peakBins;
    std::vector<float> peakLevels;
    int earlierCount = 0;
    int peakCount = 0;
    float logFloor = 0.0f;  // logMagnitude's floor this frame; infinite when not taken
};
