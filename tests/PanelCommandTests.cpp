/*
 * Drives the whole panel over a real processor and checks what the status line, the buttons, the
 * stem box and the processor hold after a command. The tests push the audio blocks, call the timer
 * callback themselves and answer the request to open a folder, so they decide when time passes. A
 * click acts on the processor and writes the status line at once, while button labels follow the
 * processor's state on a later tick; the order of click, pushBlocks and tick is therefore part of
 * what is tested. A block is 480 samples, so 100 blocks make one second at 48 kHz.
 */
#include <gtest/gtest.h>

#include "editor/Palette.h"
#include "tests/support/PanelDriving.h"
#include "tests/support/MessagePump.h"
#include "tests/support/SmallDisk.h"

#include <thread>

namespace
{
using WrapperType = juce::AudioProcessor::WrapperType;

// The juce::String constructor for a plain char pointer expects ASCII, so text with accents has to
// be decoded as UTF-8 to compare equal.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const auto loadedText = utf8 (u8"Selecione um trecho (ou use o áudio inteiro) e clique em OUVIR");
const auto savedRecordingText = utf8 (u8"Gravação salva em Documentos\\Harmora\\Gravações. Clique em OUVIR.");
const juce::String openText = utf8 (u8"ABRIR ÁUDIO");

// A real processor prepared at 48 kHz with a panel over it; the test plays the audio
// device (pushBlocks) and the panel's timer (tick).
class PanelTest : public testing::Test
{
protected:
    void SetUp() override { reopen(); }

    // Closes the panel and opens a new one, as a host does with an editor window. The processor is
    // kept while the wrapper type stays the same, so a preview, recording or render goes on across
    // the call; another type gets a new processor. The old panel goes first because it was built
    // on the processor that may be replaced. References taken from button() belong to the old
    // panel and must not be used afterwards.
    void reopen (WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        panel.reset();
        if (processor == nullptr || processor->wrapperType != type)
            processor = makePreparedProcessor (type);

        panel = std::make_unique<HarmoraPanel> (*processor);
        panel->setSize (840, 570);
        panel->setVisible (true);
        // Stands in for the desktop: it notes the folder and answers with folderOpens. The flag is
        // read at the time of the call, so a test can change it after the panel has been built.
        panel->openFolder = [this] (const juce::File& folder)
        {
            openedFolders.add (folder);
            return folderOpens;
        };
        controls = std::make_unique<PanelControls> (*panel);
    }

    // Calls the timer callback directly, so a test counts ticks exactly and does not depend on
    // real time.
    void tick (int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            panel->timerCallback();
    }

    // Buttons are looked up by the text they had when the controls were collected, so "GRAVAR"
    // still finds the record button while it reads "PARAR". The handler is called directly, which
    // also works on a disabled button; the enabled state therefore needs checks of its own.
    void click (const juce::String& initialText) { controls->button (initialText).onClick(); }
    juce::TextButton& button (const juce::String& initialText) { return controls->button (initialText); }

    juce::File writeTake (const juce::String& name, double seconds)
    {
        // Two channels of 24-bit sound at 48 kHz: 0.5 seconds become 24000 samples. The write is
        // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        const auto file = home.folder.getChildFile (name);
        EXPECT_TRUE (writeWav24 (file, sineBuffer (2, (int) (seconds * 48000), 48000.0), 48000.0));
        return file;
    }

    juce::File recordingsFolder() const
    {
        return home.documents().getChildFile ("Harmora").getChildFile (utf8 (u8"Gravações"));
    }

    void waitForTheRender()
    {
        // Waits at most 6000 times 10 ms, one minute, so a render that hangs fails the test
        // instead of blocking the run.
        for (int i = 0; i < 6000 && ! processor->renderer.finished.load(); ++i)
            juce::Thread::sleep (10);
        // ASSERT leaves only this helper; the calling test records the failure and goes on.
        ASSERT_TRUE (processor->renderer.finished.load());
    }

    void expectStatus (const juce::String& text, juce::Colour colour)
    {
        EXPECT_EQ (controls->statusText(), text);
        EXPECT_EQ (controls->statusColour(), colour) << text;
    }

