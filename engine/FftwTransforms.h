#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

// Single-precision FFTW transforms with their own aligned buffers. Plans are made in
// the constructor (never on the audio thread); running them allocates nothing.
namespace fftw_detail
{
struct Free
{
    void operator() (void* p) const { fftwf_free (p); }
};
}

template <typename T>
using FftwBuffer = std::unique_ptr<T[], fftw_detail::Free>;

// Real forward and inverse DFT of one size, both unnormalised.
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const { return length; }
    int bins() const { return length / 2 + 1; }

    float* time() { return timeData.get(); }
    fftwf_complex* spectrum() { return spectrumData.get(); }

    void forward();  // time() -> spectrum()
    void inverse();  // spectrum() -> time(); spectrum() is overwritten

private:
    int length;
    FftwBuffer<float> timeData;
    FftwBuffer<fftwf_complex> spectrumData;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

// Unnormalised type-I DCT of `points` values. It maps the half spectrum of an even
// sequence of length 2 (points - 1) to its (real) transform, as the cepstrum needs.
// It runs as the real FFT of that even sequence: FFTW's own type-I DCT allocates
// scratch memory on every execution.
class CosineTransform
{
public:
    explicit CosineTransform (int points);

    float* input() { return inputData.data(); }
    const float* output() const { return outputData.data(); }

    void run();

private:
    RealFft fft;
    std::vector<float> inputData;
    std::vector<float> outputData;
};
