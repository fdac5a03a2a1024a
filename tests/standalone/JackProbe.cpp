// A JACK client standing in for the rest of a studio: it waits for the named client's
// ports, plays a tone into its inputs, listens to its first output for the given time
// and tells whether audio came back. Exit status 0 when it did.
//
//     harmora_jack_probe <client> <seconds>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr float toneLevel = 0.3f;
constexpr double toneHz = 440.0;
// The tone comes back at full level through the dry path; a tenth of it is plenty.
constexpr double minimumHeardRms = 0.03;
constexpr double portWaitSeconds = 20.0;

struct Probe
{
    jack_port_t* tone = nullptr;
    jack_port_t* heard = nullptr;
    double rate = 48000.0;
    double phase = 0.0;
    std::atomic<jack_nframes_t> frames { 0 }, measureFrom { 0 };
    // Written by JACK's thread only, read after the client is closed.
    double sumOfSquares = 0.0;
    long measured = 0;
};

int process (jack_nframes_t n, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.tone, n));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.heard, n));

    const auto first = probe.frames.load(), from = probe.measureFrom.load();
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        out[i] = toneLevel * (float) std::sin (probe.phase);
        probe.phase = std::fmod (probe.phase + 2.0 * M_PI * toneHz / probe.rate, 2.0 * M_PI);

        if (from > 0 && first + i >= from)
        {
            probe.sumOfSquares += (double) in[i] * in[i];
            ++probe.measured;
        }
    }
    probe.frames += n;
    return 0;
}

bool waitForPort (jack_client_t* client, const std::string& name, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (jack_port_by_name (client, name.c_str()) == nullptr)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return true;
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

    const std::string ports[] = { target + ":in_1", target + ":in_2", target + ":out_1", target + ":out_2" };
    for (const auto& port : ports)
    {
        if (! waitForPort (client, port, portWaitSeconds))
        {
            std::printf ("port %s did not appear\n", port.c_str());
            jack_client_close (client);
            return 1;
        }
    }

    const std::string tone = jack_port_name (probe.tone), heard = jack_port_name (probe.heard);
    const bool connected = jack_connect (client, tone.c_str(), ports[0].c_str()) == 0
                           && jack_connect (client, tone.c_str(), ports[1].c_str()) == 0
                           && jack_connect (client, ports[2].c_str(), heard.c_str()) == 0;
    if (! connected)
    {
        std::printf ("cannot connect to %s's ports\n", target.c_str());
        jack_client_close (client);
        return 1;
    }

    // Measured from half a second on: past the connection and the program's latency.
    probe.measureFrom = probe.frames.load() + (jack_nframes_t) (0.5 * probe.rate);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    jack_client_close (client);

    const double rms = probe.measured > 0 ? std::sqrt (probe.sumOfSquares / (double) probe.measured) : 0.0;
    std::printf ("%s's ports are there; %ld samples heard back at RMS %.4f\n", target.c_str(), probe.measured, rms);
    return rms >= minimumHeardRms ? 0 : 1;
}
