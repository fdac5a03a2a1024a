#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/MessagePump.h"
#include "tests/support/XDisplay.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <functional>

#include "tests/support/LoopbackHome.h"

// Loads the built Harmora.vst3 through the framework's own VST3 hosting, as a host would.
namespace
{
// What a host is pointed at: the bundle folder, in which the binary sits in
// Harmora.vst3/Contents/<architecture>/. The framework's Windows host reads only a
// .vst3 file, so there it is the binary inside the bundle.
juce::File pluginFile()
{
    const juce::File binary (HARMORA_VST3_BINARY);
   #if JUCE_WINDOWS
    return binary;
   #else
    return binary.getParentDirectory().getParentDirectory().getParentDirectory();
   #endif
}

class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pluginFile().exists()) << pluginFile().getFullPathName();
        format.findAllTypesForFile (descriptions, pluginFile().getFullPathName());
        ASSERT_EQ (descriptions.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Host indices of the parameters these tests set.
constexpr int thirdUpOn = 8, fifthUpOn = 11, humanize = 17, mix = 19;

juce::AudioBuffer<float> noise (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (31);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

juce::AudioBuffer<float> tone (int length, double hz)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return buffer;
}

// The framework's VST3 host reads the latency before it activates the plug-in, and only
// the activation sets it; a second start, as a host makes after a latency change, sees it.
void prepare (juce::AudioPluginInstance& instance)
{
    instance.enableAllBuses();
    instance.prepareToPlay (rate, blockSize);
    instance.releaseResources();
    instance.prepareToPlay (rate, blockSize);
}

// Runs input through the instance block by block, bypassed where the host would bypass it.
juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                              const std::function<bool (int sample)>& bypassedFrom = [] (int) { return false; })
{
    juce::AudioBuffer<float> output (2, input.getNumSamples()), block (2, blockSize);
    juce::MidiBuffer midi;
    auto* bypass = instance.getBypassParameter();

    for (int offset = 0; offset < input.getNumSamples(); offset += blockSize)
    {
        const int n = std::min (blockSize, input.getNumSamples() - offset);
        bypass->setValueNotifyingHost (bypassedFrom (offset) ? 1.0f : 0.0f);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, offset, n);
        instance.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, offset, block, c, 0, n);
    }
    return output;
}

// The rate of the left output's upward zero crossings over [from, to), in Hz.
double measuredPitch (const juce::AudioBuffer<float>& out, int from, int to)
{
    int crossings = 0;
    double firstAt = 0.0, lastAt = 0.0;
    for (int i = from + 1; i < to; ++i)
    {
        const float a = out.getSample (0, i - 1), b = out.getSample (0, i);
        if (a < 0.0f && b >= 0.0f)
        {
            lastAt = (i - 1) + a / (a - b);
            if (crossings++ == 0)
                firstAt = lastAt;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (lastAt - firstAt) : 0.0;
}

const char* const parameterNames[] = {
    "Tom", "Escala",
    "8\xc2\xaa Abaixo", "8\xc2\xaa Abaixo Volume", "8\xc2\xaa Abaixo Voz",
    "3\xc2\xaa Abaixo", "3\xc2\xaa Abaixo Volume", "3\xc2\xaa Abaixo Voz",
    "3\xc2\xaa Acima", "3\xc2\xaa Acima Volume", "3\xc2\xaa Acima Voz",
    "5\xc2\xaa Acima", "5\xc2\xaa Acima Volume", "5\xc2\xaa Acima Voz",
    "8\xc2\xaa Acima", "8\xc2\xaa Acima Volume", "8\xc2\xaa Acima Voz",
    "Humanizar", "Largura", "Mix",
};
}

TEST_F (Vst3Host, DescribesTheClass)
{
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.name, "Harmora");
    EXPECT_EQ (description.manufacturerName, "Orvanta");
    EXPECT_EQ (description.category, "Fx|Pitch Shift");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3Host, ShowsTwentyParametersInOrderThenTheBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 21);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (parameters[i]->getName (100), juce::String (juce::CharPointer_UTF8 (parameterNames[i]))) << i;

    EXPECT_EQ (parameters[20]->getName (100), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), parameters[20]);
    EXPECT_EQ (parameters[19]->getCurrentValueAsText(), "50%");
}

// The SDK's validator asks the component's unit interface for every program's name.
TEST_F (Vst3Host, TheOneProgramHasAName)
{
    using namespace Steinberg;
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);

    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListCount(), 1);
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    ASSERT_EQ (list.programCount, 1);

    Vst::String128 name {};
    EXPECT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               juce::String (juce::CharPointer_UTF8 ("Padr\xc3\xa3o")));
    units->release();
}