    // Members are destroyed from the last to the first, so the panel goes before the processor it
    // was built on, and the temporary home goes after both.
    TemporaryHome home;
    std::unique_ptr<HarmoraProcessor> processor;
    std::unique_ptr<HarmoraPanel> panel;
    std::unique_ptr<PanelControls> controls;
    juce::Array<juce::File> openedFolders;
    bool folderOpens = true;
};
}

TEST_F (PanelTest, OpensAFileAndKeepsTheTakeWhenAnotherFails)
{
    const auto take = writeTake ("take.wav", 1.0);
    panel->openAudioFile (take);
    expectStatus (loadedText, inkColour);
    EXPECT_EQ (processor->loadedFilePath, take);

    // The extension is that of a sound file but the content is text, so the failure has to come
    // from reading it. The message's wording is left open: it only has to be an error and not the
    // text for a loaded take.
    const auto notAudio = home.folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));
    panel->openAudioFile (notAudio);
    EXPECT_TRUE (controls->statusText().isNotEmpty());
    EXPECT_NE (controls->statusText(), loadedText);
    EXPECT_EQ (controls->statusColour(), errorColour);
    EXPECT_EQ (processor->loadedFilePath, take);

    // A chooser closed without a choice hands back no file.
    panel->setStatus ("before", false);
    juce::FileChooser cancelled ("Escolha a voz gravada");
    panel->onAudioFileChosen (cancelled);
    expectStatus ("before", inkColour);
    EXPECT_EQ (processor->loadedFilePath, take);
}

TEST_F (PanelTest, DragsAreJudgedByExtensionAndADropOpensTheFirstAudioFile)
{
    const auto flac = home.folder.getChildFile ("voice.flac");
    juce::FlacAudioFormat flacFormat;
    ASSERT_TRUE (writeAudioFile (flacFormat, flac, sineBuffer (2, 48000, 48000.0), 48000.0, 16));
    const auto capitals = writeTake ("TAKE.WAV", 1.0);
    const auto text = home.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("words"));

    // The rows cover an extension in capitals, a mixed drop whose first path is not audio, so that
    // the second one opens, and a drop without audio. The last path does not have to exist, since
    // the extension alone decides.
    const struct { juce::StringArray paths; bool accepted; juce::File opened; } drags[] = {
        { { capitals.getFullPathName() }, true, capitals },
        { { text.getFullPathName(), flac.getFullPathName(), capitals.getFullPathName() }, true, flac },
        { { text.getFullPathName(), "/tmp/readme.md" }, false, {} },
    };

    for (const auto& drag : drags)
    {
        EXPECT_EQ (panel->isInterestedInFileDrag (drag.paths), drag.accepted) << drag.paths.joinIntoString (" ");
        if (! drag.accepted)
            continue;

        panel->fileDragEnter (drag.paths, 10, 10);
        EXPECT_TRUE (controls->waveform->fileDragOver);
        panel->filesDropped (drag.paths, 10, 10);
        EXPECT_FALSE (controls->waveform->fileDragOver);
        EXPECT_EQ (processor->loadedFilePath, drag.opened);
        expectStatus (loadedText, inkColour);
    }

    click ("GRAVAR");
    // The refusals below count only if a recording really runs, and the active writer is the sign
    // of it. Paths that were accepted before must now be turned down too.
    ASSERT_NE (processor->activeWriter.load(), nullptr);
    for (const auto& drag : drags)
        EXPECT_FALSE (panel->isInterestedInFileDrag (drag.paths)) << drag.paths.joinIntoString (" ");
}

