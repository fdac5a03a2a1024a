#include "engine/FftwTransforms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// x[0] + (-1)^k x[n-1] + 2 sum x[j] cos (pi j k / (n-1)): the transform by its definition.
std::vector<double> typeOneDct (const std::vector<float>& x)
{
    const auto n = x.size();
    std::vector<double> y (n);
    for (size_t k = 0; k < n; ++k)
    {
        double sum = x[0] + (k % 2 == 0 ? 1.0 : -1.0) * x[n - 1];
        for (size_t j = 1; j + 1 < n; ++j)
            sum += 2.0 * x[j] * std::cos (pi * double (j * k) / double (n - 1));
        y[k] = sum;
    }
    return y;
}

// The largest error of a forward real FFT of a test signal against the DFT's definition.
double forwardError (RealFft& fft)
{
    const int n = fft.size();
    for (int i = 0; i < n; ++i)
        fft.time()[i] = static_cast<float> (std::sin (0.37 * i) + 0.25 * std::cos (1.3 * i));
    fft.forward();

    double worst = 0.0;
    for (int k = 0; k < fft.bins(); k += fft.bins() / 4 + 1)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (std::sin (0.37 * i) + 0.25 * std::cos (1.3 * i)) * std::polar (1.0, -2.0 * pi * k * i / n);
        worst = std::max (worst, std::abs (sum - std::complex<double> (fft.spectrum()[k][0], fft.spectrum()[k][1])));
    }
    return worst;
}
}

TEST (CosineTransform, MatchesTheTypeOneDctByDefinition)
{
    for (const int points : { 2, 3, 9, 17, 2881 })
    {
        SCOPED_TRACE (points);
        CosineTransform transform (points);
        std::vector<float> x (static_cast<size_t> (points));
        for (int j = 0; j < points; ++j)
            x[static_cast<size_t> (j)] = static_cast<float> (std::sin (0.7 * j) + 0.1 * j - 2.0);
        std::copy (x.begin(), x.end(), transform.input());

        transform.run();

        const auto expected = typeOneDct (x);
        for (int k = 0; k < points; ++k)
            EXPECT_NEAR (transform.output()[k], expected[static_cast<size_t> (k)], 1.0e-4 * points) << "k " << k;
    }
}

// Another plug-in in the same host plans with FFTW without knowing our code: FFTW's
// planner itself has to serialise the planning, or its shared tables are corrupted.
TEST (RealFft, PlansCorrectlyWhileOtherCodePlansOnOtherThreads)
{
    RealFft first (64);
    std::atomic<bool> stop { false };
    std::vector<std::thread> others;
    for (int t = 0; t < 4; ++t)
        others.emplace_back ([&stop, t]
        {
            std::vector<float> in (4096);
            std::vector<fftwf_complex> out (4096);
            for (int round = 0; ! stop; ++round)
            {
                const int n = 96 + 16 * ((round * 5 + t * 3) % 150);
                auto* plan = fftwf_plan_dft_r2c_1d (n, in.data(), out.data(), FFTW_ESTIMATE);
                fftwf_destroy_plan (plan);
            }
        });

    double worst = 0.0;
    for (int round = 0; round < 200; ++round)
    {
        RealFft fft (128 + 8 * (round % 200));
        worst = std::max (worst, forwardError (fft));
    }
    stop = true;
    for (auto& thread : others)
        thread.join();

    EXPECT_LT (worst, 1.0e-2);
    EXPECT_LT (forwardError (first), 1.0e-3);
}
