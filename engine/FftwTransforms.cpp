#include "engine/FftwTransforms.h"

#include <mutex>
#include <new>

namespace
{
// FFTW's planner is not thread-safe, and shifters are configured on several threads.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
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
    std::lock_guard<std::mutex> lock (plannerMutex());
    forwardPlan = fftwf_plan_dft_r2c_1d (size, timeData.get(), spectrumData.get(), planFlags);
    inversePlan = fftwf_plan_dft_c2r_1d (size, spectrumData.get(), timeData.get(), planFlags);
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void RealFft::forward() { fftwf_execute (forwardPlan); }
void RealFft::inverse() { fftwf_execute (inversePlan); }

CosineTransform::CosineTransform (int points)
    : inputData (allocate<float> (points)),
      outputData (allocate<float> (points))
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    plan = fftwf_plan_r2r_1d (points, inputData.get(), outputData.get(), FFTW_REDFT00, planFlags);
}

CosineTransform::~CosineTransform()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (plan);
}

void CosineTransform::run() { fftwf_execute (plan); }
