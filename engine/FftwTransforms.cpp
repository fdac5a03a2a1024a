#include "engine/FftwTransforms.h"

#include <algorithm>
#include <new>

namespace
{
// FFTW's planner is process-wide and shared with any other code in the host that uses
// FFTW, so it has to lock itself; a lock of our own would protect only our own plans.
void makePlannerThreadSafe()
{
    static const bool done = [] { fftwf_make_planner_thread_safe(); return true; }();
    (void) done;
}

template <typename T>
FftwBuffer<T> allocate (int count)
{
    auto* p = static_cast<T*> (fftwf_malloc (sizeof (T) * static_cast<size_t> (count)));
    if (p == nullptr)
        throw std::bad_alloc();
    return FftwBuffer<T> (p);
}

// Estimated plans are made at once; measuring them took seconds for these sizes on the
// first configure and bought only about 5 % of the shifter's time.
constexpr unsigned planFlags = FFTW_ESTIMATE;
}

RealFft::RealFft (int size)
    : length (size),
      timeData (allocate<float> (size)),
      spectrumData (allocate<fftwf_complex> (size / 2 + 1))
{
    makePlannerThreadSafe();
    forwardPlan = fftwf_plan_dft_r2c_1d (size, timeData.get(), spectrumData.get(), planFlags);
    inversePlan = fftwf_plan_dft_c2r_1d (size, spectrumData.get(), timeData.get(), planFlags);
}

RealFft::~RealFft()
{
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void RealFft::forward() { fftwf_execute (forwardPlan); }
void RealFft::inverse() { fftwf_execute (inversePlan); }

CosineTransform::CosineTransform (int points)
    : fft (2 * (points - 1)),
      inputData (static_cast<size_t> (points)),
      outputData (static_cast<size_t> (points))
{
}

void CosineTransform::run()
{
    // The even sequence x[0..n-1], x[n-2..1]; its spectrum is real and is the transform.
    const int n = static_cast<int> (inputData.size());
    float* time = fft.time();
    std::copy (inputData.begin(), inputData.end(), time);
    std::reverse_copy (inputData.begin() + 1, inputData.end() - 1, time + n);
    fft.forward();

    const fftwf_complex* spectrum = fft.spectrum();
    for (int k = 0; k < n; ++k)
        outputData[static_cast<size_t> (k)] = spectrum[k][0];
}
