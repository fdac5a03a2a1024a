// A JACK client standing in for the rest of a studio: it waits for the named client's
// ports, plays a tone into its inputs, waits for the tone to come back on its first output,
// listens to that output for the given time and tells whether the audio held. Exit status
// 0 when it did.
//
//     harmora_jack_probe <client> <seconds>

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace
{
constexpr float toneLevel = 0.3f;
constexpr double toneHz = 440.0;
// The tone comes back at full level through the dry path; a tenth of it is plenty.
constexpr double minimumHeardRms = 0.03;
// The dummy driver's capture ports are silent, so a sample this loud is the tone.
constexpr float arrivalLevel = 0.03f;
// Generous bounds for a loaded machine: each wait ends as soon as its condition holds.
constexpr double portWaitSeconds = 20.0;
constexpr double connectWaitSeconds = 20.0;
constexpr double arrivalWaitSeconds = 20.0;
constexpr double listenSlackSeconds = 20.0;
// Listening starts this long after the tone first comes back, past any fade-in.
constexpr double settleSeconds = 0.5;

using Clock = std::chrono::steady_clock;
constexpr jack_nframes_t notYet = std::numeric_limits<jack_nframes_t>::max();

struct Probe
{
    jack_port_t* tone = nullptr;
    jack_port_t* heard = nullptr;
    double rate = 48000.0;
    double phase = 0.0;
    std::atomic<jack_nframes_t> frames { 0 }, arrivedAt { notYet }, listenFrom { notYet }, listenUntil { notYet };
    // Written by JACK's thread only, read after the client is closed.
    double sumOfSquares = 0.0;
    long measured = 0;
};

int process (jack_nframes_t n, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.tone, n));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.heard, n));

    const auto first = probe.frames.load(), from = probe.listenFrom.load(), until = probe.listenUntil.load();
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        out[i] = toneLevel * (float) std::sin (probe.phase);
        probe.phase = std::fmod (probe.phase + 2.0 * M_PI * toneHz / probe.rate, 2.0 * M_PI);

        if (probe.arrivedAt.load (std::memory_order_relaxed) == notYet && std::abs (in[i]) >= arrivalLevel)
            probe.arrivedAt = first + i;

        if (from != notYet && first + i >= from && first + i < until)
        {
            probe.sumOfSquares += (double) in[i] * in[i];
            ++probe.measured;
        }
    }
    probe.frames += n;
    return 0;
}

Clock::time_point after (double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
}

template <typename Condition>
bool waitFor (Condition&& holds, Clock::time_point until)
{
    while (! holds())
    {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// The framework registers its client's ports before it activates the client, and JACK
// refuses connections to an inactive client's ports: a refusal is tried again.
bool connectWithin (jack_client_t* client, const std::string& source, const std::string& destination, double seconds)
{
    return waitFor ([&]
                    {
                        const int result = jack_connect (client, source.c_str(), destination.c_str());
                        return result == 0 || result == EEXIST;
                    },
                    after (seconds));
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <client> <seconds>\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    const double seconds = std::atof (argv[2]);

    jack_status_t status {};
    auto* client = jack_client_open ("harmora-probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    Probe probe;
    probe.rate = jack_get_sample_rate (client);
    probe.tone = jack_port_register (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.heard = jack_port_register (client, "heard", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &probe);
    if (probe.tone == nullptr || probe.heard == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot set up the probe's ports\n");
        return 1;
    }

    const auto giveUp = [client] (const std::string& why)
    {
        std::printf ("%s\n", why.c_str());
        jack_client_close (client);
        return 1;
    };

    const std::string ports[] = { target + ":in_1", target + ":in_2", target + ":out_1", target + ":out_2" };
    const auto portsDue = after (portWaitSeconds);
    for (const auto& port : ports)
        if (! waitFor ([&] { return jack_port_by_name (client, port.c_str()) != nullptr; }, portsDue))
            return giveUp ("port " + port + " did not appear");

    const std::string tone = jack_port_name (probe.tone), heard = jack_port_name (probe.heard);
    const bool connected = connectWithin (client, tone, ports[0], connectWaitSeconds)
                           && connectWithin (client, tone, ports[1], connectWaitSeconds)
                           && connectWithin (client, ports[2], heard, connectWaitSeconds);
    if (! connected)
        return giveUp ("cannot connect to " + target + "'s ports");

    // The program takes up its newly connected ports on its message thread, so the tone
    // comes back some time after the connections; the listening starts from then.
    const auto connectedAt = Clock::now();
    if (! waitFor ([&] { return probe.arrivedAt.load() != notYet; }, after (arrivalWaitSeconds)))
        return giveUp ("nothing came back from " + target + "'s output");
    const auto arrivalSeconds = std::chrono::duration<double> (Clock::now() - connectedAt).count();

    const auto from = probe.arrivedAt.load() + (jack_nframes_t) (settleSeconds * probe.rate);
    probe.listenUntil = from + (jack_nframes_t) (seconds * probe.rate);
    probe.listenFrom = from;
    const bool listened = waitFor ([&] { return probe.frames.load() >= probe.listenUntil.load(); },
                                   after (settleSeconds + seconds + listenSlackSeconds));
    jack_client_close (client);
    if (! listened)
    {
        std::printf ("JACK stopped running the probe before it had listened for %g s\n", seconds);
        return 1;
    }

    const double rms = probe.measured > 0 ? std::sqrt (probe.sumOfSquares / (double) probe.measured) : 0.0;
    std::printf ("%s's ports are there; the tone came back %.2f s after connecting; %ld samples heard back at RMS %.4f\n",
                 target.c_str(), arrivalSeconds, probe.measured, rms);
    return rms >= minimumHeardRms ? 0 : 1;
}
