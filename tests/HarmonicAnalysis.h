#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Measures of how harmonic a shifted voice is. The signal is followed along the phase of
// its own fundamental (order analysis), so a vibrato does not smear its harmonics and
// whatever lies between them is measured apart from them.
namespace harmonic
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

using Signal = std::vector<float>;
using Cycles = std::vector<double>;

inline double decibels (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-30)); }

// The fundamental's phase in the signal itself: the nominal phase corrected by the angle
// of the signal demodulated at it and low-passed over four nominal periods (which nulls
// lines at half-integer multiples of the fundamental, the faults this is meant to see).
inline Cycles followFundamental (const Signal& y, const Cycles& nominal, double rate, double fundamentalHz)
{
    const auto length = y.size();
    std::vector<std::complex<double>> product (length);
    for (size_t n = 0; n < length; ++n)
        product[n] = double (y[n]) * std::polar (1.0, -twoPi * nominal[n]);

    const int half = std::max (2, static_cast<int> (2.0 * rate / fundamentalHz));
    std::vector<double> taps (static_cast<size_t> (2 * half + 1));
    for (int i = -half; i <= half; ++i)
        taps[static_cast<size_t> (i + half)] = 0.5 + 0.5 * std::cos (pi * i / (half + 1));

    // The low-passed angle changes slowly: computed every few samples, interpolated between.
    const auto stride = static_cast<size_t> (std::max (1, half / 8));
    std::vector<double> angles;
    double previous = 0.0, unwrapped = 0.0;
    for (size_t n = 0; n < length + stride; n += stride)
    {
        const long centre = long (std::min (n, length - 1));
        std::complex<double> sum {};
        const long lo = std::max (0L, centre - half), hi = std::min (long (length) - 1, centre + half);
        for (long m = lo; m <= hi; ++m)
            sum += taps[static_cast<size_t> (m - centre + half)] * product[static_cast<size_t> (m)];
        const double angle = std::arg (sum);
        double step = angle - previous;
        step -= twoPi * std::floor (step / twoPi + 0.5);
        unwrapped += step;
        previous = angle;
        angles.push_back (unwrapped);
    }

    Cycles followed (length);
    for (size_t n = 0; n < length; ++n)
    {
        const size_t i = n / stride;
        const double t = double (n - i * stride) / double (stride);
        followed[n] = nominal[n] + (angles[i] + t * (angles[i + 1] - angles[i])) / twoPi;
    }
    return followed;
}

// The phase, in cycles, of a fundamental shifted by ratio and delayed by latency samples.
inline Cycles shiftedCycles (const Cycles& input, double ratio, size_t latency)
{
    Cycles out (input.size(), 0.0);
    for (size_t n = latency; n < input.size(); ++n)
        out[n] = ratio * input[n - latency];
    return out;
}

// Windowed-sinc value of y at a fractional sample position.
inline double sampleAt (const Signal& y, double position)
{
    constexpr int taps = 16;
    const auto centre = static_cast<long> (std::floor (position));
    double sum = 0.0;
    for (long k = centre - taps + 1; k <= centre + taps; ++k)
    {
        if (k < 0 || k >= long (y.size()))
            continue;
        const double x = position - double (k);
        const double sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double window = 0.42 + 0.5 * std::cos (pi * x / taps) + 0.08 * std::cos (twoPi * x / taps);
        sum += double (y[static_cast<size_t> (k)]) * sinc * window;
    }
    return sum;
}

// Power spectrum over orders (multiples of the followed fundamental) of y[begin, end):
// Hann-windowed segments of `periods` fundamental periods, half overlapping, averaged.
// Bin b is order b / periods.
struct OrderSpectrum
{
    int binsPerOrder = 0;
    std::vector<double> power;

    double at (double order) const { return power[static_cast<size_t> (std::lround (order * binsPerOrder))]; }
};

