/*
 * Checks which settings files harmora::setAsideDamagedSettings renames and what they are called
 * afterwards. Each test writes Harmora.settings into a scratch folder, makes the call, and
 * compares the returned file and the contents on disk; an empty juce::File means that nothing was
 * moved. The one file that must stay comes from JUCE's own PropertiesFile, so it has the
 * framework's real format and not a hand-typed likeness.
 */
#include <gtest/gtest.h>

#include "processor/HarmoraProcessor.h"
#include "processor/StandaloneSettings.h"
#include "tests/support/AudioFiles.h"

#include <string>

namespace
{
// Settings as the framework's standalone program writes them: its device set-up, which it
// keeps as XML, the input mute and the plug-in's state.
void writeTheFrameworksOwnSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Harmora";
    options.filenameSuffix = ".settings";
    juce::PropertiesFile settings (file, options);

    juce::XmlElement devices ("DEVICESETUP");
    devices.setAttribute ("deviceType", "ALSA");
    // Quotes, an ampersand, angle brackets, a tab and accented letters all need escaping or
    // encoding in XML. A device with such a name must not make the file count as damaged.
    devices.setAttribute ("audioOutputDeviceName", juce::String::fromUTF8 ("Saída \"USB\" & <2>\tnº 1"));
    devices.setAttribute ("audioDeviceRate", 48000.0);
    devices.createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "hw:1,0,0");
    settings.setValue ("audioSetup", &devices);
    settings.setValue ("shouldMuteInput", false);

    HarmoraProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    settings.setValue ("filterState", state.toBase64Encoding());
    // Saved explicitly, so the file is complete on disk before the caller reads it.
    ASSERT_TRUE (settings.save());
}

// Compares raw bytes, because some cases hold zero bytes or broken UTF-8 that would not survive as
// a string.
juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
}

TEST (StandaloneSettings, SetsAsideOnlyAFileOfAnotherShapeThanTheFrameworkWrites)
{
    // The texts with zero bytes pass their length explicitly, as a plain literal would end at the
    // first zero: 12 characters of start tag, the zero and 13 of end tag make 26. The large case
    // puts 1048576 blanks inside an attribute, so its markup takes it over the limit.
    const struct { const char* what; std::string text; bool setAside; } cases[] = {
        { "a processing instruction before the text of an element", R"(<PROPERTIES><VALUE name="a" val="1"/><?x?>></PROPERTIES>)", true },
        { "a comment", "<PROPERTIES><!-- x --></PROPERTIES>", true },
        { "text cut inside a UTF-8 sequence", "<PROPERTIES><VALUE name=\"a\" val=\"\xe2\x82", true },
        { "a zero byte", std::string ("<PROPERTIES>\0</PROPERTIES>", 26), true },
        { "the framework's binary form", std::string ("PROP\x01\0\0\0", 8), true },
        { "an empty file", "", true },
        { "over 1 MB", "<PROPERTIES a=\"" + std::string (1 << 20, ' ') + "\"/>", true },
        { "the framework's own", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        const auto settings = scratch.folder.getChildFile ("Harmora.settings");
        // The empty file needs create(), since replaceWithData with no bytes deletes the file
        // instead of writing an empty one.
        if (c.setAside)
            ASSERT_TRUE (c.text.empty() ? settings.create().wasOk() : settings.replaceWithData (c.text.data(), c.text.size()));
        else
            writeTheFrameworksOwnSettings (settings);
        // Read before the call, to prove that the content is unchanged whether the file is moved
        // or left alone.
        const auto written = contents (settings);

        const auto aside = harmora::setAsideDamagedSettings (settings);
        if (c.setAside)
        {
            EXPECT_EQ (aside, scratch.folder.getChildFile ("Harmora danificado.settings"));
            EXPECT_FALSE (settings.exists());
            EXPECT_EQ (contents (aside), written);
        }
        else
        {
            EXPECT_EQ (aside, juce::File());
            EXPECT_EQ (contents (settings), written);
        }
    }
}

TEST (StandaloneSettings, EachDamagedFileGoesBesideTheOnesBeforeItAndIsToldOnce)
{
    ScratchFolder scratch;
    const auto settings = scratch.folder.getChildFile ("Harmora.settings");

    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES><!-- 1 --></PROPERTIES>"));
    EXPECT_EQ (harmora::setAsideDamagedSettings (settings), scratch.folder.getChildFile ("Harmora danificado.settings"));
    // The first call moved the file away, so a repeated call finds none and gives no second
    // notice.
    EXPECT_EQ (harmora::setAsideDamagedSettings (settings), juce::File()) << "nothing is left to set aside";

    // Another damaged file under the same name finds the first aside name taken and gets a number,
    // so the earlier one is not overwritten.
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES><!-- 2 --></PROPERTIES>"));
    const auto second = harmora::setAsideDamagedSettings (settings);
    EXPECT_EQ (second, scratch.folder.getChildFile ("Harmora danificado (2).settings"));
    EXPECT_EQ (second.loadFileAsString(), "<PROPERTIES><!-- 2 --></PROPERTIES>");
    EXPECT_TRUE (harmora::damagedSettingsNotice (second).contains ("\"Harmora danificado (2).settings\""));
}