TEST_F (PanelTest, PreviewNeedsATakeAndItsButtonFollowsThePreviewOnTheNextTick)
{
    click ("OUVIR");
    expectStatus (utf8 (u8"Carregue um áudio primeiro."), errorColour);
    EXPECT_FALSE (processor->previewing.load());

    panel->openAudioFile (writeTake ("take.wav", 2.0));
    auto& previewButton = button ("OUVIR");
    click ("OUVIR");
    expectStatus (utf8 (u8"Ouvindo a prévia (repete o trecho). Ajuste as vozes à vontade."), inkColour);
    EXPECT_TRUE (processor->previewing.load());
    // The click has already started the preview, but the label is written by the timer from the
    // processor's state, so it still reads the old text.
    EXPECT_EQ (previewButton.getButtonText(), "OUVIR");

    tick();
    EXPECT_EQ (previewButton.getButtonText(), "PARAR");
    EXPECT_EQ (previewButton.findColour (juce::TextButton::buttonColourId), previewingColour);

    // The playhead moves: the audio advances the position and each tick repaints the view.
    auto* recorder = new RepaintRecorder;
    // The panel takes ownership of the recorder, so it is not deleted here, and the pointer stays
    // valid as long as the panel keeps it.
    panel->setCachedComponentImage (recorder);
    const float before = processor->playPositionFraction();
    // 20 blocks are 9600 samples, 0.2 seconds of a take of 2 seconds. The preview repeats, so
    // pushing more than the take's length could wrap the position round and break the comparison
    // below.
    pushBlocks (*processor, 20);
    tick();
    EXPECT_GT (processor->playPositionFraction(), before);
    EXPECT_TRUE (recorder->areas.contains (controls->waveform->getBounds()));

    previewButton.onClick();
    EXPECT_FALSE (processor->previewing.load());
    expectStatus (utf8 (u8"Ouvindo a prévia (repete o trecho). Ajuste as vozes à vontade."), inkColour);
    tick();
    EXPECT_EQ (previewButton.getButtonText(), "OUVIR");
    EXPECT_EQ (previewButton.findColour (juce::TextButton::buttonColourId), inkColour);
}

TEST_F (PanelTest, GeneratingReportsProgressThenOffersTheStemsAndTheirFolder)
{
    panel->openAudioFile (writeTake ("take.wav", 0.5));
    click ("GERAR HARMORA");
    expectStatus ("Gerando harmora... 0%", inkColour);
    // The three commands that would replace the take or start another render are locked by the
    // click itself, without a tick. Listening stays possible during a render.
    EXPECT_FALSE (button ("GERAR HARMORA").isEnabled());
    EXPECT_FALSE (button (openText).isEnabled());
    EXPECT_FALSE (button ("GRAVAR").isEnabled());
    EXPECT_TRUE (button ("OUVIR").isEnabled());
    EXPECT_FALSE (button ("ABRIR PASTA").isVisible());
    EXPECT_FALSE (stemBoxShowsFiles (*controls->stemBox));

    waitForTheRender();
    // The list is copied because it is compared again after the renderer's published state has
    // been changed by hand.
    const auto stems = processor->renderer.writtenFiles;
    ASSERT_EQ (stems.size(), 4);

    // The panel shows what the renderer publishes; here the test publishes it.
    processor->renderer.finished = false;
    // 45.6 is shown as 46, so the percentage is rounded and not cut off, and 12.5 is shown as 12,
    // so this half does not go up. The second step is lower than the first because the panel shows
    // the published value as it is. At 1.0 the buttons are still locked: the finished flag ends a
    // render, not the progress.
    const struct { float progress; const char* text; } steps[] = {
        { 0.456f, "Gerando harmora... 46%" }, { 0.125f, "Gerando harmora... 12%" }, { 1.0f, "Gerando harmora... 100%" },
    };
    for (const auto& step : steps)
    {
        processor->renderer.progress = step.progress;
        tick();
        expectStatus (step.text, inkColour);
        EXPECT_FALSE (button ("GERAR HARMORA").isEnabled());
    }

    processor->renderer.finished = true;
    tick();
    expectStatus ("Pronto! Stems salvas em Documentos\\Harmora", inkColour);
    for (const auto& text : { juce::String ("GERAR HARMORA"), openText, juce::String ("GRAVAR") })
        EXPECT_TRUE (button (text).isEnabled()) << text;
    EXPECT_TRUE (stemBoxShowsFiles (*controls->stemBox));
    EXPECT_TRUE (button ("ABRIR PASTA").isVisible());

    click ("ABRIR PASTA");
    ASSERT_EQ (openedFolders.size(), 1);
    EXPECT_EQ (openedFolders.getFirst(), stems.getFirst().getParentDirectory());

    // A refused render changes nothing but the status line.
    for (const auto& voice : VoiceTable)
        setParameter (*processor, juce::String (voice.id) + "_on", 0.0f);
    click ("GERAR HARMORA");
    expectStatus ("Ligue pelo menos uma voz.", errorColour);
    EXPECT_TRUE (button ("GERAR HARMORA").isEnabled());
    EXPECT_TRUE (button ("ABRIR PASTA").isVisible());
    EXPECT_TRUE (stemBoxShowsFiles (*controls->stemBox));

    // A folder deleted outside the program is not opened.
    ASSERT_TRUE (stems.getFirst().getParentDirectory().deleteRecursively());
    click ("ABRIR PASTA");
    // The count is still the one from the earlier click, so the request never reached openFolder.
    EXPECT_EQ (openedFolders.size(), 1);
}

