#include "processor/HarmoraProcessor.h"

#include "processor/Parameters.h"

HarmoraProcessor::HarmoraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Saida", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Harmora"), createParameterLayout())
{
    keyParam = parameters.getRawParameterValue ("key");
    scaleParam = parameters.getRawParameterValue ("scale");
    humanizeParam = parameters.getRawParameterValue ("humanize");
    widthParam = parameters.getRawParameterValue ("width");
    mixParam = parameters.getRawParameterValue ("mix");

    for (int i = 0; i < numVoices; ++i)
    {
        const juce::String id (VoiceTable[(size_t) i].id);
        onParams[i] = parameters.getRawParameterValue (id + "_on");
        volumeParams[i] = parameters.getRawParameterValue (id + "_vol");
        genderParams[i] = parameters.getRawParameterValue (id + "_gender");
    }
}

HarmoraProcessor::~HarmoraProcessor() = default;

const juce::String HarmoraProcessor::getName() const { return "Harmora"; }

void HarmoraProcessor::prepareToPlay (double, int) {}

void HarmoraProcessor::releaseResources() {}

void HarmoraProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double HarmoraProcessor::getTailLengthSeconds() const { return 0.2; }
bool HarmoraProcessor::acceptsMidi() const { return false; }
bool HarmoraProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* HarmoraProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool HarmoraProcessor::hasEditor() const { return true; }

int HarmoraProcessor::getNumPrograms() { return 1; }
int HarmoraProcessor::getCurrentProgram() { return 0; }
void HarmoraProcessor::setCurrentProgram (int) {}
const juce::String HarmoraProcessor::getProgramName (int) { return {}; }
void HarmoraProcessor::changeProgramName (int, const juce::String&) {}

void HarmoraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void HarmoraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool HarmoraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

HarmonySettings HarmoraProcessor::readSettings() const
{
    HarmonySettings settings;
    settings.key = (int) keyParam->load();
    settings.scale = (int) scaleParam->load();
    settings.humanize = humanizeParam->load();
    settings.width = widthParam->load();

    for (int i = 0; i < numVoices; ++i)
    {
        settings.on[i] = onParams[i]->load() > 0.5f;
        settings.volume[i] = volumeParams[i]->load();
        settings.gender[i] = (int) genderParams[i]->load();
    }

    return settings;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmoraProcessor();
}