inline OrderSpectrum orderSpectrum (const Signal& y, const Cycles& cycles, double rate, size_t begin, size_t end,
                                    double fundamentalHz, int periods = 32)
{
    int perPeriod = 16;
    while (perPeriod * fundamentalHz < rate)
        perPeriod *= 2;
    const int size = perPeriod * periods;

    // The positions where the fundamental's phase passes each step of 1/perPeriod cycle.
    std::vector<double> positions;
    size_t n = begin;
    for (double target = std::ceil (cycles[begin] * perPeriod) / perPeriod;; target += 1.0 / perPeriod)
    {
        while (n + 1 < end && cycles[n + 1] < target)
            ++n;
        if (n + 1 >= end)
            break;
        const double span = cycles[n + 1] - cycles[n];
        positions.push_back (double (n) + (span > 0.0 ? (target - cycles[n]) / span : 0.0));
    }

    OrderSpectrum result { periods, std::vector<double> (static_cast<size_t> (size / 2 + 1), 0.0) };
    std::vector<float> frame (static_cast<size_t> (size));
    std::vector<fftwf_complex> spectrum (static_cast<size_t> (size / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d (size, frame.data(), spectrum.data(), FFTW_ESTIMATE);
    int segments = 0;
    for (size_t at = 0; at + static_cast<size_t> (size) <= positions.size(); at += static_cast<size_t> (size / 2))
    {
        for (int i = 0; i < size; ++i)
            frame[static_cast<size_t> (i)] = static_cast<float> (sampleAt (y, positions[at + static_cast<size_t> (i)])
                                                                 * (0.5 - 0.5 * std::cos (twoPi * i / size)));
        fftwf_execute (plan);
        for (size_t k = 0; k < result.power.size(); ++k)
            result.power[k] += double (spectrum[k][0]) * spectrum[k][0] + double (spectrum[k][1]) * spectrum[k][1];
        ++segments;
    }
    fftwf_destroy_plan (plan);
    for (auto& p : result.power)
        p /= std::max (segments, 1);
    return result;
}

// How much of a signal lies off its harmonics, up to the harmonic `highest`:
// offEnergy, the power more than a quarter order from every harmonic relative to all the
// power from order 0.25 up; strongestLine, the loudest bin between two harmonics
// relative to the louder of those two harmonics (both in dB), among the harmonics
// within `depth` dB of the loudest one (far below it, nothing between them is heard).
struct Purity
{
    double offEnergy;
    double strongestLine;
};

inline Purity purity (const OrderSpectrum& s, int highest, double depth = 50.0)
{
    const int q = s.binsPerOrder / 4;
    const auto last = std::min (s.power.size() - 1, static_cast<size_t> (highest * s.binsPerOrder + q));
    double total = 0.0, off = 0.0;
    for (size_t b = static_cast<size_t> (q); b <= last; ++b)
    {
        total += s.power[b];
        const auto offset = static_cast<int> (b % static_cast<size_t> (s.binsPerOrder));
        if (offset > q && offset < s.binsPerOrder - q)
            off += s.power[b];
    }

    const auto lineAt = [&] (int h) {
        double best = 0.0;
        for (int b = h * s.binsPerOrder - q; b <= h * s.binsPerOrder + q; ++b)
            if (b >= 0 && static_cast<size_t> (b) < s.power.size())
                best = std::max (best, s.power[static_cast<size_t> (b)]);
        return best;
    };

    double loudest = 0.0;
    for (int h = 1; h <= highest; ++h)
        loudest = std::max (loudest, lineAt (h));

    double strongest = -1.0e9;
    for (int h = 0; h < highest; ++h)
    {
        double between = 0.0;
        for (int b = h * s.binsPerOrder + q + 1; b < (h + 1) * s.binsPerOrder - q; ++b)
            between = std::max (between, s.power[static_cast<size_t> (b)]);
        const double neighbour = std::max (h > 0 ? lineAt (h) : 0.0, lineAt (h + 1));
        if (decibels (neighbour) < decibels (loudest) - depth)
            continue;
        strongest = std::max (strongest, decibels (between) - decibels (neighbour));
    }
    return { decibels (off) - decibels (total), strongest };
}

// Amplitude of partial h of the followed fundamental in a Hann window of `length`
// samples centred at `centre`, scaled so that a steady sinusoid of amplitude a gives a.
inline double partialAmplitude (const Signal& y, const Cycles& cycles, size_t centre, size_t length, int h)
{
    std::complex<double> sum {};
    double weights = 0.0;
    const size_t first = centre - length / 2;
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (double (i) + 0.5) / double (length));
        sum += w * double (y[first + i]) * std::polar (1.0, -twoPi * h * cycles[first + i]);
        weights += w;
    }
    return 2.0 * std::abs (sum) / weights;
}