TEST_F (PanelTest, AFolderTheDesktopCannotOpenIsReportedAsAnError)
{
    panel->openAudioFile (writeTake ("take.wav", 0.5));
    click ("GERAR HARMORA");
    waitForTheRender();
    tick();
    expectStatus ("Pronto! Stems salvas em Documentos\\Harmora", inkColour);

    folderOpens = false;
    click ("ABRIR PASTA");
    // The attempt is counted even though it was refused, which shows that the error comes from the
    // answer of openFolder and not from a check before it.
    ASSERT_EQ (openedFolders.size(), 1);
    expectStatus (utf8 (u8"Não foi possível abrir a pasta. As stems estão em Documentos\\Harmora."), errorColour);
    EXPECT_TRUE (button ("ABRIR PASTA").isVisible()) << "offered again";
}

TEST_F (PanelTest, AFailedRenderIsShownAsAnErrorWithNoStems)
{
    panel->openAudioFile (writeTake ("take.wav", 0.5));
    // The parent folder is made first so that a plain file can take the name of the output folder.
    // The render then cannot create its folder and has to fail.
    ASSERT_TRUE (home.documents().createDirectory());
    ASSERT_TRUE (home.documents().getChildFile ("Harmora").replaceWithText ("in the way"));

    click ("GERAR HARMORA");
    waitForTheRender();
    tick();
    expectStatus (processor->renderer.errorMessage, errorColour);
    // Needed beside the comparison above, which would also hold if the message and the status line
    // were both empty.
    EXPECT_TRUE (processor->renderer.errorMessage.isNotEmpty());
    for (const auto& text : { juce::String ("GERAR HARMORA"), openText, juce::String ("GRAVAR") })
        EXPECT_TRUE (button (text).isEnabled()) << text;
    EXPECT_FALSE (stemBoxShowsFiles (*controls->stemBox));
    EXPECT_FALSE (button ("ABRIR PASTA").isVisible());
}