TEST_F (Vst3Host, StateSavedThroughTheInterfaceRestoresEveryParameter)
{
    auto source = createInstance();
    ASSERT_NE (source, nullptr);

    const auto& parameters = source->getParameters();
    for (int i = 0; i < 20; ++i)
    {
        // Steps for choices and switches, a free value for the floats; always away from the default.
        const auto steps = parameters[i]->getNumSteps();
        const auto target = steps > 1 && steps < 100 ? (parameters[i]->getDefaultValue() > 0.5f ? 0.0f : 1.0f) : 0.3f + 0.02f * (float) i;
        parameters[i]->setValueNotifyingHost (target);
    }

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (parameters[i]->getName (100));
        EXPECT_NEAR (restored->getParameters()[i]->getValue(), parameters[i]->getValue(), 1.0e-5f);
        EXPECT_NE (restored->getParameters()[i]->getValue(), restored->getParameters()[i]->getDefaultValue());
    }
}

TEST_F (Vst3Host, TheDryInputComesOutAtExactlyTheReportedLatency)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->getParameters()[mix]->setValueNotifyingHost (0.0f);
    prepare (*instance);
    const int latency = instance->getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto input = noise (latency + 4 * blockSize);
    const auto out = run (*instance, input);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f)
                << "channel " << c << " sample " << i;
}

// Bypassed, the track must stay where the host's latency compensation put it, and what
// the voices held before the bypass must not come back after it.
TEST_F (Vst3Host, TheBypassDelaysTheInputByTheLatencyAndLeavesNothingStale)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->getParameters()[mix]->setValueNotifyingHost (1.0f);
    prepare (*instance);
    const int latency = instance->getLatencySamples();

    // A tone, then silence; bypassed from the end of the tone until well past the latency.
    const int from = 96 * blockSize, to = from + (latency / blockSize + 8) * blockSize;
    auto input = tone (to + 48 * blockSize, 220.0);
    for (int c = 0; c < 2; ++c)
        input.clear (c, from, input.getNumSamples() - from);

    const auto out = run (*instance, input, [&] (int sample) { return sample >= from && sample < to; });
    ASSERT_GT (out.getMagnitude (0, from - 4 * blockSize, 4 * blockSize), 0.05f) << "the voices sang before";
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            ASSERT_EQ (out.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
    EXPECT_EQ (out.getMagnitude (0, to, out.getNumSamples() - to), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, to, out.getNumSamples() - to), 0.0f);
}

// 220 Hz is A3; in C major a third above it is C4, a fifth above it E4.
TEST_F (Vst3Host, AnEnabledVoiceAddsItsInterval)
{
    const struct { const char* what; int on; double hz; } cases[] = {
        { "third up", thirdUpOn, 261.63 },
        { "fifth up", fifthUpOn, 329.63 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto& parameters = instance->getParameters();
        parameters[thirdUpOn]->setValueNotifyingHost (c.on == thirdUpOn ? 1.0f : 0.0f);
        parameters[fifthUpOn]->setValueNotifyingHost (c.on == fifthUpOn ? 1.0f : 0.0f);
        parameters[humanize]->setValueNotifyingHost (0.0f);
        parameters[mix]->setValueNotifyingHost (1.0f);
        prepare (*instance);

        const int length = (int) (1.5 * rate);
        const auto out = run (*instance, tone (length, 220.0));
        ASSERT_GT (out.getMagnitude (0, length / 2, length / 2), 0.05f);
        EXPECT_NEAR (measuredPitch (out, length / 2, length), c.hz, c.hz * 0.01);
    }
}

TEST_F (Vst3Host, ABlockOfAudioGoesThrough)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (block * 512 + i)));

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    instance->releaseResources();
}

// The plug-in window opens at 85 % of the main display's usable height, never above
// 840 x 570 and never below 0.6 of it.
juce::Rectangle<int> expectedEditorSize()
{
    double scale = 1.0;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = juce::jlimit (0.6, 1.0, display->userArea.getHeight() * 0.85 / 570.0);
    return { (int) (840 * scale), (int) (570 * scale) };
}

TEST_F (Vst3Host, OpensAndClosesThePluginWindowTwiceAtItsInitialSize)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);

        // On the desktop the plug-in's view is attached to the host's window.
        tolerateXErrors();
        window->addToDesktop (0);
        window->setVisible (true);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return window->getLocalBounds() == expectedEditorSize(); }))
            << window->getLocalBounds().toString() << ", not " << expectedEditorSize().toString();
        EXPECT_EQ (instance->getActiveEditor(), window.get());

        if (opening == 0)
            window->setSize (1200, 814);
        window.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}

int main (int argc, char** argv)
{
    // The plug-in's update check goes to a closed port on this machine.
    const LoopbackHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