// Mean absolute change, per `step` samples, of the levels in dB of partials 1 to 6, each
// followed along the (already followed) fundamental in Hann windows of `window` samples.
inline double levelWarble (const Signal& y, const Cycles& cycles, size_t from, size_t to, size_t window, size_t step)
{
    double sum = 0.0;
    int count = 0;
    for (int h = 1; h <= 6; ++h)
    {
        double previous = 0.0;
        for (size_t centre = from + window; centre + window < to; centre += step)
        {
            const double level = 20.0 * std::log10 (std::max (1.0e-12, partialAmplitude (y, cycles, centre, window, h)));
            if (centre > from + window)
            {
                sum += std::abs (level - previous);
                ++count;
            }
            previous = level;
        }
    }
    return sum / std::max (count, 1);
}

// The formant peak of a harmonic spectrum in [low, high], read off a smooth curve
// (Catmull-Rom in dB over frequency) through the harmonic levels, with the depth of the
// valley below it towards `valleyFrom`.
struct FormantPeak
{
    double frequency;
    double prominence;
};

inline FormantPeak formantPeak (const Signal& y, const Cycles& cycles, size_t begin, size_t end, double fundamentalHz,
                                double low, double high, double valleyFrom)
{
    const int first = std::max (1, static_cast<int> (valleyFrom / fundamentalHz) - 2);
    const int last = static_cast<int> (high / fundamentalHz) + 3;
    std::vector<double> level;
    for (int h = first; h <= last; ++h)
        level.push_back (20.0 * std::log10 (std::max (1.0e-12, partialAmplitude (y, cycles, (begin + end) / 2, end - begin, h))));

    const auto curve = [&] (double f) {
        const double x = f / fundamentalHz - first;
        const auto i = std::clamp (static_cast<int> (x), 1, static_cast<int> (level.size()) - 3);
        const double t = x - i;
        const double p0 = level[static_cast<size_t> (i - 1)], p1 = level[static_cast<size_t> (i)];
        const double p2 = level[static_cast<size_t> (i + 1)], p3 = level[static_cast<size_t> (i + 2)];
        return 0.5 * ((2.0 * p1) + (-p0 + p2) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t + (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * t * t * t);
    };

    FormantPeak peak { low, -1.0e9 };
    double top = -1.0e9;
    for (double f = low; f <= high; f += 1.0)
        if (curve (f) > top)
        {
            top = curve (f);
            peak.frequency = f;
        }
    double valley = top;
    for (double f = valleyFrom; f <= peak.frequency; f += 1.0)
        valley = std::min (valley, curve (f));
    peak.prominence = top - valley;
    return peak;
}
// Energy off the harmonics, fine enough to see the sidebands a frame rate puts beside them:
// the order spectrum in segments of about 0.4 s (bins a few hertz wide), each harmonic's region
// +-25 Hz around it. offEnergy: the power outside every region, from half the fundamental up to
// the harmonic `highest`, against all the power there; strongestLine: the loudest 10 Hz box
// wholly outside the regions against the louder neighbouring harmonic's region, among the
// harmonics within `depth` dB of the loudest one (both in dB).
inline Purity sidebandPurity (const Signal& y, const Cycles& cycles, double rate, size_t begin, size_t end,
                              double fundamentalHz, int highest, double depth = 50.0)
{
    const int periods = std::max (32, static_cast<int> (std::lround (0.4 * fundamentalHz)));
    const auto s = orderSpectrum (y, cycles, rate, begin, end, fundamentalHz, periods);
    const double binHz = fundamentalHz / periods;
    const int region = static_cast<int> (25.0 / binHz);
    const int box = std::max (1, static_cast<int> (std::lround (10.0 / binHz)));
    const auto powerIn = [&] (int from, int to) {
        double sum = 0.0;
        for (int b = std::max (0, from); b <= to && static_cast<size_t> (b) < s.power.size(); ++b)
            sum += s.power[static_cast<size_t> (b)];
        return sum;
    };

    const int first = periods / 2, last = highest * periods + region;
    const double total = powerIn (first, last);
    double inRegions = 0.0;
    for (int h = 1; h <= highest; ++h)
        inRegions += powerIn (h * periods - region, h * periods + region);

    const auto harmonic = [&] (int h) { return h > 0 ? powerIn (h * periods - region, h * periods + region) : 0.0; };
    double loudest = 0.0;
    for (int h = 1; h <= highest; ++h)
        loudest = std::max (loudest, harmonic (h));

    double strongest = -1.0e9;
    for (int h = 0; h < highest; ++h)
    {
        const double neighbour = std::max (harmonic (h), harmonic (h + 1));
        if (decibels (neighbour) < decibels (loudest) - depth)
            continue;
        const int from = h > 0 ? h * periods + region + 1 : first;
        for (int b = from; b + box - 1 < (h + 1) * periods - region; ++b)
            strongest = std::max (strongest, decibels (powerIn (b, b + box - 1)) - decibels (neighbour));
    }
    return { decibels (total - inRegions) - decibels (total), strongest };
}

// Level changes of partials 1 to 6 up to about 40 Hz: each partial demodulated along its own
// frequency (h times the followed fundamental), low-passed (flat to 40 Hz, nothing from 60 Hz
// up) and its level in dB taken over [begin, end). Per partial, sqrt 2 times the RMS of the
// level's deviation from its mean (a sinusoidal change of +-a dB reads a); the mean over them.
inline double partialWarble (const Signal& y, const Cycles& cycles, double rate, size_t begin, size_t end)
{
    const auto length = static_cast<int> (y.size());
    std::vector<fftwf_complex> data (static_cast<size_t> (length));
    const fftwf_plan forward = fftwf_plan_dft_1d (length, data.data(), data.data(), FFTW_FORWARD, FFTW_ESTIMATE);
    const fftwf_plan inverse = fftwf_plan_dft_1d (length, data.data(), data.data(), FFTW_BACKWARD, FFTW_ESTIMATE);
    double sum = 0.0;
    for (int h = 1; h <= 6; ++h)
    {
        for (size_t n = 0; n < y.size(); ++n)
        {
            const auto turned = double (y[n]) * std::polar (1.0, -twoPi * h * cycles[n]);
            data[n][0] = static_cast<float> (turned.real());
            data[n][1] = static_cast<float> (turned.imag());
        }
        fftwf_execute (forward);
        for (int k = 0; k < length; ++k)
        {
            const double hz = std::abs (k <= length / 2 ? k : k - length) * rate / length;
            const double gain = hz <= 40.0 ? 1.0 : hz >= 60.0 ? 0.0 : 0.5 + 0.5 * std::cos (pi * (hz - 40.0) / 20.0);
            data[static_cast<size_t> (k)][0] *= static_cast<float> (gain / length);
            data[static_cast<size_t> (k)][1] *= static_cast<float> (gain / length);
        }
        fftwf_execute (inverse);
        double mean = 0.0, square = 0.0;
        for (size_t n = begin; n < end; ++n)
        {
            const double level = 10.0 * std::log10 (std::max (1.0e-24, double (data[n][0]) * data[n][0] + double (data[n][1]) * data[n][1]));
            mean += level;
            square += level * level;
        }
        const double count = double (end - begin);
        mean /= count;
        sum += std::sqrt (2.0 * std::max (0.0, square / count - mean * mean));
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    return sum / 6.0;
}
}