TEST_F (PanelTest, RecordingSpeaksTheWrappersWordingAndTheButtonsFollowOnTheNextTick)
{
    const struct { WrapperType type; const char* started; const char* hint; } wrappers[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "Gravando pelo microfone... Clique em PARAR quando terminar.",
          u8"Não está chegando som. Confira o microfone em Options (Input)." },
        { juce::AudioProcessor::wrapperType_VST3, u8"Gravando a faixa... Dê play no Reaper e clique em PARAR no fim.",
          u8"Não está chegando som. Dê play no Reaper." },
    };

    for (const auto& wrapper : wrappers)
    {
        SCOPED_TRACE (wrapper.started);
        // SetUp builds the VST3 wrapper and the rows change the type each time, so both rows start
        // with a new processor.
        reopen (wrapper.type);
        auto& recordButton = button ("GRAVAR");

        recordButton.onClick();
        expectStatus (utf8 (wrapper.started), inkColour);
        EXPECT_EQ (recordButton.getButtonText(), "GRAVAR");

        // Without this sound the tick would count as silent. 0.5 is inside full scale and gives an
        // amber bar; the 1.5 pushed later is beyond it and gives the recording colour.
        pushBlocks (*processor, 2, 0.5f);
        tick();
        EXPECT_EQ (recordButton.getButtonText(), "PARAR");
        EXPECT_EQ (recordButton.findColour (juce::TextButton::buttonColourId), recordingColour);
        EXPECT_TRUE (recordButton.isEnabled());
        for (const auto& text : { openText, juce::String ("OUVIR"), juce::String ("GERAR HARMORA") })
            EXPECT_FALSE (button (text).isEnabled()) << text;

        // The tick took the peak for the meter, whose newest bar stands at the right edge.
        EXPECT_EQ (processor->inputPeak.load(), 0.0f);
        // The view is 784 wide and 104 high, so y = 52 is its middle line, where a bar shows
        // whatever its height.
        EXPECT_EQ (pixelOf (*controls->waveform, 769, 52), amberColour);
        pushBlocks (*processor, 1, 1.5f);
        tick();
        EXPECT_EQ (pixelOf (*controls->waveform, 769, 52), recordingColour);

        // Sound resets the silence count; the hint comes on the 91st silent tick in a row.
        tick (50);
        pushBlocks (*processor, 1, 0.01f);
        tick();
        tick (90);
        expectStatus (utf8 (wrapper.started), inkColour);
        tick();
        expectStatus (utf8 (wrapper.hint), errorColour);

        // The same silent stretch does not write it again; the next one does, and
        // returning sound leaves it on the line.
        panel->setStatus ("other", false);
        tick (200);
        expectStatus ("other", inkColour);
        pushBlocks (*processor, 1, 0.5f);
        // The first of the 92 ticks takes the peak of the block just pushed and resets the count;
        // the other 91 are the silent ones that bring the hint.
        tick (92);
        expectStatus (utf8 (wrapper.hint), errorColour);
        pushBlocks (*processor, 1, 0.5f);
        tick();
        expectStatus (utf8 (wrapper.hint), errorColour);

        // Ticks add no audio, so only six blocks, 0.06 seconds, have been recorded up to here. The
        // 30 more lift the recording above the 0.3 seconds below which it would be deleted.
        pushBlocks (*processor, 30, 0.5f);
        recordButton.onClick();
        expectStatus (savedRecordingText, inkColour);
        tick();
        EXPECT_EQ (recordButton.getButtonText(), "GRAVAR");
        EXPECT_EQ (recordButton.findColour (juce::TextButton::buttonColourId), inkColour);
        for (const auto& text : { openText, juce::String ("OUVIR"), juce::String ("GERAR HARMORA") })
            EXPECT_TRUE (button (text).isEnabled()) << text;
    }
}

TEST_F (PanelTest, ARecordingShorterThanThreeTenthsOfASecondIsDeletedAndOneOfExactlyThatIsLoaded)
{
    // Called with no recording under way, so there is nothing to save and the error text is
    // expected.
    panel->finishRecording();
    expectStatus (utf8 (u8"A gravação não foi salva."), errorColour);

    // At 48 kHz, 25 blocks are 12000 samples or 0.25 seconds, and 30 blocks are 14400 or exactly
    // 0.3 seconds, so the limit itself counts as long enough. The short row comes first: its file
    // must be gone for the next row to find just one.
    const struct { int blocks; bool kept; } recordings[] = { { 25, false }, { 30, true } };
    for (const auto& recording : recordings)
    {
        click ("GRAVAR");
        pushBlocks (*processor, recording.blocks, 0.25f);
        tick();
        click ("GRAVAR");

        const auto files = recordingsFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
        if (recording.kept)
        {
            expectStatus (savedRecordingText, inkColour);
            ASSERT_EQ (files.size(), 1);
            EXPECT_EQ (processor->loadedFilePath, files.getFirst());
            EXPECT_EQ (processor->loadedAudio.getNumSamples(), 14400);
        }
        else
        {
            expectStatus (utf8 (u8"Gravação curta demais. Tente de novo."), errorColour);
            EXPECT_TRUE (files.isEmpty());
            EXPECT_EQ (processor->loadedAudio.getNumSamples(), 0);
        }
        tick();
    }
}

