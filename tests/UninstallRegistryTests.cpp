/*
 * Adds and deletes the uninstall key in one registry view at a time and checks that this copy then
 * counts as installed or portable. It compiles to no tests outside Windows, and there it needs the
 * right to write under HKEY_LOCAL_MACHINE.
 */
#include <gtest/gtest.h>

#include "update/Atualizacao.h"
#include "update/UninstallRegistry.h"

// Only Windows has a registry. The key is written the way the installer's would be seen by
// any program: through the system's own reg.exe, into one view at a time.
#if JUCE_WINDOWS
namespace
{
bool runReg (const juce::StringArray& arguments)
{
    juce::StringArray command { "reg.exe" };
    command.addArray (arguments);
    juce::ChildProcess reg;
    // The order matters: the exit code means something only once the process has started and
    // finished.
    return reg.start (command, 0) && reg.waitForProcessToFinish (30000) && reg.getExitCode() == 0;
}

juce::String uninstallKeyForReg()
{
    return harmora::uninstallKeyPath().replace ("HKEY_LOCAL_MACHINE\\", "HKLM\\");
}
} // namespace

TEST (UninstallRegistry, TheInstallersKeyInEitherViewMakesThisCopyAnInstalledOne)
{
    using harmora::RegistryView;

    struct Case
    {
        const char* viewOption;
        RegistryView view;
        RegistryView otherView;
    };

    for (const auto& c : { Case { "/reg:64", RegistryView::native, RegistryView::wow32 },
                           Case { "/reg:32", RegistryView::wow32, RegistryView::native } })
    {
        SCOPED_TRACE (c.viewOption);
        // Neither view may hold the key beforehand. On a machine with a real installation the test
        // stops here, before it could overwrite or delete that key.
        ASSERT_FALSE (harmora::uninstallKeyExists (RegistryView::native));
        ASSERT_FALSE (harmora::uninstallKeyExists (RegistryView::wow32));
        EXPECT_TRUE (harmora::Atualizacao::isPortableInstall()) << "no key and no marker";

        ASSERT_TRUE (runReg ({ "add", uninstallKeyForReg(), "/v", "DisplayName", "/d", "Harmora", "/f", c.viewOption }));
        EXPECT_TRUE (harmora::uninstallKeyExists (c.view));
        EXPECT_FALSE (harmora::uninstallKeyExists (c.otherView)) << "the views are apart";
        EXPECT_FALSE (harmora::Atualizacao::isPortableInstall());

        // The deletion also restores the state that the next case asserts at its start.
        ASSERT_TRUE (runReg ({ "delete", uninstallKeyForReg(), "/f", c.viewOption }));
        EXPECT_FALSE (harmora::uninstallKeyExists (c.view));
        EXPECT_TRUE (harmora::Atualizacao::isPortableInstall());
    }
}
#endif
