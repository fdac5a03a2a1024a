#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "tests/support/LoopbackHome.h"

// Loads the built Harmora.vst3 through the framework's own VST3 hosting, as a host would.
namespace
{
juce::File bundle()
{
    // The binary sits in Harmora.vst3/Contents/<architecture>/.
    return juce::File (HARMORA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        format.findAllTypesForFile (descriptions, bundle().getFullPathName());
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

int main (int argc, char** argv)
{
    // The plug-in's update check goes to a closed port on this machine.
    const LoopbackHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