TEST_F (PanelTest, ARecordingThatFillsTheDiskStopsAtOnceIsLoadedAndSaysWhyOnTheNextTick)
{
    // 128 KiB take less than the recording's 173 KB of samples, and more than 0.3 seconds.
    const SmallDisk disk (recordingsFolder(), "128k");
    // The small disk cannot be mounted on every machine; the test is then skipped, not failed.
    if (! disk.mounted())
        GTEST_SKIP() << SmallDisk::skipReason;

    click ("GRAVAR");
    pushBlocks (*processor, 60, 0.25f);
    tick();
    // The stop after the failed write arrives through the message loop, which does not run by
    // itself in a test. The loop is pumped until the writer is gone, and only then is the tick
    // made that reports the reason.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->activeWriter.load() == nullptr; }));
    tick();

    const auto files = recordingsFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1);
    expectStatus (utf8 (u8"A gravação parou: não foi possível gravar em ") + recordingsFolder().getFullPathName(), errorColour);
    EXPECT_EQ (processor->loadedFilePath, files.getFirst());
    // 60 blocks are 28800 samples. At six bytes for a stereo sample of 24 bits, 128 KiB hold at
    // most 21845 of them, so the length must lie between the 0.3 second limit and the full
    // recording.
    EXPECT_GT (processor->loadedAudio.getNumSamples(), 14400);
    EXPECT_LT (processor->loadedAudio.getNumSamples(), 28800);
    tick();
    EXPECT_EQ (button ("GRAVAR").getButtonText(), "GRAVAR");
}

TEST_F (PanelTest, ARecordingThatADeviceRateChangeEndsIsLoadedAndSaysWhyOnTheNextTick)
{
    // The rows depend on their order: the first leaves the processor at 44100 Hz, which is the old
    // rate of the second.
    const struct { double oldRate, newRate; bool fromAnotherThread; } changes[] = {
        { 48000.0, 44100.0, false },
        { 44100.0, 96000.0, true },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.newRate);
        // Removes the file of the previous row, so that the check for exactly one recording holds
        // in both.
        recordingsFolder().deleteRecursively();
        click ("GRAVAR");
        pushBlocks (*processor, 50, 0.25f);
        tick();

        // A rate change may come from a thread other than the message thread. The join lets it
        // finish before the tick, so the result does not depend on timing.
        if (change.fromAnotherThread)
            std::thread ([&] { processor->prepareToPlay (change.newRate, 512); }).join();
        else
            processor->prepareToPlay (change.newRate, 512);
        tick();

        expectStatus (utf8 (u8"A gravação parou: a placa de som mudou de taxa de amostragem."), errorColour);
        const auto files = recordingsFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (processor->loadedFilePath, files.getFirst());
        // The length is counted in samples and is the same 24000 at both rates. The take keeps the
        // rate it was recorded at, not the one the device has changed to.
        EXPECT_EQ (processor->loadedAudio.getNumSamples(), 50 * 480);
        EXPECT_EQ (processor->loadedSampleRate, change.oldRate);
        // The tick that reports the stop still leaves the old label; the next one changes it.
        EXPECT_EQ (button ("GRAVAR").getButtonText(), "PARAR");
        tick();
        EXPECT_EQ (button ("GRAVAR").getButtonText(), "GRAVAR");
    }
}

TEST_F (PanelTest, TheRecordingEndsOnTheFirstTickThatReachesFifteenMinutes)
{
    click ("GRAVAR");
    // Half a second of real sound, so the file is long enough to be kept when the recording ends.
    pushBlocks (*processor, 50, 0.25f);
    tick();

    // The count stands for a quarter of an hour of input but one block and a sample; the
    // file holds half a second.
    processor->recordedSamples = 900 * 48000 - 481;
    // The limit is 900 * 48000 = 43200000 samples. The count was set 481 below it, so this block
    // of 480 brings it to 43199999, one sample short, and the recording goes on.
    pushBlocks (*processor, 1, 0.25f);
    tick();
    EXPECT_NE (processor->activeWriter.load(), nullptr);

    // Now the count is 43200479. The limit falls inside this block, and the tick that first sees
    // it reached ends the recording.
    pushBlocks (*processor, 1, 0.25f);
    tick();
    EXPECT_EQ (processor->activeWriter.load(), nullptr);
    expectStatus (savedRecordingText, inkColour);
    EXPECT_EQ (button ("GRAVAR").getButtonText(), "PARAR");
    tick();
    EXPECT_EQ (button ("GRAVAR").getButtonText(), "GRAVAR");
}

TEST_F (PanelTest, AReopenedPanelShowsWhatTheProcessorHoldsOnItsFirstTick)
{
    panel->openAudioFile (writeTake ("take.wav", 2.0));
    click ("OUVIR");
    // The preview belongs to the processor and plays on without a panel. The new panel starts with
    // an empty line, as a take is already loaded, and learns of the preview on its first tick.
    reopen();
    EXPECT_EQ (controls->statusText(), "");
    tick();
    EXPECT_EQ (button ("OUVIR").getButtonText(), "PARAR");
    EXPECT_EQ (button ("OUVIR").findColour (juce::TextButton::buttonColourId), previewingColour);

    click ("GRAVAR");
    reopen();
    tick();
    EXPECT_EQ (button ("GRAVAR").getButtonText(), "PARAR");
    EXPECT_FALSE (button (openText).isEnabled());
    EXPECT_FALSE (button ("OUVIR").isEnabled());
}

TEST_F (PanelTest, AReopenedPanelOffersTheStemsOfAFinishedRenderOnly)
{
    panel->openAudioFile (writeTake ("take.wav", 0.5));
    const auto harmoraFolder = home.documents().getChildFile ("Harmora");
    ASSERT_TRUE (home.documents().createDirectory());
    ASSERT_TRUE (harmoraFolder.replaceWithText ("in the way"));
    click ("GERAR HARMORA");
    waitForTheRender();

    // The render has finished but failed, so the finished flag alone must not make a new panel
    // offer stems.
    reopen();
    EXPECT_FALSE (stemBoxShowsFiles (*controls->stemBox));
    EXPECT_FALSE (button ("ABRIR PASTA").isVisible());

    ASSERT_TRUE (harmoraFolder.deleteFile());
    click ("GERAR HARMORA");
    waitForTheRender();

    // No tick follows: the new panel must offer the stems of the earlier render as soon as it is
    // built.
    reopen();
    EXPECT_TRUE (stemBoxShowsFiles (*controls->stemBox));
    EXPECT_TRUE (button ("ABRIR PASTA").isVisible());
    click ("ABRIR PASTA");
    ASSERT_EQ (openedFolders.size(), 1);
    EXPECT_EQ (openedFolders.getFirst(), processor->renderer.writtenFiles.getFirst().getParentDirectory());
}

TEST_F (PanelTest, APanelOpenedDuringARenderShowsNoProgressAndGetsTheProcessorsRefusals)
{
    // Twenty seconds and all voices make the render long enough to be still running when the panel
    // has been reopened.
    const auto take = writeTake ("long take.wav", 20.0);
    panel->openAudioFile (take);
    switchAllVoicesOn (*processor);
    click ("GERAR HARMORA");

    reopen();
    // All checks up to the wait need a running render, so the test stops here if it is already
    // over.
    ASSERT_TRUE (processor->renderer.isThreadRunning()) << "the render ended before the test could look at it";
    EXPECT_EQ (controls->statusText(), "");
    // The new panel did not start this render and does not lock its buttons, so the refusals below
    // have to come from the processor.
    EXPECT_TRUE (button ("GERAR HARMORA").isEnabled());
    tick();
    EXPECT_EQ (controls->statusText(), "");

    click ("GERAR HARMORA");
    expectStatus (utf8 (u8"Já está gerando."), errorColour);
    click ("GRAVAR");
    expectStatus (utf8 (u8"Aguarde terminar de gerar o harmora."), errorColour);
    EXPECT_EQ (processor->activeWriter.load(), nullptr);
    // The line already holds the text expected next. Clearing it first proves that the drop wrote
    // it again.
    panel->setStatus ("", false);
    panel->filesDropped ({ writeTake ("other.wav", 0.5).getFullPathName() }, 0, 0);
    expectStatus (utf8 (u8"Aguarde terminar de gerar o harmora."), errorColour);
    EXPECT_EQ (processor->loadedFilePath, take);

    waitForTheRender();
    // The panel that started the render is gone, and this one does not announce the end: the old
    // text stays and no stems are offered.
    tick();
    expectStatus (utf8 (u8"Aguarde terminar de gerar o harmora."), errorColour);
    EXPECT_FALSE (stemBoxShowsFiles (*controls->stemBox));
    EXPECT_FALSE (button ("ABRIR PASTA").isVisible());
}
